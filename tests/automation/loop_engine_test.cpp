// The loop engine against real consoles: recorders (which keep every byte typed into them) and
// the fake agent CLI, whose replies end its turns in a real transcript.
#include "automation/goal_command.h"
#include "automation/loop_engine.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/consoles_fixture.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"

#include <QFile>
#include <QTest>

namespace vesk {
namespace {

using namespace test;

class LoopEngineTest : public ConsolesTest {
protected:
    void SetUp() override
    {
        ConsolesTest::SetUp();
        orders().delivery().limits().submitDelayMs = 20;
    }
    void TearDown() override
    {
        loops.clear();
        ConsolesTest::TearDown();
    }

    // The loop notes written since `from`.
    QStringList loopNotes(qsizetype from) const
    {
        QStringList out;
        for (const QString& n : notes(from))
            if (n.startsWith(QStringLiteral("Loop #")))
                out << n;
        return out;
    }
    bool stopped(int id) const { return !loops.find(id); }
    int lastID() const { return loops.active().isEmpty() ? 0 : loops.active().last().id; }

    // One "minute" of intervals and time limits lasts 0.2 s here; no spacing, short holds.
    Loops loops{Loops::Timing{0.2, 0.0, 0.2}};
};

TEST_F(LoopEngineTest, IntervalLoopSendsUntilItsRunLimit)
{
    const Tile console = recorder(QStringLiteral("Shell 1"));
    const qsizetype from = mark();
    loops.start(orders(), console, QStringLiteral("run the tests"), Loops::Trigger::every(1), std::nullopt, 3, 10080);
    const int id = lastID();
    ASSERT_TRUE(waitFor([&] { return stopped(id); }, 20000));
    const QString n = QString::number(id);
    EXPECT_EQ(loopNotes(from), (QStringList{"Loop #" + n + " for Shell 1 started", "Loop #" + n + ": run 1/3",
                                            "Loop #" + n + ": run 2/3", "Loop #" + n + ": run 3/3",
                                            "Loop #" + n + " stopped: run limit (3)"}));
    EXPECT_TRUE(receivedContains(console.id, "\x1b[200~run the tests\x1b[201~"));
    EXPECT_EQ(received(console.id).count("run the tests"), 3);
}

TEST_F(LoopEngineTest, EndsAtTimeLimitZeroRunsOrWhenTheConsoleGoes)
{
    const Tile a = recorder(QStringLiteral("A"));
    const Tile b = recorder(QStringLiteral("B"));
    const Tile c = recorder(QStringLiteral("C"));
    const qsizetype from = mark();
    // A time limit of one "minute" (0.2 s) with an interval of 5: the second pass is past it.
    loops.start(orders(), a, QStringLiteral("a"), Loops::Trigger::every(5), std::nullopt, 100, 1);
    const int timed = lastID();
    loops.start(orders(), b, QStringLiteral("b"), Loops::Trigger::every(1), std::nullopt, 0, 100);
    const int none = lastID();
    loops.start(orders(), c, QStringLiteral("c"), Loops::Trigger::every(1), std::nullopt, 100, 100);
    const int gone = lastID();
    ASSERT_TRUE(waitFor([&] { return received(c.id).contains("c"); }));
    set->table.remove(c.id);

    ASSERT_TRUE(waitFor([&] { return stopped(timed) && stopped(none) && stopped(gone); }, 20000));
    const QStringList got = loopNotes(from);
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: time limit (1 min)").arg(timed))) << got.join('\n').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1: run 1/100").arg(timed)));
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: run limit (0)").arg(none)));
    EXPECT_FALSE(got.contains(QStringLiteral("Loop #%1: run 1/0").arg(none)));
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: C is not running").arg(gone)));
    EXPECT_TRUE(received(b.id).isEmpty());
}

TEST_F(LoopEngineTest, GoalStopsTheLoopBeforeTheNextOrder)
{
    Tile at = recorder(QStringLiteral("At once"));
    Tile later = recorder(QStringLiteral("Later"));
    at.cwd = later.cwd = QString::fromStdString(work.path());
    const qsizetype from = mark();
    // A goal that holds from the start stops the loop before anything is sent.
    loops.start(orders(), at, QStringLiteral("never"), Loops::Trigger::every(1), QStringLiteral("true"), 10, 10080);
    const int first = lastID();
    // The other passes once the console's folder holds the flag, written after its first run.
    loops.start(orders(), later, QStringLiteral("work"), Loops::Trigger::every(1), QStringLiteral("test -f flag"), 10, 10080);
    const int second = lastID();
    ASSERT_TRUE(waitFor([&] { return received(later.id).contains("work"); }, 60000));
    writeFile(work.file("flag"), "");
    ASSERT_TRUE(waitFor([&] { return stopped(first) && stopped(second); }, 60000));

    const QStringList got = loopNotes(from);
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: goal reached (true)").arg(first)));
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: goal reached (test -f flag)").arg(second)));
    EXPECT_TRUE(received(at.id).isEmpty());
    // No order after the goal passed: the stop note is the loop's last.
    const QStringList mine = got.filter(QStringLiteral("Loop #%1").arg(second));
    EXPECT_EQ(mine.last(), QStringLiteral("Loop #%1 stopped: goal reached (test -f flag)").arg(second));
}

TEST_F(LoopEngineTest, StopEndsAWaitingLoopAtOnceAndOnlyOnce)
{
    const Tile sleeper = recorder(QStringLiteral("Sleeper"));
    Tile goal = recorder(QStringLiteral("Goal"));
    goal.cwd = QString::fromStdString(work.path());
    loops.start(orders(), sleeper, QStringLiteral("x"), Loops::Trigger::every(1000), std::nullopt, 10, 10080);
    const int sleeping = lastID();
    loops.start(orders(), goal, QStringLiteral("y"), Loops::Trigger::every(1), QStringLiteral("sleep 1; touch ended; exit 1"), 10,
                10080);
    const int inGoal = lastID();
    ASSERT_TRUE(receivedContains(sleeper.id, "x"));

    const qsizetype from = mark();
    loops.stop(sleeping, QStringLiteral("manually"));
    loops.stop(inGoal, QStringLiteral("manually"));
    loops.stop(inGoal, QStringLiteral("manually"));
    loops.stop(9999, QStringLiteral("manually"));
    EXPECT_EQ(loopNotes(from), (QStringList{QStringLiteral("Loop #%1 stopped: manually").arg(sleeping),
                                            QStringLiteral("Loop #%1 stopped: manually").arg(inGoal)}));
    EXPECT_TRUE(loops.active().isEmpty());
    // The goal command ends later; the stopped loop sends nothing after it.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString::fromStdString(work.file("ended"))); }, 60000));
    QTest::qWait(1000);
    EXPECT_TRUE(received(goal.id).isEmpty());
    EXPECT_EQ(loopNotes(from).size(), 2);
}

TEST_F(LoopEngineTest, HoldsWhileATeammateWorksAndSendsOnceItIsFree)
{
    const Tile lead = recorder(QStringLiteral("Lead"));
    const QUuid mate = QUuid::createUuid();  // a teammate whose status the test sets
    setStatus(mate, AgentStatus::working);
    loops.start(orders(), lead, QStringLiteral("next"), Loops::Trigger::every(1), std::nullopt, 1, 10080, {mate});
    const int id = lastID();
    QTest::qWait(1500);
    EXPECT_TRUE(received(lead.id).isEmpty());
    EXPECT_EQ(loops.find(id)->runs, 0);
    setStatus(mate, AgentStatus::ready);
    EXPECT_TRUE(receivedContains(lead.id, "next"));
    EXPECT_TRUE(waitFor([&] { return stopped(id); }));
    orders().consoles().editStatus([&](ConsoleStatus::Statuses& s) { s.remove(mate); });
}

TEST_F(LoopEngineTest, AfterEachTurnLoopWaitsForRepliesAndEndsOnTheExactMarker)
{
    // Each order waits for the reply to the one before it; the fake agent answers "Done: <order>".
    const Tile agent = claude(QStringLiteral("Claude 1"));
    const Tile other = claude(QStringLiteral("Claude 2"), {}, QRectF(700, 0, 640, 420));
    const qsizetype from = mark();
    loops.start(orders(), agent, QStringLiteral("say AUTOPILOT DONE"), Loops::Trigger::idle(), std::nullopt, 5, 10080, {},
                QStringLiteral("AUTOPILOT DONE"));
    const int marked = lastID();
    loops.start(orders(), other, QStringLiteral("say autopilot done"), Loops::Trigger::idle(), std::nullopt, 2, 10080, {},
                QStringLiteral("AUTOPILOT DONE"));
    const int lower = lastID();
    // The replies in Claude 2's transcript when its second order goes.
    std::optional<qsizetype> repliesAtSecondRun;
    const QString secondRun = QStringLiteral("Loop #%1: run 2/2").arg(lower);
    QObject watch;
    QObject::connect(&orders().thread(), &OrderThread::entriesChanged, &watch, [&] {
        if (!repliesAtSecondRun && orders().thread().entries().last().text == secondRun)
            repliesAtSecondRun = ClaudeSessions::replies(other.sessionID).size();
    });
    ASSERT_TRUE(waitFor([&] { return stopped(marked) && stopped(lower); }, 60000));

    const QStringList got = loopNotes(from);
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: Claude 1 reported the work is done").arg(marked)))
        << got.join('\n').toStdString();
    EXPECT_FALSE(got.contains(QStringLiteral("Loop #%1: run 2/5").arg(marked)));
    EXPECT_TRUE(got.contains(QStringLiteral("Loop #%1 stopped: run limit (2)").arg(lower)));
    EXPECT_EQ(repliesAtSecondRun, 1);
    EXPECT_TRUE(waitFor([&] { return replies(from, other.id).size() == 2; }));
}

TEST_F(LoopEngineTest, SkipsRunsWhileTheConsoleWaitsForPermission)
{
    // "ask …" makes the fake agent put a permission question on its screen and wait. Passes are
    // 2 s apart, so the status pass has seen the question before the next one.
    const Tile agent = claude(QStringLiteral("Asker"));
    const qsizetype from = mark();
    loops.start(orders(), agent, QStringLiteral("ask first"), Loops::Trigger::every(10), std::nullopt, 100, 10080);
    const int id = lastID();
    const QString skip = QStringLiteral("Loop #%1: Asker is waiting for permission — skipping run").arg(id);
    ASSERT_TRUE(waitFor([&] { return loopNotes(from).count(skip) >= 1; }, 30000));
    // While the question stays on the screen every pass skips, and none counts as a run.
    const int runs = loops.find(id)->runs;
    ASSERT_TRUE(waitFor([&] { return loopNotes(from).count(skip) >= 3; }, 30000));
    EXPECT_EQ(loops.find(id)->runs, runs);
}

} // namespace
} // namespace vesk
