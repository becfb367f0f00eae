// The orchestrator card on a real board document with real consoles (recorders that write what
// they receive): progress and subtitle, connect mode and the picker, choosing a lead and its
// brief, routed orders and their thread lines, and the members list's actions.
#include "orchestration/ui/orchestrator_card.h"

#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/consoles_fixture.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "support/scripted_prompts.h"

#include <csignal>

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace vesk;
using namespace vesk::test;

namespace {

class CardTest : public ConsolesTest {
protected:
    void SetUp() override
    {
        ConsolesTest::SetUp();
        orders().thread().setEntries({});
        orders().consoles().setStatus({});
        // The pass the owners ask for as they start runs now, not in the middle of a test that
        // sets the statuses of tiles without a console by hand (it would drop them as gone).
        orders().consoles().tick();
        orders().delivery().limits().submitDelayMs = 0;
        orders().delivery().limits().busySeconds = 0;
        Tile o;
        o.kind = "orchestrator";
        o.title = "Orchestrator 1";
        o.links = std::vector<QUuid>{};
        orchestrator = o.id;
        document->edit([&](BoardDocument::Edit& e) { e.insert(o); });
    }
    void TearDown() override
    {
        card.reset();
        ConsolesTest::TearDown();
    }

    void settle()
    {
        QCoreApplication::processEvents();
        if (card)
            card->refresh();
    }
    void wire(std::vector<QUuid> links)
    {
        document->editTile(orchestrator, BoardDocument::Part::links, [&](Tile& t) { t.links = links; });
        settle();
    }
    QUuid group(const QString& name, std::vector<QUuid> members)
    {
        Board::Group g;
        g.name = name;
        g.members = std::move(members);
        document->edit([&](BoardDocument::Edit& e) { e.groups().push_back(g); });
        settle();
        return g.id;
    }
    Tile plain(const QString& kind, const QString& title)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        document->edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t;
    }
    const Tile& me() const { return *document->tile(orchestrator); }
    OrchestratorCard& open()
    {
        card = std::make_unique<OrchestratorCard>(owners.orchestration, orders(), orchestrator);
        card->resize(360, 440);
        card->refresh();
        return *card;
    }

    QStringList threadTexts() const
    {
        QStringList out;
        for (const auto& e : orders().thread().entries())
            out << e.text;
        return out;
    }

    QUuid orchestrator;
    std::unique_ptr<OrchestratorCard> card;
};

} // namespace

TEST_F(CardTest, ShowsProgressAndWhoIsWired)
{
    OrchestratorCard& c = open();
    EXPECT_EQ(c.subtitle(), "Nobody connected");
    EXPECT_EQ(c.middle(), OrchestratorCard::Middle::empty);
    EXPECT_FALSE(c.ring()->isVisibleTo(&c));

    // The agents run (recorders), so that their statuses come from their hooks.
    const Tile a = recorder("Claude 1", "claude");
    const Tile b = recorder("Codex 1", "codex");
    const Tile note = plain("note", "Plan");
    const QUuid crew = group("Crew", {a.id, b.id, note.id});
    wire({crew});
    EXPECT_EQ(c.subtitle(), "Crew · agents: 2");
    const Tile d = recorder("Gemini 1", "gemini");
    wire({crew, d.id});
    EXPECT_EQ(c.subtitle(), "agents: 3 · groups: 1");

    hookReport(a.id, AgentStatus::ready);
    hookReport(b.id, AgentStatus::idle);
    hookReport(d.id, AgentStatus::working);
    settle();
    EXPECT_TRUE(c.ring()->isVisibleTo(&c));
    EXPECT_DOUBLE_EQ(c.ring()->value(), 2.0 / 3.0);
    EXPECT_EQ(c.ring()->toolTip(), "Finished their turn: 2 of 3");
    hookReport(a.id, AgentStatus::needsYou);
    hookReport(b.id, AgentStatus::error);
    settle();
    EXPECT_DOUBLE_EQ(c.ring()->value(), 0.0);

    // Only cards and shells wired: nobody.
    const Tile shell = plain("shell", "Shell 1");
    wire({note.id, shell.id});
    EXPECT_EQ(c.subtitle(), "Nobody connected");
    EXPECT_EQ(c.middle(), OrchestratorCard::Middle::members) << "a wired note still gets a row";
    EXPECT_EQ(c.input()->placeholderText(), "Order to connected…");
}

TEST_F(CardTest, ConnectModeShowsThePickerThatWires)
{
    OrchestratorCard& c = open();
    c.connectButton()->click();
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), orchestrator);
    settle();
    EXPECT_EQ(c.connectButton()->text(), "Done");
    EXPECT_EQ(c.middle(), OrchestratorCard::Middle::empty) << "no agents and no groups: no picker";

    const Tile a = plain("claude", "Claude 1");
    plain("shell", "Shell 1");
    settle();
    ASSERT_EQ(c.middle(), OrchestratorCard::Middle::picker);
    const auto picks = c.middleWidget()->findChildren<QPushButton*>("pick");
    ASSERT_EQ(picks.size(), 1) << "shells and the orchestrator itself are not offered";
    picks[0]->click();
    EXPECT_EQ(me().links, std::vector<QUuid>{a.id});

    c.connectButton()->click();
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::nullopt);
    settle();
    EXPECT_EQ(c.middle(), OrchestratorCard::Middle::members);
    EXPECT_EQ(c.connectButton()->text(), "Connect");
}

// A running console chosen as lead leaves the links in the same change, gets its brief with
// the rest of the team, and the thread records it; one that does not run is only set.
TEST_F(CardTest, MakesALeadAndBriefsIt)
{
    const Tile lead = recorder("Claude 1", "claude");
    const Tile mate = recorder("Claude 2", "claude");
    const Tile off = plain("claude", "Claude 3");
    wire({lead.id, mate.id});
    OrchestratorCard& c = open();

    c.makeLead(off);
    EXPECT_EQ(me().lead, off.id);
    EXPECT_TRUE(orders().thread().entries().isEmpty());

    c.makeLead(lead);
    EXPECT_EQ(me().lead, lead.id);
    EXPECT_EQ(me().links, std::vector<QUuid>{mate.id});
    EXPECT_EQ(threadTexts(), QStringList{"👑 Claude 1 — lead of «Orchestrator 1»"});
    ASSERT_TRUE(receivedContains(lead.id, "\r"));
    EXPECT_TRUE(received(lead.id).contains(
        "You're the lead of orchestrator «Orchestrator 1». Your team: Claude 2. Don't do the tasks yourself: split "
        "them up and hand them to the team with team_order"));
    settle();
    EXPECT_TRUE(c.leadButton()->toolTip().startsWith("Lead: Claude 1 — gives the team orders"));

    c.clearLead();
    EXPECT_FALSE(me().lead);

    // Nobody else on the team.
    wire({});
    c.makeLead(mate);
    ASSERT_TRUE(receivedContains(mate.id, "nobody yet — wait until someone is connected"));
}

// A wired console chosen as lead moves from the wired rows to the lead section at once, also
// when the group wired before it makes the links and the lead read alike.
TEST_F(CardTest, AWiredConsoleChosenAsLeadMovesToTheLeadSection)
{
    const Tile member = plain("claude", "Claude 2");
    const QUuid crew = group("Crew", {member.id});
    const Tile chosen = plain("claude", "Claude 1");
    wire({crew, chosen.id});
    OrchestratorCard& c = open();
    settle();
    const auto leadSections = [&] { return c.middleWidget()->findChildren<QWidget*>("leadSection").size(); };
    ASSERT_EQ(c.middle(), OrchestratorCard::Middle::members);
    EXPECT_EQ(leadSections(), 0);

    c.makeLead(chosen);
    settle();
    EXPECT_EQ(me().links, std::vector<QUuid>{crew});
    EXPECT_EQ(leadSections(), 1);
    EXPECT_EQ(c.middleWidget()->findChildren<QWidget*>("agent:" + chosen.id.toString()).size(), 1);
}

TEST_F(CardTest, RoutesOrdersToTheTeam)
{
    const Tile one = recorder("Claude 1", "claude");
    const Tile two = recorder("Claude 2", "claude");
    wire({one.id, two.id});
    OrchestratorCard& c = open();
    EXPECT_EQ(c.input()->placeholderText(), "Command 2 agents…");

    c.input()->setText("   ");
    c.send();
    EXPECT_EQ(c.input()->text(), "   ") << "blanks send nothing";
    EXPECT_TRUE(orders().thread().entries().isEmpty());

    // A name that is no member is quoted as it was typed, and the line stays for correcting.
    recorder("Codex 1", "codex");
    const struct {
        QString typed;
        QString problem;
    } refused[] = {
        {"@Nobody fix it", "No agent @Nobody"},
        {"@Codex1 fix it", "@Codex1 is not connected to this orchestrator"},
        {"@Claude1 @CODEX1 fix it", "@CODEX1 is not connected to this orchestrator"},
    };
    for (const auto& r : refused) {
        c.input()->clear();
        QTest::keyClicks(c.input(), r.typed);
        QTest::keyClick(c.input(), Qt::Key_Return);
        EXPECT_EQ(c.problem(), r.problem);
        EXPECT_EQ(c.input()->text(), r.typed);
    }
    QTest::keyClick(c.input(), Qt::Key_X);
    EXPECT_TRUE(c.problem().isEmpty()) << "an edit clears the problem";
    EXPECT_TRUE(orders().thread().entries().isEmpty()) << "nothing was sent";

    c.input()->setText("\t@Claude2 write the tests ");
    QTest::keyClick(c.input(), Qt::Key_Return);
    EXPECT_TRUE(c.input()->text().isEmpty());
    ASSERT_TRUE(receivedContains(two.id, "write the tests"));

    c.input()->setText("build it");
    c.send();
    ASSERT_TRUE(receivedContains(one.id, "build it"));
    ASSERT_TRUE(receivedContains(two.id, "build it"));
    EXPECT_EQ(threadTexts(), (QStringList{"→ Orchestrator 1 (Claude 2): write the tests",
                                          "→ Orchestrator 1 (Claude 1, Claude 2): build it"}));
    EXPECT_FALSE(received(one.id).contains("write the tests"));
}

// A status change builds the members list again: it stays where the wheel scrolled it.
TEST_F(CardTest, MembersListKeepsItsPlaceAcrossStatusChanges)
{
    // The first runs (a recorder), so that its status comes from its hooks.
    std::vector<QUuid> team{recorder(QStringLiteral("Claude 1"), QStringLiteral("claude")).id};
    for (int i = 2; i <= 8; ++i)
        team.push_back(plain(QStringLiteral("claude"), QStringLiteral("Claude %1").arg(i)).id);
    wire(team);
    OrchestratorCard& c = open();
    c.show();
    auto* list = qobject_cast<QScrollArea*>(c.middleWidget());
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->verticalScrollBar()->maximum() > 0; }));
    QWidget* viewport = list->viewport();
    const QPoint at = viewport->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, -3 * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // A status the console's screen alone never gives it.
    hookReport(team.front(), AgentStatus::needsYou);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.middleWidget() && c.middleWidget() != list; })) << "not built again";
    auto* again = qobject_cast<QScrollArea*>(c.middleWidget());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->verticalScrollBar()->value(), scrolled);
}

// "Stop session" in a console's menu asks through the prompts handed to the delivery owner;
// "Cancel" keeps the agent, "Stop" ends its process, and the console notices the exit.
TEST_F(CardTest, StopSessionAsksAndEndsTheAgent)
{
    const Tile agent = claude("Claude 1");
    wire({agent.id});
    OrchestratorCard& c = open();
    settle();
    Console* console = owners.consoles.console(agent.id);
    ASSERT_TRUE(console);
    const pid_t pid = console->pid();
    ASSERT_GT(pid, 0);
    ScriptedPrompts prompts;
    set->orders.delivery().setPrompts(&prompts);
    const auto stop = [&] {
        std::unique_ptr<QMenu> menu(c.contextMenu(agent, true, nullptr));
        for (QAction* action : menu->actions())
            if (action->text() == "Stop session")
                return action->trigger();
        ADD_FAILURE() << "no Stop session";
    };

    prompts.answer(1); // "Cancel"
    stop();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Stop the Claude 1 session?");
    EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Stop", "Cancel"}));
    ASSERT_TRUE(waitFor([&] { return prompts.answered == 1; }));
    EXPECT_EQ(::kill(pid, 0), 0) << "cancelled: the agent runs on";
    EXPECT_TRUE(owners.consoles.terminals().running(agent.id));

    prompts.answer(0); // "Stop"
    stop();
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_TRUE(waitFor([&] { return !owners.consoles.terminals().running(agent.id); }, kStartMs));
    ASSERT_EQ(owners.consoles.console(agent.id), console) << "the tile and its console stay";
    EXPECT_TRUE(waitFor([&] { return console->exit().has_value(); }, kStartMs)) << "the console noticed the exit";
    EXPECT_FALSE(console->terminal() && console->terminal()->isRunning());
    set->orders.delivery().setPrompts(nullptr);
}

// The members list: the lead once in its own section, group members under their group, and
// each console's actions on hover and in its menu.
TEST_F(CardTest, MembersListActsOnItsConsoles)
{
    const Tile lead = recorder("Lead", "claude");
    const Tile a = recorder("Claude 1", "claude");
    const Tile b = plain("claude", "Claude 2");
    const Tile card2 = plain("note", "Plan");
    const QUuid crew = group("Crew", {lead.id, b.id, card2.id});
    wire({crew, a.id, lead.id});
    document->editTile(orchestrator, BoardDocument::Part::links, [&](Tile& t) { t.lead = lead.id; });
    OrchestratorCard& c = open();
    settle();
    ASSERT_EQ(c.middle(), OrchestratorCard::Middle::members);
    QWidget* list = c.middleWidget();
    EXPECT_EQ(list->findChildren<QWidget*>("agent:" + lead.id.toString()).size(), 1) << "the lead once";
    EXPECT_EQ(list->findChildren<QWidget*>("agent:" + card2.id.toString()).size(), 0) << "cards are not listed";
    EXPECT_EQ(list->findChildren<QWidget*>("agent:" + b.id.toString()).size(), 1);

    // The menus: linked consoles disconnect themselves, group members their group.
    const auto titles = [&](const Tile& t, bool linked) {
        std::unique_ptr<QMenu> menu(c.contextMenu(t, linked, nullptr));
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? "-" : action->text());
        return out;
    };
    EXPECT_EQ(titles(a, true), (QStringList{"Show", "Restart session", "Stop session", "-", "Disconnect from orchestrator",
                                            "Close tile"}));
    EXPECT_EQ(titles(b, false), (QStringList{"Show", "Restart session", "-", "Disconnect group «Crew»", "Close tile"}));

    // Hover shows the actions of that row only.
    c.setHovered(a.id);
    settle();
    QWidget* row = c.middleWidget()->findChild<QWidget*>("agent:" + a.id.toString());
    ASSERT_TRUE(row);
    QStringList actions;
    for (auto* button : row->findChildren<QToolButton*>())
        actions << button->toolTip();
    EXPECT_EQ(actions, (QStringList{"Show", "Continue", "Stop session"}));
    // Through the hooks, as a console's turn starts: a status set by hand on a running console
    // lasts only until the status pass reads its quiet screen as idle.
    hookReport(a.id, AgentStatus::working);
    settle();
    row = c.middleWidget()->findChild<QWidget*>("agent:" + a.id.toString());
    actions.clear();
    for (auto* button : row->findChildren<QToolButton*>())
        actions << button->toolTip();
    EXPECT_EQ(actions, (QStringList{"Show", "Interrupt turn", "Stop session"}));
    c.interrupt(a.id);
    ASSERT_TRUE(receivedContains(a.id, "\x1b"));

    std::vector<QUuid> restarted;
    QObject::connect(&c, &OrchestratorCard::restartRequested, &c, [&](QUuid id) { restarted.push_back(id); });
    c.start(b.id);
    EXPECT_EQ(restarted, std::vector<QUuid>{b.id});

    c.toggleLink(a.id);
    EXPECT_EQ(me().links, (std::vector<QUuid>{crew, lead.id}));
    c.closeTile(b.id);
    EXPECT_FALSE(document->tile(b.id));
}
