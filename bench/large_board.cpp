// A large board in the whole application: for boards of 1,000 and 10,000 cards (half checklists
// of eight items, half notes), the milliseconds from the start of the process to the first paint
// of the window with the board open, from an edit to the board file holding it (the saver's
// wait of 0.3 s included), the longest the main thread was busy in one go meanwhile, the quit
// (the application's end, the board written, and its window and owners gone), and the peak
// resident memory.
//
// Each size runs in a fresh process: this program starts itself with a temporary data root as
// VESK_HOME holding the one board.
//
//   bench_large_board [tiles ...]   (default: 1000 10000)
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_store.h"
#include "common/record_text.h"
#include "orchestration/orchestration.h"
#include "records/checklist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

using namespace vesk;
using vesk::bench::nowNs;

namespace {

Board makeBoard(int tiles, const QString& repo)
{
    Board b;
    b.name = QStringLiteral("Large");
    b.repo = QUrl::fromLocalFile(repo + QLatin1Char('/'));
    b.viewport = {QPointF(11400, 11400), 1};
    for (int i = 0; i < tiles; ++i) {
        Tile t;
        t.kind = i % 2 ? QStringLiteral("note") : QStringLiteral("checklist");
        t.title = QStringLiteral("Card %1").arg(i + 1);
        t.cwd = repo;
        t.frame = QRectF(11500 + (i % 100) * 700, 11500 + (i / 100) * 480, 640, 420);
        if (i % 2) {
            t.text = QString(600, QLatin1Char('x'));
        } else {
            t.checklist = bench::objectives(8);
        }
        b.tiles.push_back(std::move(t));
    }
    return b;
}

std::int64_t mtimeNs(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
}

int child(std::int64_t started)
{
    bench::applicationHeap();
    int argc = 1;
    char name[] = "bench_large_board";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto orchestration = std::make_unique<Orchestration>();
    auto root = std::make_unique<AppRoot>(*orchestration);

    bench::FirstPaint paint(/*leaveLoop=*/true);
    root->window().installEventFilter(&paint);
    root->show();
    app.exec();
    const double openMs = (paint.at - started) / 1e6;
    const std::size_t tiles = root->lifecycle().board().tiles.size();

    // The first save after opening, out of the way.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // An edit, then the board file holding it.
    const std::string file = BoardStore::dir().toStdString() + "/" + uuidText(root->lifecycle().board().id) + ".json";
    const std::int64_t before = mtimeNs(file);
    bench::LoopWatch stalls;
    stalls.start();
    const std::int64_t edited = nowNs();
    root->lifecycle().document().edit([](BoardDocument::Edit& e) { e.rename(e.board().tiles.front().id, QStringLiteral("Edited")); });
    std::int64_t onDisk = 0;
    while (!onDisk && nowNs() - edited < 60'000'000'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (mtimeNs(file) != before) {
            QFile f(QString::fromStdString(file));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("\"Edited\""))
                onDisk = nowNs();
        }
    }
    const double editMs = onDisk ? (onDisk - edited) / 1e6 : -1;
    const double stallMs = stalls.worst / 1e6;
    stalls.tick.stop();

    // The quit: what the end of the event loop runs, then the window and its owners go.
    const std::int64_t quitting = nowNs();
    Startup::finish(root->lifecycle(), &root->consoles());
    root.reset();
    orchestration.reset();
    const double quitMs = (nowNs() - quitting) / 1e6;

    std::printf("%6zu  %9.0f  %12.0f  %13.0f  %7.0f  %7.0f\n", tiles, openMs, editMs, stallMs, quitMs,
                bench::peakMegabytes());
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenWithoutDisplay();
    if (argc >= 3 && std::string(argv[1]) == "--child")
        return child(std::stoll(argv[2]));

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000};

    std::printf(" tiles  open (ms)  edit to disk  longest stall  quit ms  peak MB\n");
    std::fflush(stdout);
    for (int tiles : sizes) {
        QTemporaryDir home, repo;
        const auto line = bench::writeBoardFile(home.path(), makeBoard(tiles, repo.path()))
                               ? bench::runChild(argv[0], home.path(), {})
                               : std::nullopt;
        if (line)
            std::printf("%s", line->c_str());
        else
            std::printf("%6d  (the run failed)\n", tiles);
        std::fflush(stdout);
    }
    return 0;
}
