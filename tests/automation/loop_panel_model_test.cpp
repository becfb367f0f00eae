// The loop panel's rules: what it offers as targets, the sentence that sums a loop up, and the
// loops a start makes. Consoles run `cat` in real pseudo-terminals.
#include "automation/loop_engine.h"
#include "automation/loop_panel_model.h"
#include "orchestration/orchestration.h"
#include "support/recording_consoles.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace M = LoopPanelModel;
using test::RecordingConsoles;

// Runs the loop panel's functions against a board document, running consoles and a loop engine.
// The tests place tiles on the board, then pass LoopSettings with the terminals and the board to
// the model, which picks targets, words the summary or starts loops. Whether a console runs comes
// from the terminals and who belongs to a team comes from the board, so both must be in place
// before the model is asked. Started loops are read back from the engine's active list.
class LoopPanelModelTest : public ::testing::Test {
protected:
    // A tile of `kind` on the board, with a session when `session`, running when `run`.
    QUuid add(const QString& kind, const QString& title, bool session, bool run)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        t.cwd = QStringLiteral("/repo");
        if (session)
            t.sessionID = QUuid::createUuid();
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        // Only after the insert, so the console is started for a tile the board already holds.
        if (run)
            consoles.start(t.id);
        return t.id;
    }
    // Sets neither a lead nor the autopilot: for the panel, the links alone make the team.
    QUuid orchestrator(const QString& title, std::vector<QUuid> links)
    {
        Tile t;
        t.kind = QStringLiteral("orchestrator");
        t.title = title;
        t.links = std::move(links);
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t.id;
    }
    static QStringList titles(const std::vector<Tile>& tiles)
    {
        QStringList out;
        for (const Tile& t : tiles)
            out << t.title;
        return out;
    }

    const Terminals& terminals() { return consoles.orders().terminals(); }

    BoardDocument doc;
    RecordingConsoles consoles;
    // The last member and so the first destroyed, ahead of the consoles whose orders the loops
    // were started with.
    Loops loops;
};

TEST_F(LoopPanelModelTest, OffersRunningClaudeConsolesAndTheirOrchestrators)
{
    const QUuid a = add(QStringLiteral("claude"), QStringLiteral("A"), true, true);
    const QUuid b = add(QStringLiteral("claude"), QStringLiteral("B"), true, true);
    const QUuid stopped = add(QStringLiteral("claude"), QStringLiteral("Stopped"), true, false);
    const QUuid shell = add(QStringLiteral("shell"), QStringLiteral("Shell"), false, true);
    Board::Group group{QUuid::createUuid(), QStringLiteral("G"), {a, stopped}, std::nullopt};
    doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(group); });
    // The links expand to A, Stopped, Shell, B and A again. Without the stopped console, the shell
    // and the repeat, A and B remain, which is the 2 in the label.
    const QUuid team = orchestrator(QStringLiteral("Team"), {group.id, shell, b, a});
    // Its links lead to a stopped agent and a running shell, so there is nobody to send to and it
    // is not offered.
    orchestrator(QStringLiteral("Idle team"), {stopped, shell});
    const Board& board = doc.board();

    EXPECT_EQ(titles(M::agents(terminals(), board)), (QStringList{"A", "B"}));
    EXPECT_EQ(titles(M::orchestrators(terminals(), board)), QStringList{"Team"});
    EXPECT_EQ(M::orchestratorLabel(terminals(), *board.tile(team), board), QStringLiteral("Team · 2"));

    LoopSettings s;
    // Fills in the first agent only when nothing valid is chosen yet.
    M::defaultSelection(terminals(), s, board);
    EXPECT_EQ(s.tileID, a);
    s.tileID = b;
    M::defaultSelection(terminals(), s, board);  // a choice stays
    EXPECT_EQ(s.tileID, b);
    EXPECT_EQ(titles(M::targets(terminals(), s, board)), QStringList{"B"});
    s.tileID = team;
    EXPECT_EQ(M::target(terminals(), s, board)->title, QStringLiteral("Team"));
    EXPECT_EQ(titles(M::targets(terminals(), s, board)), (QStringList{"A", "B"}));
    // A stopped agent, a console that is no agent and an id not on the board each give no target;
    // the model does not fall back to another console.
    for (const QUuid& gone : {stopped, shell, QUuid::createUuid()}) {
        s.tileID = gone;
        EXPECT_FALSE(M::target(terminals(), s, board));
        EXPECT_TRUE(M::targets(terminals(), s, board).empty());
    }
}

TEST_F(LoopPanelModelTest, SummaryRateAndLabels)
{
    const QUuid a = add(QStringLiteral("claude"), QStringLiteral("Claude 1"), true, true);
    const Board& board = doc.board();
    struct Case {
        std::function<void(LoopSettings&)> set;
        QString summary;
    };
    // Each case changes a fresh LoopSettings, so the first one also pins the defaults: 15 minutes,
    // 10 runs, no goal and no time limit. Without a target the sentence says "agent".
    const std::vector<Case> cases{
        {[&](LoopSettings& s) { s.tileID = a; }, "Every 15 min the order goes to Claude 1, up to 10 times."},
        {[](LoopSettings&) {}, "Every 15 min the order goes to agent, up to 10 times."},
        {[&](LoopSettings& s) { s.tileID = a; s.onIdle = true; s.limitRuns = false; },
         "As soon as Claude 1 finishes a turn the order goes to Claude 1."},
        {[&](LoopSettings& s) {
             s.tileID = a;
             s.minutes = 60;
             // The summary quotes the goal with its outer spaces, whereas start trims it, as the
             // next test shows.
             s.goal = QStringLiteral(" make test ");
             s.limitTime = true;
             // The time limit stays in minutes, while the interval of 60 above turns into "1 h".
             s.maxMinutes = 90;
         },
         "Every 1 h the order goes to Claude 1, until ` make test ` passes, up to 10 times, no longer than 90 min."},
        {[&](LoopSettings& s) { s.tileID = a; s.minutes = 120; s.goal = QStringLiteral("make"); s.stopOnGoal = false; s.maxRuns = 3; },
         "Every 2 h the order goes to Claude 1, up to 3 times."},
    };
    for (const Case& c : cases) {
        LoopSettings s;
        c.set(s);
        EXPECT_EQ(M::summary(terminals(), s, board), c.summary);
    }
    QStringList labels, rates;
    for (int m : M::kIntervals) {
        labels << M::intervalLabel(m);
        // The rate is 60 divided by the interval, with one decimal: 60 / 5 gives 12.0 and 60 / 120
        // gives 0.5.
        rates << M::rate(m);
    }
    EXPECT_EQ(labels, (QStringList{"5 min", "10 min", "15 min", "30 min", "1 h", "2 h"}));
    EXPECT_EQ(rates, (QStringList{"≈ 12.0 orders/h", "≈ 6.0 orders/h", "≈ 4.0 orders/h", "≈ 2.0 orders/h", "≈ 1.0 orders/h",
                                  "≈ 0.5 orders/h"}));
}

TEST_F(LoopPanelModelTest, StartMakesOneLoopPerTeammateWithTheSettings)
{
    const QUuid a = add(QStringLiteral("claude"), QStringLiteral("A"), true, true);
    const QUuid b = add(QStringLiteral("claude"), QStringLiteral("B"), true, true);
    const QUuid c = add(QStringLiteral("claude"), QStringLiteral("C"), true, true);
    // Linked in another order than the tiles were added, so the test can tell that loops start in
    // link order.
    const QUuid team = orchestrator(QStringLiteral("Team"), {c, a, b});
    const Board& board = doc.board();

    LoopSettings s;
    s.tileID = team;
    // The target is valid here, so the blank prompt alone is what forbids the start.
    s.prompt = QStringLiteral("  \t ");
    EXPECT_FALSE(M::canStart(terminals(), s, board));
    s.prompt = QStringLiteral(" fix it ");
    s.goal = QStringLiteral(" \tmake test\t ");
    // A limit that is off still needs a number in the loop: 10000 runs here, and 10080 minutes
    // because the time limit is off by default.
    s.limitRuns = false;
    s.minutes = 30;
    ASSERT_TRUE(M::canStart(terminals(), s, board));
    const qsizetype from = consoles.orders().thread().entries().size();
    EXPECT_EQ(M::start(loops, consoles.orders(), s, board), 3);

    // Refers to the live list, so everything read through it has to come before loops.clear()
    // below.
    const auto& active = loops.active();
    ASSERT_EQ(active.size(), 3);
    QStringList started;
    for (const Loops::Loop& l : active) {
        started << l.tile.title;
        EXPECT_EQ(l.prompt, QStringLiteral(" fix it "));
        EXPECT_TRUE(l.trigger == Loops::Trigger::every(30));
        EXPECT_EQ(l.goal, QStringLiteral("make test"));
        EXPECT_EQ(l.maxRuns, 10000);
        EXPECT_EQ(l.maxMinutes, 10080);
        // Team, done marker and waiting first are what the autopilot sets on its loops; a loop
        // from the panel leaves them unset.
        EXPECT_TRUE(l.team.empty());
        EXPECT_FALSE(l.doneMarker);
        EXPECT_FALSE(l.waitFirst);
    }
    EXPECT_EQ(started, (QStringList{"C", "A", "B"}));
    EXPECT_EQ(active[1].id, active[0].id + 1);
    const QStringList notes = consoles.threadTexts(from);
    EXPECT_EQ(notes.filter(QStringLiteral(" started")).size(), 3);

    // The goal switched off, or left blank, starts loops without one; limits that are on count.
    loops.clear();
    // The settings are reused: the goal from above is still filled in, so only the switch can keep
    // it out of the first of these loops.
    s.tileID = a;
    s.stopOnGoal = false;
    s.limitRuns = true;
    s.limitTime = true;
    // Takes precedence over the 30 minutes still set above.
    s.onIdle = true;
    EXPECT_EQ(M::start(loops, consoles.orders(), s, board), 1);
    s.stopOnGoal = true;
    s.goal = QStringLiteral(" \t ");
    // The same console as in the start before, and again one loop is reported; the panel does not
    // skip a console the way the autopilot does.
    EXPECT_EQ(M::start(loops, consoles.orders(), s, board), 1);
    for (const Loops::Loop& l : loops.active()) {
        EXPECT_FALSE(l.goal);
        // Neither number was set in this test, so 10 runs and 120 minutes are the defaults that
        // apply once the limits are on.
        EXPECT_EQ(l.maxRuns, 10);
        EXPECT_EQ(l.maxMinutes, 120);
        EXPECT_TRUE(l.trigger == Loops::Trigger::idle());
    }
}

} // namespace
} // namespace vesk
