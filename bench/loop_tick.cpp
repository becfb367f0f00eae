// The cost of one loop-engine tick with 100 active loops: every loop passes once (its tests,
// the baseline read of its console's transcript, the delivery of its order and the run note).
// The loops run on an interval of 0 minutes, so each pass follows the one before at once; the
// figures are the main thread's CPU time, and the wall time, divided by the passes made. The
// transcript reads of the loops run on their own worker threads, so they count in the wall
// time, not in the main thread's. The consoles are registered
// terminals without a program (what is typed is queued, not written), each with a transcript
// of 200 final replies; the orders registry's wait for each order's reply ends at once (no agent
// answers here, and a real loop sends at most once per interval, not thousands of times a
// second). Sleeping loops cost nothing between passes: the engine has no timer.
#include "automation/loop_engine.h"
#include "board/board.h"
#include "orchestration/orchestration.h"
#include "consoles/console_registry.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"

#if __has_include("loop_tick_memory.h")
#include "loop_tick_memory.h"
#define VESK_BENCH_MEMORY 1
#endif

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <time.h>
#include <vector>

using namespace vesk;

namespace {

void writeTranscript(const QString& dir, const QUuid& session, int replies)
{
    const QString path = dir + u'/' + session.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".jsonl");
    std::ofstream out(path.toStdString());
    for (int i = 0; i < replies; ++i) {
        out << R"({"type":"user","message":{"role":"user","content":"order )" << i << R"("}})" << '\n';
        out << R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Reply )" << i
            << R"("}],"stop_reason":"end_turn"}})" << '\n';
    }
}

// CPU seconds the calling thread has used.
double mainThreadSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Measure {
    double wall = 0;
    double cpu = 0;
    qsizetype passes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("VESK_HOME", QFile::encodeName(home.path()).constData(), 1);
    setenv("CLAUDE_CONFIG_DIR", QFile::encodeName(home.path() + QStringLiteral("/claude")).constData(), 1);
    QCoreApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    const QString projects = home.path() + QStringLiteral("/claude/projects/bench");
    QDir().mkpath(projects);
    TerminalTable table;
    Orders orders(table);
    orders.delivery().setTranscripts(Delivery::claudeTranscripts());

    Loops engine;
    constexpr int kLoops = 100;
    std::vector<std::unique_ptr<TerminalSession>> terminals;
    std::vector<Tile> tiles;
    for (int i = 0; i < kLoops; ++i) {
        Tile t;
        t.kind = QStringLiteral("claude");
        t.title = QStringLiteral("Claude %1").arg(i + 1);
        t.cwd = home.path();
        t.sessionID = QUuid::createUuid();
        writeTranscript(projects, *t.sessionID, 200);
        terminals.push_back(std::make_unique<TerminalSession>());
        table.insert(t.id, terminals.back().get());
        tiles.push_back(t);
    }

    orders.delivery().limits().replySeconds = 0;
    orders.delivery().limits().submitDelayMs = 0;

    // Passes made in `ms` of the event loop, counted by the notes the loops write (a run or a
    // skip each), after half a second of warm-up (the first passes index every transcript).
    const auto measure = [&](int ms) {
        for (const Tile& t : tiles)
            engine.start(orders, t, QStringLiteral("Run the tests and fix what fails"), Loops::Trigger::every(0),
                         std::nullopt, 100000000, 10080);
        const auto notes = [&] { return orders.thread().entries().size(); };
        QElapsedTimer warm;
        warm.start();
        while (warm.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qsizetype before = notes();
        const double cpu0 = mainThreadSeconds();
        QElapsedTimer timer;
        timer.start();
        // The event loop sleeps whenever nothing is due, as the application's does.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        const Measure m{double(timer.nsecsElapsed()) / 1e9, mainThreadSeconds() - cpu0, notes() - before};
        engine.clear();
        orders.thread().setEntries({});
        return m;
    };
    const auto print = [&](const char* what, const Measure& m) {
        const double passes = double(std::max<qsizetype>(1, m.passes));
        std::printf("%s\n", what);
        std::printf("  passes in %.1f s: %lld\n", m.wall, (long long)m.passes);
        std::printf("  one tick (each of the %d loops passes once): %.3f ms of the main thread (aim: under 2 ms), "
                    "%.3f ms of wall time with the transcript reads on their workers\n",
                    kLoops, m.cpu * 1e3 / passes * kLoops, m.wall * 1e3 / passes * kLoops);
    };

    std::printf("loop engine, %d active loops on %d consoles\n", kLoops, kLoops);
    // Every pass delivers its order: the paste, the orders registry's own transcript read and
    // the start of its reply wait are part of the figure.
    print("passes that deliver an order:", measure(3000));
    // The consoles wait for permission: every pass makes its tests and its baseline read and
    // writes its skip note, and delivers nothing. The engine's own share of a tick.
    orders.consoles().editHookStatus([&](ConsoleStatus::Statuses& s) {
        for (const Tile& t : tiles)
            s.insert(t.id, AgentStatus::needsYou);
    });
    orders.consoles().tick();
    print("passes that skip (console waits for permission):", measure(3000));

#ifdef VESK_BENCH_MEMORY
    return printMemoryStoreFigures();
#else
    return 0;
#endif
}
