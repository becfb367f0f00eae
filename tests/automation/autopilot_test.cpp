// The autopilot: which orders start it, and a lead with two teammates, all fake agents with the
// live-status hooks, running a pipeline to "AUTOPILOT DONE".
#include "automation/autopilot.h"
#include "automation/loop_engine.h"
#include "board/board.h"
#include "orders/command_actions.h"
#include "orders/consoles_fixture.h"
#include "support/agent_home.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"

namespace vesk {
namespace {

using namespace test;

// Checks the autopilot at two levels. The first test calls Autopilot::engage on tiles and groups
// built in memory and reads the outcome from the active loops. The second submits an order through
// CommandActions, whose callback calls Autopilot::engageOn, and follows the loop through the notes
// and replies in the order thread until the loop is gone. The orchestrator and its group must be
// on the board before that order is submitted, because the team is taken from the board passed to
// the callback.
Tile console(const QString& title)
{
    // The id is left as the constructor made it, and loopsOf tells tiles apart by it, so each new
    // Tile must bring an id of its own.
    Tile t;
    t.kind = QStringLiteral("claude");
    t.title = title;
    t.sessionID = QUuid::createUuid();
    return t;
}

// `autopilot` has three states: of true, false and unset, the tests expect a loop for true alone.
Tile orchestrator(std::optional<QUuid> lead, std::optional<bool> autopilot, std::vector<QUuid> links)
{
    Tile t;
    t.kind = QStringLiteral("orchestrator");
    t.title = QStringLiteral("Orchestrator");
    t.lead = lead;
    t.autopilot = autopilot;
    t.links = std::move(links);
    return t;
}

class AutopilotEngage : public ::testing::Test {
protected:
    Orders& orders() { return set.orders; }
    // The loops started for `tile`.
    std::vector<Loops::Loop> loopsOf(const Tile& tile) const
    {
        // Holds copies, so a result stays usable when the list of active loops changes later.
        std::vector<Loops::Loop> out;
        for (const Loops::Loop& l : loops.active())
            if (l.tile.id == tile.id)
                out.push_back(l);
        return out;
    }

    // Declared before `loops` and therefore destroyed after it, since the loops are started with
    // these orders.
    OrdersSet set;
    Loops loops;
};

TEST_F(AutopilotEngage, OnlyTheLeadOfAnAutopilotOrchestratorGetsOneLoop)
{
    const Tile lead = console(QStringLiteral("Lead")), mate = console(QStringLiteral("Mate")),
               other = console(QStringLiteral("Other")), offLead = console(QStringLiteral("Off")),
               unsetLead = console(QStringLiteral("Unset")), busy = console(QStringLiteral("Busy"));
    Board::Group group{QUuid::createUuid(), QStringLiteral("Builders"), {lead.id, mate.id, other.id}, std::nullopt};
    const std::vector<Tile> tiles{
        lead, mate, other, offLead, unsetLead, busy,
        // The first autopilot orchestrator of the lead supplies the team; the group holds the
        // lead too, who is left out.
        orchestrator(lead.id, true, {lead.id, group.id}),
        orchestrator(lead.id, true, {other.id}),
        orchestrator(offLead.id, false, {mate.id}),
        orchestrator(unsetLead.id, std::nullopt, {mate.id}),
        orchestrator(busy.id, true, {mate.id}),
    };
    const std::vector<Board::Group> groups{group};
    // A console that already runs a loop (from the panel, say) gets none.
    loops.start(orders(), busy, QStringLiteral("mine"), Loops::Trigger::every(15), std::nullopt, 10, 10080);

    // Every tile is offered, the orchestrators themselves included, so what is filtered out is the
    // work of engage and not of the caller.
    for (const Tile& t : tiles)
        Autopilot::engage(loops, orders(), t, tiles, groups);
    Autopilot::engage(loops, orders(), lead, tiles, groups);  // a second order while the loop runs

    const auto started = loopsOf(lead);
    // Fatal on purpose: front() below must not run on an empty list.
    ASSERT_EQ(started.size(), 1u);
    const Loops::Loop& loop = started.front();
    // The links {lead, group} expand to lead, then lead, mate, other; without the lead that leaves
    // mate, other. Had the second orchestrator been used, the team would be other alone.
    EXPECT_EQ(loop.team, (std::vector<QUuid>{mate.id, other.id}));
    EXPECT_EQ(loop.prompt, Autopilot::nudge());
    EXPECT_TRUE(loop.trigger == Loops::Trigger::idle());
    EXPECT_EQ(loop.goal, std::nullopt);
    // With no goal set, the run limit, the time limit and the done marker are what bring the loop
    // to an end. The pipeline test below reads this limit back as "run 1/40".
    EXPECT_EQ(loop.maxRuns, 40);
    EXPECT_EQ(loop.maxMinutes, 240);
    EXPECT_EQ(loop.doneMarker, QStringLiteral("AUTOPILOT DONE"));
    EXPECT_TRUE(loop.waitFirst);
    for (const Tile* t : {&mate, &other, &offLead, &unsetLead})
        EXPECT_TRUE(loopsOf(*t).empty()) << t->title.toStdString();
    // This console leads an autopilot orchestrator too, so the count stays at one only because of
    // the loop it already had.
    EXPECT_EQ(loopsOf(busy).size(), 1u);
    // The nudge has to name the same marker the loop looks for; if one changed without the other,
    // the lead's closing words would no longer end the loop.
    EXPECT_TRUE(Autopilot::nudge().endsWith(QStringLiteral("end with AUTOPILOT DONE.")));
}

class AutopilotRun : public ConsolesTest, protected AgentHome {
protected:
    // TearDown undoes these steps in reverse order.
    void SetUp() override
    {
        ConsolesTest::SetUp();
        enter();
        orders().delivery().limits().submitDelayMs = 20;
    }
    void TearDown() override
    {
        // Goes first, so that no loop is left to send orders to consoles that are being taken
        // down.
        loops.clear();
        leave(owners.consoles);
        ConsolesTest::TearDown();
    }
    // A loop minute lasts 0.2 s, so the autopilot's 240 minutes run out after 48 s and the whole
    // pipeline has to fit into that.
    Loops loops{Loops::Timing{0.2, 0.2, 60}};
};

TEST_F(AutopilotRun, LeadAndTwoTeammatesRunThePipelineToItsEnd)
{
    // The lead answers the user's order, then the two nudges; its last answer carries the marker.
    const std::string script = ConsolesTest::work.file("lead-replies");
    // One line for each reply. The doubled backslash writes a backslash and an n instead of a line
    // break, so the last reply stays on one line and the file holds exactly three.
    writeFile(script, "Cards handed out to the builders\nBuilt and reviewed, two cards left\n"
                      "Every card is Done.\\nAUTOPILOT DONE\n");
    const Tile lead = claude(QStringLiteral("Lead"), QStringLiteral("FAKE_CLAUDE_REPLIES=") + QString::fromStdString(script));
    // The three-second turns keep the builders busy for a while, so a loop that ignored its team
    // could send the first nudge too early and be caught below.
    const Tile one = claude(QStringLiteral("Builder 1"), QStringLiteral("FAKE_CLAUDE_TURN_SECONDS=3"), QRectF(700, 0, 640, 420));
    const Tile two = claude(QStringLiteral("Builder 2"), QStringLiteral("FAKE_CLAUDE_TURN_SECONDS=3"), QRectF(0, 500, 640, 420));
    const Board::Group builders{QUuid::createUuid(), QStringLiteral("Builders"), {one.id, two.id}, std::nullopt};
    document->edit([&](BoardDocument::Edit& e) {
        e.insert(orchestrator(lead.id, true, {lead.id, builders.id}));
        e.groups().push_back(builders);
    });

    // Taken before the order, so notes and replies counted from here belong to this run.
    const qsizetype from = mark();
    CommandActions actions(orders(), *document, owners.orchestration.commands(), [this](const Tile& console, const Board& board) {
        Autopilot::engageOn(loops, orders(), console, board);
    });
    ASSERT_TRUE(actions.submit(QStringLiteral("@lead @builder1 @builder2 build the app")));
    // Three consoles are addressed but only one leads the orchestrator. The check comes straight
    // after submit, so the callback must have run by the time submit returns.
    ASSERT_EQ(loops.active().size(), 1u);
    // Kept because the loop leaves the active list when it stops, and its notes are still looked
    // up by number.
    const int id = loops.active().front().id;
    ASSERT_TRUE(waitFor([&] { return !loops.find(id); }, 90000)) << notes(from).join('\n').toStdString();

    const QString n = QString::number(id);
    QStringList loopNotes;
    for (const QString& note : notes(from))
        if (note.startsWith(QStringLiteral("Loop #")))
            loopNotes << note;
    EXPECT_EQ(loopNotes, (QStringList{"Loop #" + n + " for Lead started", "Loop #" + n + ": run 1/40",
                                      "Loop #" + n + ": run 2/40", "Loop #" + n + " stopped: Lead reported the work is done"}));
    // The first nudge waited for both builders to finish their turns.
    const auto& thread = orders().thread().entries();
    // -1 means the first nudge has not been seen; once it has, later builder replies no longer
    // count.
    qsizetype builderReplies = 0, firstNudge = -1;
    for (qsizetype i = from; i < thread.size(); ++i) {
        if (thread[i].kind == OrderThread::Entry::Kind::reply && (thread[i].tile == one.id || thread[i].tile == two.id)
            && firstNudge < 0)
            ++builderReplies;
        if (thread[i].text == "Loop #" + n + ": run 1/40")
            firstNudge = i;
    }
    EXPECT_EQ(builderReplies, 2);
    // The thread's reply lines are the orders registry's own pick-up, which may follow the loop's.
    ASSERT_TRUE(waitFor([&] { return replies(from, lead.id).size() == 3; }));
    const QStringList leadReplies = replies(from, lead.id);
    EXPECT_TRUE(leadReplies.last().contains(QStringLiteral("AUTOPILOT DONE")));
}

} // namespace
} // namespace vesk
