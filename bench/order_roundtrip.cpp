// Milliseconds from an order handed to delivery until its reply is in the orders thread, with a
// fake agent that answers at once, against the fixed part of the road: the carriage return
// follows the paste by 150 ms and a reply wait reads the transcript every 2 s. Also printed:
// when the reply was in the transcript, which splits the road into the agent's part and the
// pick-up's.
#include "board/board_document.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

template <class Pred> bool spin(Pred done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void summary(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-34s median %7.0f ms   min %7.0f   max %7.0f\n", what, v[v.size() / 2], v.front(), v.back());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home, config, work;
    setenv("VESK_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("CLAUDE_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);

    Board board;
    board.repo = folderUrl(work.path());
    BoardDocument document(board);
    Orchestration::shared().setDocument(&document);

    Tile tile;
    tile.kind = QStringLiteral("claude");
    tile.title = QStringLiteral("Claude 1");
    tile.command = QStringLiteral("env FAKE_CLAUDE_TURN_SECONDS=0 " VESK_SOURCE_DIR "/tests/fixtures/fake-claude");
    tile.cwd = work.path();
    tile.sessionID = QUuid::createUuid();
    document.edit([&](BoardDocument::Edit& e) { e.insert(tile); });
    Console* console = ConsoleRegistry::shared().open(tile);
    if (!spin([&] { return console->terminal() && console->terminal()->visibleLines().join('\n').contains("fake claude ready"); }, 60000)) {
        std::fprintf(stderr, "the fake agent did not start\n");
        return 1;
    }

    Orders& orders = Orders::shared();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> transcript, thread;
    for (int i = 0; i < rounds; ++i) {
        const qsizetype mark = orders.thread().size();
        const auto t0 = Clock::now();
        orders.deliver(QStringLiteral("ping %1").arg(i), tile.id, tile.title);
        if (!spin([&] { return ClaudeSessions::replies(tile.sessionID).size() > i; }, 30000))
            return 1;
        transcript.push_back(since(t0));
        const auto replied = [&] {
            const auto& t = orders.thread();
            return std::any_of(t.begin() + mark, t.end(), [](const Orders::Entry& e) { return e.kind == Orders::Entry::Kind::reply; });
        };
        if (!spin(replied, 30000))
            return 1;
        thread.push_back(since(t0));
        // Apart in time, so that no order counts as following another.
        spin([] { return false; }, int(Orders::limits().busySeconds * 1000) + 100);
    }
    std::printf("order round trip, %d rounds, delivery delay %d ms, transcript poll 2000 ms\n", rounds,
                Orders::limits().submitDelayMs);
    summary("order -> reply in the transcript", transcript);
    summary("order -> reply in the thread", thread);
    ConsoleRegistry::shared().shutdown();
    Orchestration::shared().setDocument(nullptr);
    return 0;
}
