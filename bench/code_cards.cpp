// Boards of code cards in the whole application: 50 cards of 1 MB and 50 of 100 KB (and, as a
// third case, 50 cards each holding one line of 1 MB). For each board it prints the
// milliseconds from the start of the process to the first turn of the event loop (the first
// moment the window could answer the user) and to the first paint of the window with the board
// open, then the longest the main thread was busy in one go from that first turn until
// `settle` seconds after the first paint (the cards near the screen are made meanwhile), the
// number of card widgets made by then, and the peak resident memory. Beside the time to the first
// answer and the longest stall it prints the main thread's CPU time in them, which a busy machine
// does not stretch.
//
// Each board runs in a fresh process: this program starts itself with a temporary data root as
// VESK_HOME holding the one board.
//
//   bench_code_cards [settle seconds]   (default: 10)
#include "app/main/app_root.h"
#include "app/ui/main_window.h"
#include "bench_app.h"
#include "board/board_json.h"
#include "common/record_text.h"
#include "orchestration/orchestration.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vesk;
using vesk::bench::nowNs;

namespace {

// Source-like lines of about 70 characters up to `bytes`, or one line of that size.
QString snapshot(qsizetype bytes, bool oneLine, int seed)
{
    QString text;
    text.reserve(bytes + 100);
    for (int i = 0; text.size() < bytes; ++i) {
        text += QStringLiteral("    if (value_%1 > limit) { total += compute(value_%1, \"card %2\"); }").arg(i).arg(seed);
        text += oneLine ? QLatin1Char(' ') : QLatin1Char('\n');
    }
    text.truncate(bytes);
    return text;
}

Board makeBoard(int cards, qsizetype bytes, bool oneLine, const QString& repo)
{
    Board b;
    b.name = QStringLiteral("Code cards");
    b.repo = QUrl::fromLocalFile(repo + QLatin1Char('/'));
    b.viewport = {QPointF(0, 0), 1};
    for (int i = 0; i < cards; ++i) {
        Tile t;
        t.kind = QStringLiteral("code");
        t.title = QStringLiteral("file%1.cpp").arg(i + 1);
        t.cwd = repo;
        t.file = t.title;
        t.frame = QRectF(40 + (i % 10) * 660, 40 + (i / 10) * 500, 620, 460);
        t.text = snapshot(bytes, oneLine, i);
        b.tiles.push_back(std::move(t));
    }
    return b;
}

int child(std::int64_t started, double settleSeconds)
{
    bench::applicationHeap();
    int argc = 1;
    char name[] = "bench_code_cards";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    bench::LoopWatch loop;
    bench::FirstPaint paint;
    QObject::connect(&loop.tick, &QTimer::timeout, [&] {
        if (paint.at && nowNs() - paint.at > std::int64_t(settleSeconds * 1e9))
            QCoreApplication::exit(0);
    });
    loop.tick.start();

    auto orchestration = std::make_unique<Orchestration>();
    auto root = std::make_unique<AppRoot>(*orchestration);
    root->window().installEventFilter(&paint);
    root->window().resize(1600, 1000);
    root->show();
    app.exec();

    int made = 0;
    for (QWidget* w : QApplication::allWidgets())
        made += QByteArray(w->metaObject()->className()) == "vesk::CodeCard";
    std::printf("%11.0f  %10.0f  %12.0f  %13.0f  %10.0f  %10d  %7.0f\n", (loop.firstTurn - started) / 1e6,
                loop.firstTurnCpu / 1e6, (paint.at - started) / 1e6, loop.worst / 1e6, loop.worstCpu / 1e6, made,
                bench::peakMegabytes());
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenWithoutDisplay();
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return child(std::stoll(argv[2]), std::atof(argv[3]));
    const std::string settle = argc >= 2 ? argv[1] : "10";

    const struct {
        const char* what;
        qsizetype bytes;
        bool oneLine;
    } boards[] = {{"50 x 1 MB", 1'000'000, false}, {"50 x 100 KB", 100'000, false}, {"50 x 1 MB, one line each", 1'000'000, true}};
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("load average %.1f %.1f %.1f; ms, main-thread stalls until %s s after the first paint\n", load[0], load[1],
                load[2], settle.c_str());
    std::printf("%-26s  first answer  (main CPU)  window shown  longest stall  (main CPU)  cards made  peak MB\n", "board");
    std::fflush(stdout);
    for (const auto& board : boards) {
        QTemporaryDir home, repo;
        if (!bench::writeBoardFile(home.path(), makeBoard(50, board.bytes, board.oneLine, repo.path())))
            return 1;
        const auto line = bench::runChild(argv[0], home.path(), {settle});
        std::printf("%-26s  %s", board.what, line ? line->c_str() : "(the run failed)\n");
        std::fflush(stdout);
    }
    return 0;
}
