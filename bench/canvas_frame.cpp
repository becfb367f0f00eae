// Frame times of the board canvas in an offscreen view of 1440 x 900: a board of 200 tiles
// (50 live consoles printing output, 150 cards), six groups and wires from two orchestrators.
// Prints the time to open the board, split into the canvas building its items, the first paint,
// every console's program started and every console having printed its first line; then the
// milliseconds per frame at zoom 1, 0.4 and 0.1 and while panning.
//
// Frames are measured only once every console has printed its first line (and a moment more),
// so that no figure includes fifty login shells still starting. A frame is a paint of the whole
// view. Frames are paced at 60 a second, the events between
// them handled as the application would (the consoles' output arrives meanwhile and is parsed);
// only the paint is timed. The terminal rows repainted per frame show that output flows.
//
// With "web", the board holds the same tiles plus three web tiles showing a page from a local
// server, and the figure is a panning frame at zoom 1 including the scroll step, in which every
// web page is moved to its tile's new place.
//
//   bench_canvas_frame [frames per measurement, default 60] [web]
#include "bench_board.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "web/ui/web_tile_view.h"
#include "app/install/web_installer.h"
#include "orders/orders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <functional>
#include <vector>

using namespace vesk;

namespace {

Board makeBoard(const QString& repo)
{
    Board board;
    board.repo = QUrl::fromLocalFile(repo);
    board.viewport = {QPointF(0, 0), 1};
    const char* cards[] = {"note", "kanban", "checklist", "calendar", "inbox", "file"};
    std::vector<QUuid> consoles;
    for (int i = 0; i < 200; ++i) {
        Tile t;
        const int col = i % 20, row = i / 20;
        if (i < 50) {
            // A console whose program keeps printing.
            t.kind = QStringLiteral("custom");
            t.title = QStringLiteral("Console %1").arg(i + 1);
            // Twenty lines a second, with no process started per line.
            t.command = QStringLiteral("perl -e '$|=1; for (1..1e9) { printf \"%06d  output line of a busy agent, column after column of text\\n\", $_; select(undef, undef, undef, 0.05) }'");
            t.cwd = repo;
            t.frame = QRectF(40 + col * 700, 40 + row * 480, 640, 420);
            consoles.push_back(t.id);
        } else {
            t = bench::gridCard(QString::fromLatin1(cards[i % 6]), i, repo, 20, 700);
        }
        board.tiles.push_back(t);
    }
    // Two orchestrators, each wired to a dozen consoles.
    for (int o = 0; o < 2; ++o) {
        Tile t;
        t.kind = QStringLiteral("orchestrator");
        t.title = QStringLiteral("Orchestrator %1").arg(o + 1);
        t.frame = QRectF(40 + o * 700, 5000, 520, 400);
        std::vector<QUuid> links(consoles.begin() + o * 12, consoles.begin() + o * 12 + 12);
        t.links = links;
        board.tiles.push_back(t);
    }
    std::vector<Board::Group> groups;
    for (int g = 0; g < 6; ++g) {
        Board::Group group;
        group.name = QStringLiteral("Team %1").arg(g + 1);
        for (int k = 0; k < 5; ++k)
            group.members.push_back(board.tiles[size_t(g * 5 + k)].id);
        groups.push_back(group);
    }
    board.groups = groups;
    return board;
}

// Terminal rows painted so far by the consoles of the board.
uint64_t rowsPainted(const BoardCanvas& bridge, const Board& board)
{
    uint64_t rows = 0;
    for (const Tile& t : board.tiles)
        if (TileView* v = bridge.sync().tileView(t.id); v && v->terminalItem())
            rows += v->terminalItem()->rowCache().rowsPainted();
    return rows;
}

struct Frames {
    double ms = 0;       // mean paint of the whole view
    double worstMs = 0;  // slowest frame
    double cpuMs = 0;    // mean processor time of the painting thread (no waiting for others)
};

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// One frame every 16.7 ms: the events until then (the consoles' output among them) are handled
// untimed, then the step, then the paint of the whole view, timed.
Frames measure(CanvasView& view, int frames, const std::function<void(int)>& step)
{
    Frames out;
    qint64 painting = 0;
    qint64 cpu = 0;
    QElapsedTimer pace;
    pace.start();
    for (int i = 0; i < frames; ++i) {
        while (pace.nsecsElapsed() < qint64(i) * 16'666'667)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        step(i);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        const qint64 cpuStart = threadCpuNs();
        timer.start();
        view.viewport()->repaint();
        const qint64 ns = timer.nsecsElapsed();
        cpu += threadCpuNs() - cpuStart;
        painting += ns;
        out.worstMs = std::max(out.worstMs, double(ns) / 1e6);
    }
    out.ms = double(painting) / 1e6 / frames;
    out.cpuMs = double(cpu) / 1e6 / frames;
    return out;
}

// A page of some length served by python3's http.server on the loopback; its address.
QString servePage(QProcess& server, const QString& dir)
{
    QFile page(dir + QStringLiteral("/index.html"));
    page.open(QIODevice::WriteOnly);
    page.write("<html><head><title>Bench</title></head><body style='font:16px sans-serif'>");
    for (int i = 0; i < 200; ++i)
        page.write("<p>A paragraph of a page a development server shows, with <b>some</b> markup.</p>");
    page.write("</body></html>");
    page.close();
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral("python3"), {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                                             QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--directory"), dir});
    QString banner;
    while (!banner.contains(u'\n') && server.waitForReadyRead(5000))
        banner += QString::fromUtf8(server.readAll());
    const auto m = QRegularExpression(QStringLiteral(R"(port (\d+))")).match(banner);
    return m.hasMatch() ? QStringLiteral("http://127.0.0.1:%1/").arg(m.captured(1)) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool web = argc > 2 && std::strcmp(argv[2], "web") == 0;
    // The web engine refuses its sandbox to root; the application itself never turns it off.
    if (web && geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    qputenv("VESK_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    ConsoleRegistry registry(orchestration);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;

    QTemporaryDir repo;
    Board board = makeBoard(repo.path());
    QProcess server;
    QTemporaryDir pages;
    if (web) {
        WebInstaller::install();
        const QString url = servePage(server, pages.path());
        for (int i = 0; i < 3; ++i) {
            Tile t;
            t.kind = QStringLiteral("web");
            t.title = QStringLiteral("Web");
            t.cwd = repo.path();
            t.url = url;
            t.frame = QRectF(60 + i * 460, 60, 440, 420);
            board.tiles.push_back(t);
        }
    }
    BoardDocument doc(board);
    orchestration.openBoard().setDocument(&doc);

    CanvasView view;
    view.resize(1440, 900);
    view.show();
    Orders orders(registry.terminals(), Clock::system(), &orchestration);
    registry.setConsoleStatus(&orders.consoles());
    BoardCanvas bridge(orchestration, registry, orders, &view);
    // The window is on screen before the board opens, so that the first paint paints.
    QElapsedTimer exposing;
    exposing.start();
    while (exposing.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    QElapsedTimer open;
    open.start();
    bridge.setDocument(&doc);
    const double itemsMs = double(open.nsecsElapsed()) / 1e6;
    view.viewport()->repaint();
    const double paintedMs = double(open.nsecsElapsed()) / 1e6;

    // The consoles' programs started, then each printed its first line of output.
    std::vector<QUuid> consoles;
    for (const Tile& t : doc.board().tiles)
        if (t.isTerminal())
            consoles.push_back(t.id);
    auto count = [&](bool printed) {
        int n = 0;
        for (const QUuid& id : consoles) {
            const Console* c = registry.console(id);
            TerminalSession* s = c ? c->terminal() : nullptr;
            if (!s || s->pid() <= 0)
                continue;
            if (!printed) {
                ++n;
                continue;
            }
            for (const QString& line : s->visibleLines())
                if (line.contains(QLatin1String("output line"))) {
                    ++n;
                    break;
                }
        }
        return n;
    };
    double startedMs = -1, printedMs = -1;
    while (open.elapsed() < 60000 && printedMs < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (startedMs < 0 && count(false) == int(consoles.size()))
            startedMs = double(open.nsecsElapsed()) / 1e6;
        if (startedMs >= 0 && count(true) == int(consoles.size()))
            printedMs = double(open.nsecsElapsed()) / 1e6;
        if (printedMs < 0)
            QThread::msleep(2);
    }
    // A moment of steady output before measuring.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::printf("canvas_frame: %d tiles (%d consoles printing), %zu groups, view 1440 x 900\n",
                int(doc.board().tiles.size()), int(consoles.size()),
                doc.board().groups ? doc.board().groups->size() : size_t(0));
    std::printf("open board: items %.1f ms, first paint at %.1f ms, every console started at %.1f ms, "
                "every console's first line at %.1f ms\n",
                itemsMs, paintedMs, startedMs, printedMs);
    auto settle = [] {
        // Past the zoom refresh, so the tiles paint at their level of detail.
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < CanvasView::kZoomRefreshMs * 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    for (double zoom : {1.0, 0.4, 0.1}) {
        view.setViewport(QPointF(0, 0), zoom);
        settle();
        const uint64_t rows = rowsPainted(bridge, doc.board());
        const Frames f = measure(view, frames, [](int) {});
        std::printf("zoom %.1f: %.2f ms per frame (slowest %.2f, %.2f ms processor), %.1f terminal rows repainted per frame\n",
                    zoom, f.ms, f.worstMs, f.cpuMs, double(rowsPainted(bridge, doc.board()) - rows) / frames);
    }
    if (web) {
        // Pages loaded, then panning at zoom 1 with the three pages in view.
        view.setViewport(QPointF(0, 0), 1);
        int live = 0;
        QElapsedTimer loading;
        loading.start();
        while (loading.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            live = 0;
            for (const Tile& t : doc.board().tiles)
                if (TileView* v = bridge.sync().tileView(t.id))
                    if (auto* card = qobject_cast<WebTileView*>(v->contentWidget()); card && card->pageLive()
                        && t.title == QLatin1String("Bench"))
                        ++live;
            if (live == 3)
                break;
            QThread::msleep(5);
        }
        QElapsedTimer stepTimer;
        qint64 steps = 0;
        const Frames f = measure(view, frames, [&](int i) {
            stepTimer.start();
            view.scrollTo(QPointF(i % 2 ? 8.0 : 0.0, (i % 20) * 3.0));
            steps += stepTimer.nsecsElapsed();
        });
        std::printf("panning at zoom 1 with %d live web pages: %.2f ms per frame (slowest %.2f, %.2f ms processor), "
                    "scroll step with the pages moved %.3f ms\n",
                    live, f.ms, f.worstMs, f.cpuMs, double(steps) / 1e6 / frames);
    }
    view.setViewport(QPointF(0, 0), 0.4);
    settle();
    const Frames pan = measure(view, frames, [&](int i) { view.scrollTo(QPointF(i * 25.0, i * 10.0)); });
    std::printf("panning at zoom 0.4: %.2f ms per frame (slowest %.2f, %.2f ms processor)\n", pan.ms, pan.worstMs,
                pan.cpuMs);

    bridge.setDocument(nullptr);
    registry.shutdown();
    server.kill();
    server.waitForFinished();
    return 0;
}
