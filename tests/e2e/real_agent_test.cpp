// The central flow with the real claude CLI, through the application as a user drives it: a
// tool call reaching a linked card, live status from the hooks, orders and replies, forward and
// handoff, a lead's team report, quitting and coming back to the conversation, an ended console
// started again from its exit bar, a refused session, and leaving a board.
#include "e2e/real_agent_fixture.h"
#include "records/checklist.h"

#include "ui_kit/vesk_alert.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"

#include <QPushButton>
#include <QTimer>

#include <csignal>

namespace vesk::test {
namespace {

TEST_F(RealAgentTest, AToolCallReachesTheLinkedChecklistAndTheHooksReportTheTurn)
{
    Tile agent = claudeTile(QStringLiteral("Claude 1"));
    agent.initialPrompt = QStringLiteral("Put milk on the shopping list");
    Tile list = tile(QStringLiteral("checklist"));
    list.title = QStringLiteral("Shopping");
    list.frame = QRectF(12720, 12060, 300, 300);
    list.checklist = Checklist{};
    list.links = std::vector<QUuid>{agent.id};
    const Board b = boardWith({agent, list});
    saveNewestFirst({b});
    setScript({tool(QStringLiteral("mcp__vesk__checklist_add"), {{"items", QJsonArray{"milk"}}}),
               text(QStringLiteral("Milk is on the list."))});

    startApp();
    // The hook reports as the application's console status records them.
    QList<AgentStatus> seen;
    QObject watch;
    const ConsoleStatus& consoles = app->orders().consoles();
    QObject::connect(&consoles, &ConsoleStatus::hookStatusChanged, &watch, [&] {
        const auto it = consoles.hookStatus().constFind(agent.id);
        if (it != consoles.hookStatus().constEnd() && (seen.isEmpty() || seen.back() != *it))
            seen << *it;
    });

    const auto items = [&] {
        const Tile* t = app->lifecycle().board().tile(list.id);
        QStringList out;
        if (t && t->checklist)
            for (const auto& item : t->checklist->items)
                out << item.text + (item.byAgent.value_or(false) ? QStringLiteral(" (agent)") : QString());
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return !items().isEmpty(); }, kAgentMs)) << screen(agent.id).toStdString();
    EXPECT_EQ(items(), QStringList{QStringLiteral("milk (agent)")});
    // The tool's answer went back to the model, and the agent's reply is read from its transcript
    // (named by the id in the case the console gave it).
    ASSERT_TRUE(waitForRequest(QStringLiteral("tool_result")));
    ASSERT_TRUE(waitFor([&] { return ClaudeSessions::replies(agent.sessionID).size() == 1; }, kAgentMs));
    EXPECT_EQ(ClaudeSessions::replies(agent.sessionID).front(), QStringLiteral("Milk is on the list."));

    // The hooks: working through the turn, ready at its end.
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty() && seen.back() == AgentStatus::ready; }, kAgentMs));
    EXPECT_TRUE(seen.contains(AgentStatus::working));

    // The board on disk holds the item.
    ASSERT_TRUE(waitFor([&] { return QString::fromStdString(readFile(boardPath(b).toStdString())).contains("milk"); },
                        10000));
}

TEST_F(RealAgentTest, OrdersRepliesForwardAndHandoffTravelBetweenAgents)
{
    const Tile one = claudeTile(QStringLiteral("Claude 1"));
    const Tile two = claudeTile(QStringLiteral("Claude 2"), QRectF(12720, 12060, 620, 400));
    saveNewestFirst({boardWith({one, two})});
    startApp();
    ASSERT_TRUE(waitForPrompt(one.id)) << screen(one.id).toStdString();
    ASSERT_TRUE(waitForPrompt(two.id)) << screen(two.id).toStdString();

    // An order typed in the command bar reaches the model; the reply reaches the thread.
    setScript({text(QStringLiteral("There are 3 files."))});
    order(QStringLiteral("@Claude1 count the files"));
    ASSERT_TRUE(waitForRequest(QStringLiteral("count the files"))) << screen(one.id).toStdString();
    ASSERT_TRUE(waitFor([this] { return threadReplies().contains(QStringLiteral("There are 3 files.")); }, kAgentMs));

    // Forward: the last reply of Claude 1 goes to Claude 2.
    setScript({text(QStringLiteral("Noted."))});
    order(QStringLiteral("forward Claude1 to Claude2"));
    ASSERT_TRUE(waitForRequest(QStringLiteral("### Claude 1\nThere are 3 files."))) << screen(two.id).toStdString();

    // Handoff: Claude 1 writes a brief, and a new console starts with it.
    setScript({text(QStringLiteral("Brief: the files were counted, 3.")), text(QStringLiteral("Taking over."))});
    order(QStringLiteral("handoff Claude1 to claude"));
    ASSERT_TRUE(waitForRequest(QStringLiteral("Prepare a concise brief"))) << screen(one.id).toStdString();
    ASSERT_TRUE(waitForRequest(QStringLiteral("You've been handed a task from agent Claude 1. Their brief:\n\n"
                                              "Brief: the files were counted, 3.")));
    EXPECT_EQ(app->lifecycle().board().tiles.size(), 3u);
}

TEST_F(RealAgentTest, ALeadGetsItsTeamsReport)
{
    const Tile lead = claudeTile(QStringLiteral("Claude 1"));
    const Tile member = claudeTile(QStringLiteral("Claude 2"), QRectF(12720, 12060, 620, 400));
    Tile team = tile(QStringLiteral("orchestrator"));
    team.title = QStringLiteral("Team");
    team.frame = QRectF(12060, 12500, 320, 300);
    team.lead = lead.id;
    team.links = std::vector<QUuid>{member.id};
    saveNewestFirst({boardWith({lead, member, team})});
    startApp();
    ASSERT_TRUE(waitForPrompt(lead.id)) << screen(lead.id).toStdString();
    ASSERT_TRUE(waitForPrompt(member.id)) << screen(member.id).toStdString();

    // The lead orders its team through its tool; the teammate's turn and the lead's own run side
    // by side, so every text turn is the same.
    setScript({tool(QStringLiteral("mcp__vesk__team_order"), {{"text", "count the files"}}),
               text(QStringLiteral("Done.")), text(QStringLiteral("Done.")), text(QStringLiteral("Done."))});
    order(QStringLiteral("@Claude1 have your team count the files"));
    ASSERT_TRUE(waitForRequest(QStringLiteral("count the files"))) << screen(member.id).toStdString();
    ASSERT_TRUE(waitForRequest(QStringLiteral("The team has finished: Claude 2"))) << screen(lead.id).toStdString();
}

TEST_F(RealAgentTest, QuittingAndComingBackContinuesTheConversation)
{
    const Tile agent = claudeTile(QStringLiteral("Claude 1"));
    saveNewestFirst({boardWith({agent})});
    startApp();
    ASSERT_TRUE(waitForPrompt(agent.id)) << screen(agent.id).toStdString();
    setScript({text(QStringLiteral("Noted: blue."))});
    order(QStringLiteral("@Claude1 my colour is blue"));
    ASSERT_TRUE(waitFor([this] { return threadReplies().contains(QStringLiteral("Noted: blue.")); }, kAgentMs))
        << screen(agent.id).toStdString();
    const pid_t first = console(agent.id)->pid();

    quitApp();
    EXPECT_TRUE(waitFor([&] { return processGone(first); }, 8000));

    // Back again: the console asks, and "Continue" picks the conversation up.
    startApp();
    ConsoleItem* item = consoleItem(agent.id);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->resumeCard()) << "the console should ask before it continues";
    EXPECT_TRUE(app->orders().consoles().awaitingResume().contains(agent.id));
    clickOnCanvas(item->resumeCard(), QStringLiteral("Continue"));
    ASSERT_TRUE(waitForPrompt(agent.id)) << screen(agent.id).toStdString();
    EXPECT_FALSE(screen(agent.id).contains(QStringLiteral("already in use")));

    setScript({text(QStringLiteral("Your colour is blue."))});
    order(QStringLiteral("@Claude1 what is my colour?"));
    ASSERT_TRUE(waitForRequest(QStringLiteral("what is my colour?"))) << screen(agent.id).toStdString();
    const ModelRequest last = mainRequests().back();
    EXPECT_GE(last.messages, 3) << "the earlier turn travels with the question";
    ASSERT_TRUE(waitFor([this] { return threadReplies().contains(QStringLiteral("Your colour is blue.")); }, kAgentMs));
}

TEST_F(RealAgentTest, AnEndedConsoleStartsAgainFromItsExitBar)
{
    const Tile agent = claudeTile(QStringLiteral("Claude 1"));
    Tile custom;
    custom.kind = QStringLiteral("custom");
    custom.title = QStringLiteral("Once");
    custom.command = QStringLiteral("sh -c 'echo hello; exit 3'");
    custom.cwd = repo.path;
    custom.frame = QRectF(12720, 12060, 420, 300);
    saveNewestFirst({boardWith({agent, custom})});
    startApp();

    // A custom console that ended: "Restart" runs it again (the click used to end the application).
    ConsoleItem* once = consoleItem(custom.id);
    ASSERT_TRUE(once);
    ASSERT_TRUE(waitFor([&] { return once->exitBar() != nullptr; }, 10000)) << screen(custom.id).toStdString();
    EXPECT_TRUE(screen(custom.id).contains(QStringLiteral("hello")));
    clickOnCanvas(once->exitBar(), QStringLiteral("Restart"));
    EXPECT_EQ(console(custom.id)->restarts(), 1);
    ASSERT_TRUE(waitFor([&] { return once->exitBar() != nullptr; }, 10000));
    EXPECT_EQ(console(custom.id)->exit()->message(), QStringLiteral("Process exited (code 3)"));

    // claude after "/exit": its conversation is there to continue.
    ASSERT_TRUE(waitForPrompt(agent.id)) << screen(agent.id).toStdString();
    setScript({text(QStringLiteral("Hello."))});
    order(QStringLiteral("@Claude1 hello"));
    ASSERT_TRUE(waitFor([this] { return threadReplies().contains(QStringLiteral("Hello.")); }, kAgentMs));
    TerminalSession* session = console(agent.id)->terminal();
    session->send("/exit");
    QTest::qWait(500);
    session->send("\r");
    ConsoleItem* item = consoleItem(agent.id);
    ASSERT_TRUE(waitFor([&] { return item->exitBar() != nullptr; }, kAgentMs)) << screen(agent.id).toStdString();
    clickOnCanvas(item->exitBar(), QStringLiteral("Continue conversation"));
    ASSERT_TRUE(waitForPrompt(agent.id)) << screen(agent.id).toStdString();
    EXPECT_FALSE(console(agent.id)->exit());
    EXPECT_TRUE(console(agent.id)->command(true).contains(QStringLiteral("--resume ")
                                                          + agent.sessionID->toString(QUuid::WithoutBraces).toUpper()));
    setScript({text(QStringLiteral("Still here."))});
    order(QStringLiteral("@Claude1 are you there?"));
    ASSERT_TRUE(waitForRequest(QStringLiteral("are you there?")));
    EXPECT_GE(mainRequests().back().messages, 3);
}

TEST_F(RealAgentTest, ASessionTheAgentRefusesOffersANewOne)
{
    // The console asks to continue a conversation whose transcript is gone by the time the user
    // answers (the agent clears old transcripts away): the agent knows no such conversation.
    const Tile agent = claudeTile(QStringLiteral("Claude 1"));
    const QString folder = Paths::homeDir() + QStringLiteral("/.claude/projects/-old");
    QDir().mkpath(folder);
    const std::string transcript = QString(folder + QLatin1Char('/')
                                           + agent.sessionID->toString(QUuid::WithoutBraces).toUpper()
                                           + QStringLiteral(".jsonl"))
                                       .toStdString();
    writeFile(transcript, "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"hi\"}}\n");
    saveNewestFirst({boardWith({agent})});
    startApp();
    ConsoleItem* item = consoleItem(agent.id);
    ASSERT_TRUE(item && item->resumeCard());
    std::filesystem::remove(transcript);
    clickOnCanvas(item->resumeCard(), QStringLiteral("Continue"));

    ASSERT_TRUE(waitFor([&] { return item->exitBar() != nullptr; }, kAgentMs)) << screen(agent.id).toStdString();
    const Console::Exit exit = *console(agent.id)->exit();
    EXPECT_TRUE(exit.refusal) << exit.message().toStdString();
    QStringList buttons;
    for (QAbstractButton* b : item->exitBar()->findChildren<QAbstractButton*>())
        buttons << b->text();
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Start over")});

    clickOnCanvas(item->exitBar(), QStringLiteral("Start over"));
    ASSERT_TRUE(waitForPrompt(agent.id)) << screen(agent.id).toStdString();
    const Tile* now = app->lifecycle().board().tile(agent.id);
    ASSERT_TRUE(now && now->sessionID);
    EXPECT_NE(*now->sessionID, *agent.sessionID) << "a new conversation has a new id on the board";
}

TEST_F(RealAgentTest, LeavingABoardStopsItsAgents)
{
    const Tile agent = claudeTile(QStringLiteral("Claude 1"));
    saveNewestFirst({boardWith({agent})});
    const pid_t pid = startAndWaitForAgent(agent.id);
    ASSERT_GT(pid, 0);

    // A new workspace of the repository, as the tabs' "+" opens it: the question, then "Leave".
    Asked asked;
    const QUuid left = app->lifecycle().board().id;
    EXPECT_FALSE(app->lifecycle().newWorkspace()) << "the question is answered after the call";
    ASSERT_TRUE(answerAlertWithFirstButton(asked));
    ASSERT_TRUE(waitFor([&] { return app->lifecycle().board().id != left; }));
    EXPECT_EQ(asked.informative, QStringLiteral("1 process(es) will be stopped. Claude conversations can be resumed when you "
                                    "come back."));
    EXPECT_FALSE(console(agent.id));
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }, 8000)) << "the agent of the board left still runs";
}

// "Stop session" asks with the window's alert, which the application hands to the orders side;
// "Stop" ends the console's process group and leaves its tile.
TEST_F(RealAgentTest, StoppingASessionAsksTheUserAndEndsTheAgent)
{
    const Tile agent = claudeTile(QStringLiteral("Claude 1"));
    saveNewestFirst({boardWith({agent})});
    const pid_t pid = startAndWaitForAgent(agent.id);
    ASSERT_GT(pid, 0);

    Asked asked;
    app->orders().delivery().stopSession(agent.id);
    ASSERT_TRUE(answerAlertWithFirstButton(asked));
    EXPECT_EQ(asked.message, QStringLiteral("Stop the Claude 1 session?"));
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }, 8000)) << "the agent still runs";
    // The whole process group of the console goes: the login shell, the agent and its children.
    EXPECT_TRUE(waitFor([&] { return ::kill(-pid, 0) != 0; }, 8000)) << "a process of the console's group still runs";
    EXPECT_TRUE(console(agent.id)) << "the tile keeps its console";
    EXPECT_TRUE(app->lifecycle().board().tile(agent.id));
}

} // namespace
} // namespace vesk::test
