// Frame times of the board canvas of the whole application, put together as main() does
// (AppRoot, so every card kind shows its own view), on the X display named by $DISPLAY (each
// frame then timed until the X server has taken the picture) or offscreen when there is none
// (or when QT_QPA_PLATFORM says so); the first line says which. A board of 200 tiles (50 live
// consoles printing output, 150 cards), six groups and wires from two orchestrators. The window is
// sized so that the canvas is about 1440 x 900.
// Prints the time to open the board, split into the window with its canvas built, the first
// paint, every console's program started and every console having printed its first line; then
// the milliseconds per frame at zoom 1, 0.4 and 0.1 and while panning.
//
// Frames are measured only once every console has printed its first line (and a moment more),
// so that no figure includes fifty login shells still starting. A frame is a paint of the whole
// view. Frames are paced at 60 a second, the events between them handled as the application
// would (the consoles' output arrives meanwhile and is parsed); only the paint is timed. Each row
// gives the mean and slowest wall time of a paint, the processor time of the painting thread and
// of the whole process (the painter's helper threads included) over it: wall time well above the
// process's processor time is time spent waiting for a processor, which a loaded machine adds.
// The terminal rows repainted per frame show that output flows.
//
// The application runs on a data root and a home folder of its own, so the consoles' shells
// start without the user's start-up files.
//
// The board is measured twice, each in a process of its own: as above, then with three web tiles
// showing a page from a local server added, where the last row is a panning frame at zoom 1 with
// the pages live, including the scroll step in which every web page is moved to its tile's new
// place, and a further row times the largest page repainting itself (what a page that scrolls
// or animates costs the window, the board beneath the page included).
//
//   bench_canvas_frame [frames per measurement, default 60] [plain | web]
#include "app/main/app_root.h"
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/terminal_item.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "app/startup.h"
#include "app/ui/frame_pacer.h"
#include "app/ui/main_window.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "ui_kit/theme.h"
#include "web/ui/web_tile_view.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef VESK_BENCH_XCB
#include <xcb/xcb.h>
#endif

using namespace vesk;

namespace {

// On X: waits until the X server has handled every request sent so far (the picture of the
// frame included), with one round trip.
void syncDisplay()
{
#ifdef VESK_BENCH_XCB
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* c = x11->connection())
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
#endif
}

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
    double ms = 0;       // mean wall time of a paint of the whole view
    double worstMs = 0;  // slowest frame
    double cpuMs = 0;    // mean processor time of the painting thread
    double processMs = 0; // mean processor time of the whole process (helper threads included)
};

qint64 cpuNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// One frame every 16.7 ms: the events until then (the consoles' output among them) are handled
// untimed, then the step, then the paint of the whole view, timed.
Frames measure(CanvasView& view, int frames, const std::function<void(int)>& step)
{
    Frames out;
    qint64 painting = 0;
    qint64 cpu = 0;
    qint64 process = 0;
    QElapsedTimer pace;
    pace.start();
    for (int i = 0; i < frames; ++i) {
        while (pace.nsecsElapsed() < qint64(i) * 16'666'667)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        step(i);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        const qint64 cpuStart = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        const qint64 processStart = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
        timer.start();
        view.viewport()->repaint();
        syncDisplay();
        const qint64 ns = timer.nsecsElapsed();
        cpu += cpuNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        process += cpuNs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        painting += ns;
        out.worstMs = std::max(out.worstMs, double(ns) / 1e6);
    }
    out.ms = double(painting) / 1e6 / frames;
    out.cpuMs = double(cpu) / 1e6 / frames;
    out.processMs = double(process) / 1e6 / frames;
    return out;
}

void printFrames(const char* label, const Frames& f)
{
    std::printf("%s: %.2f ms per frame (slowest %.2f; processor %.2f ms painting thread, %.2f ms process)", label, f.ms,
                f.worstMs, f.cpuMs, f.processMs);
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

// One measurement in this process: the application on a data root of its own holding the board.
int measureBoard(int frames, bool web)
{
    bench::applicationHeap();
    QTemporaryDir home;
    ::setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
    // The consoles' login shells read no start-up files of the user running the bench: what
    // they would run is not the canvas's cost.
    QTemporaryDir user;
    ::setenv("HOME", user.path().toLocal8Bit().constData(), 1);
    QTemporaryDir repo;
    Board board = makeBoard(repo.path());
    QProcess server;
    QTemporaryDir pages;
    int argc = 1;
    char name[] = "bench_canvas_frame";
    char* argv[] = {name, nullptr};
    InkSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    Theme::applyDarkAppearance();
    Theme::applyFonts();
    if (web) {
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
    // The application opens the newest stored board.
    if (!BoardStore::save(board)) {
        std::fprintf(stderr, "canvas_frame: the board could not be stored\n");
        return 1;
    }

    QElapsedTimer open;
    open.start();
    Orchestration orchestration;
    auto root = std::make_unique<AppRoot>(orchestration);
    // The frames are forced on the bench's own pace.
    root->framePacer().setActive(false);
    const double builtMs = double(open.nsecsElapsed()) / 1e6;
    CanvasView& view = root->canvas();
    BoardCanvas& bridge = root->bridge();
    ConsoleRegistry& registry = root->consoles();
    const BoardDocument& doc = root->lifecycle().document();
    root->show();
    MainWindow& window = root->window();
    // The canvas at about 1440 x 900, whatever the window's rails take.
    window.resize(1600, 1000);
    QCoreApplication::processEvents();
    window.resize(window.size() + QSize(1440, 900) - view.viewport()->size());
    QCoreApplication::processEvents();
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

    const QSize size = view.viewport()->size();
    const int webTiles = web ? 3 : 0;
    std::printf("canvas_frame%s: %d tiles (%d consoles printing, %d web tiles), %zu groups, view %d x %d, on %s\n",
                web ? " with web tiles" : "", int(doc.board().tiles.size()), int(consoles.size()), webTiles,
                doc.board().groups ? doc.board().groups->size() : size_t(0), size.width(), size.height(),
                QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qPrintable(QStringLiteral("the X display ") + qEnvironmentVariable("DISPLAY")
                                 + QStringLiteral(" (each frame until the X server took it)"))
                    : qPrintable(QStringLiteral("the platform \"") + QGuiApplication::platformName()
                                 + QStringLiteral("\" (no display)")));
    std::printf("open board: window with its canvas built %.1f ms, first paint at %.1f ms, every console started at "
                "%.1f ms, every console's first line at %.1f ms (%d of %d)\n",
                builtMs, paintedMs, startedMs, printedMs, count(true), int(consoles.size()));
    const char* with = web ? " with 3 web tiles" : "";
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
        const std::string label = "zoom " + std::to_string(zoom).substr(0, 3) + with;
        printFrames(label.c_str(), f);
        std::printf(", %.1f terminal rows repainted per frame\n", double(rowsPainted(bridge, doc.board()) - rows) / frames);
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
        const std::string label = "panning at zoom 1 with " + std::to_string(live) + " live web pages";
        printFrames(label.c_str(), f);
        std::printf(", scroll step with the pages moved %.3f ms\n", double(steps) / 1e6 / frames);

        // One page repainting the whole of itself (a page that scrolls or animates), the canvas
        // left as it is: what the window paints for it, the board beneath the page included
        // when the page's widget is not opaque.
        view.setViewport(QPointF(0, 0), 1);
        settle();
        QWidget* page = nullptr;
        for (QWidget* w : view.viewport()->findChildren<QWidget*>())
            if (w->isVisible() && w->inherits("QQuickWidget") && (!page || w->width() * w->height() > page->width() * page->height()))
                page = w;
        if (page) {
            double worstMs = 0;
            qint64 total = 0;
            for (int i = 0; i < frames; ++i) {
                QCoreApplication::processEvents();
                QElapsedTimer timer;
                timer.start();
                page->repaint();
                const qint64 ns = timer.nsecsElapsed();
                total += ns;
                worstMs = std::max(worstMs, double(ns) / 1e6);
            }
            std::printf("a web page repainting itself (%d x %d): %.2f ms per frame (slowest %.2f)\n", page->width(),
                        page->height(), double(total) / 1e6 / frames, worstMs);
        }
    }
    view.setViewport(QPointF(0, 0), 0.4);
    settle();
    const Frames pan = measure(view, frames, [&](int i) { view.scrollTo(QPointF(i * 25.0, i * 10.0)); });
    printFrames((std::string("panning at zoom 0.4") + with).c_str(), pan);
    std::printf("\n");
    std::fflush(stdout);

    Startup::finish(root->lifecycle(), &root->consoles());
    server.kill();
    server.waitForFinished();
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    // On the display given; offscreen without one.
    bench::offscreenWithoutDisplay();
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const std::string only = argc > 2 ? argv[2] : "";
    if (only == "plain" || only == "web") {
        // The web engine refuses its sandbox to root; the application itself never turns it off.
        if (only == "web" && geteuid() == 0)
            ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        return measureBoard(frames, only == "web");
    }
    // Both boards, each in a fresh process (the application's settings and services are once a
    // process).
    const std::string count = std::to_string(frames);
    for (const char* which : {"plain", "web"}) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(argv[0], argv[0], count.c_str(), which, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("canvas_frame %s: the measurement failed\n", which);
    }
    return 0;
}
