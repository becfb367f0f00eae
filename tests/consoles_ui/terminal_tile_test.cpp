#include "consoles/ui/terminal_tile.h"
#include "consoles/ui/hook_toggle.h"

#include "board/board_document.h"
#include "consoles/claude_sessions.h"
#include "consoles/hook_installer.h"
#include "consoles/reaper.h"
#include "consoles/status_server.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "consoles/console_registry.h"
#include "support/orders_set.h"
#include "tools/agent_tools.h"
#include "support/agent_home.h"
#include "support/board_owners.h"
#include "support/test_env.h"
#include "support/wait.h"

#include "support/scripted_prompts.h"
#include "common/event_bus.h"
#include "common/settings.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

const QString kFake = test::kFakeClaude;

// The tool flags a claude console gets when vesk-mcp is beside the program (the test build
// puts it there), as the command line and as the arguments the fake CLI records.
QString toolFlags()
{
    return AgentTools::helper() ? QStringLiteral(" --mcp-config \"$VESK_MCP_CONFIG\" --allowedTools mcp__vesk") : QString();
}
std::string toolArgs(const QUuid& tile)
{
    if (!AgentTools::helper())
        return {};
    return "--mcp-config\n" + AgentTools::config(tile)->toStdString() + "\n--allowedTools\nmcp__vesk\n";
}

QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Consoles of the fake agent in a home of their own; canvas commands are recorded.
class Consoles : public ::testing::Test, protected test::AgentHome {
protected:
    void SetUp() override
    {
        enter();
        owners.consoles.setConsoleStatus(&orders->consoles());
        owners.orchestration.commands().install(this, [this](const Canvas::Command& c) {
            commands.push_back(c);
            return true;
        });
    }
    void TearDown() override { leave(owners.consoles); }

    Tile claude(const QString& command = kFake) { return claudeTile(command); }

    static QStringList buttons(const QWidget& w)
    {
        QStringList out;
        for (const QPushButton* b : w.findChildren<QPushButton*>())
            if (!b->isHidden())
                out << b->text();
        return out;
    }
    static QString exitMessage(const QWidget& w)
    {
        const auto* label = w.findChild<QLabel*>("exitMessage");
        return label ? label->text() : QString();
    }
    static void click(const QWidget& w, const QString& text)
    {
        for (QPushButton* b : w.findChildren<QPushButton*>())
            if (b->text() == text && !b->isHidden())
                return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    std::vector<Canvas::Command> commands;
    // The open board, for the tests whose console's title and session are read from it.
    BoardDocument board;
    test::BoardOwners owners;
    // The orders owners over the registry's consoles, as the application has them.
    test::OrdersSet orders{&owners.consoles.terminals(), Clock::system(), &owners.orchestration};
};

} // namespace

// A console started with the agent reports its live state through the real hook script, the
// socket, the status server and the orders registry, and its reply is read from the transcript.
TEST_F(Consoles, LiveStatusAndReplyEndToEnd)
{
    Tile tile = claude();
    tile.initialPrompt = "hello world";
    board.edit([&](BoardDocument::Edit& e) { e.insert(tile); });
    owners.orchestration.openBoard().setDocument(&board);
    std::vector<AgentStatus> states;
    auto connection = QObject::connect(&orders->consoles(), &ConsoleStatus::hookStatusChanged, [&] {
        if (!orders->consoles().hookStatus().contains(tile.id))
            return;
        const AgentStatus s = orders->consoles().hookStatus().value(tile.id);
        if (states.empty() || states.back() != s)
            states.push_back(s);
    });

    QWidget window;
    auto* console = new TerminalTile(owners.consoles, tile, {}, &window);
    window.resize(640, 420);
    console->resize(640, 420);
    window.show();
    ASSERT_TRUE(console->resume().has_value()); // no transcript yet: starts at once
    EXPECT_EQ(console->command(false),
              kFake + toolFlags() + " --session-id " + upper(*tile.sessionID) + " \"$VESK_PROMPT\"");
    ASSERT_TRUE(owners.consoles.terminals().terminal(tile.id));
    EXPECT_EQ(orders->consoles().titles().value(tile.id), "Claude 1");
    EXPECT_EQ(orders->consoles().sessions().value(tile.id), *tile.sessionID);

    ASSERT_TRUE(test::waitFor([&] { return ClaudeSessions::replies(tile.sessionID).size() == 1; }, 20000));
    ASSERT_TRUE(test::waitFor([&] { return !states.empty() && states.back() == AgentStatus::ready; }, 10000));
    EXPECT_EQ(ClaudeSessions::lastReply(tile.sessionID), "Done: hello world");
    // SessionStart (ready), then the turn: working ... ready.
    auto working = std::find(states.begin(), states.end(), AgentStatus(AgentStatus::working));
    ASSERT_NE(working, states.end());
    EXPECT_NE(std::find(working, states.end(), AgentStatus(AgentStatus::ready)), states.end());

    // The prompt was handed over once: the board is asked to forget it.
    ASSERT_TRUE(test::waitFor([&] { return !commands.empty(); }));
    Tile edited = tile;
    commands[0].edit(edited);
    EXPECT_FALSE(edited.initialPrompt);

    // An order typed into the terminal gets the next reply.
    auto next = ClaudeSessions::nextReply(tile.sessionID, 1, 60);
    owners.consoles.terminals().terminal(tile.id)->send("second order\r");
    ASSERT_TRUE(test::waitFor([&] { return next.isFinished(); }, 20000));
    EXPECT_EQ(next.result(), "Done: second order");

    owners.consoles.terminals().terminal(tile.id)->send("/exit\r");
    ASSERT_TRUE(test::waitFor([&] { return console->exit().has_value(); }, 10000));
    EXPECT_EQ(exitMessage(*console), "Process exited (code 0)");
    EXPECT_FALSE(owners.consoles.terminals().running(tile.id));
    // A transcript exists now: the bar offers to continue.
    EXPECT_EQ(buttons(*console), QStringList({"Continue conversation", "Start over"}));
    QObject::disconnect(connection);
}

TEST_F(Consoles, ResumeCardContinuesOrStartsOver)
{
    const std::string argsFile = work.file("args");
    Tile tile = claude(recordingAgent(argsFile));
    recordConversation(tile);
    std::optional<QUuid> fresh;

    QWidget window;
    auto* console = new TerminalTile(owners.consoles, tile, [&](QUuid id) { fresh = id; }, &window);
    window.show();
    EXPECT_FALSE(console->resume().has_value());
    EXPECT_TRUE(orders->consoles().awaitingResume().contains(tile.id));
    EXPECT_EQ(buttons(*console), QStringList({"Start over", "Continue"}));
    EXPECT_FALSE(owners.consoles.terminals().running(tile.id));

    click(*console, "Continue");
    EXPECT_FALSE(orders->consoles().awaitingResume().contains(tile.id));
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(argsFile) && fs::file_size(argsFile) > 0; }));
    EXPECT_EQ(test::readFile(argsFile), toolArgs(tile.id) + "--resume\n" + upper(*tile.sessionID).toStdString() + "\n");

    // Start over from the exit bar: a new session, announced to the board.
    owners.consoles.terminals().terminal(tile.id)->send("/exit\r");
    ASSERT_TRUE(test::waitFor([&] { return console->exit().has_value(); }));
    fs::remove(argsFile);
    click(*console, "Start over");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(*fresh, *tile.sessionID);
    EXPECT_EQ(console->session(), fresh);
    ASSERT_TRUE(test::waitFor([&] { return fs::exists(argsFile) && fs::file_size(argsFile) > 0; }));
    EXPECT_EQ(test::readFile(argsFile), toolArgs(tile.id) + "--session-id\n" + upper(*fresh).toStdString() + "\n");
}

// "Resume all" starts only the consoles still asking; a restart resumes a conversation that has
// a transcript and starts any other console afresh with its session id, including one the board
// reported later.
TEST_F(Consoles, ResumeAllAndRestartNotifications)
{
    const std::string argsA = work.file("args-a");
    const std::string argsB = work.file("args-b");
    const Tile a = claude(recordingAgent(argsA));
    const Tile b = claude(recordingAgent(argsB));
    recordConversation(a);
    auto argsOf = [](const std::string& file) {
        return test::waitFor([&] { return fs::exists(file) && fs::file_size(file) > 0; }) ? test::readFile(file)
                                                                                           : std::string();
    };

    QWidget window;
    auto* asking = new TerminalTile(owners.consoles, a, {}, &window);
    auto* running = new TerminalTile(owners.consoles, b, {}, &window);
    window.show();
    ASSERT_FALSE(asking->resume().has_value());
    ASSERT_EQ(running->resume(), false);
    EXPECT_EQ(argsOf(argsB), toolArgs(b.id) + "--session-id\n" + upper(*b.sessionID).toStdString() + "\n");
    const QPointer<TerminalSession> runningTerminal = owners.consoles.terminals().terminal(b.id);
    ASSERT_TRUE(runningTerminal);

    owners.consoles.resumeAll();
    EXPECT_EQ(asking->resume(), true);
    EXPECT_EQ(asking->restarts(), 1);
    EXPECT_FALSE(orders->consoles().awaitingResume().contains(a.id));
    EXPECT_EQ(argsOf(argsA), toolArgs(a.id) + "--resume\n" + upper(*a.sessionID).toStdString() + "\n");
    EXPECT_EQ(running->restarts(), 0);
    EXPECT_EQ(owners.consoles.terminals().terminal(b.id), runningTerminal.data());

    // The board writes a session id a hook reported; clearing it on the board is ignored.
    Tile reported = b;
    reported.sessionID = QUuid::createUuid();
    running->setTile(reported);
    EXPECT_EQ(running->session(), reported.sessionID);
    Tile cleared = reported;
    cleared.sessionID.reset();
    running->setTile(cleared);
    EXPECT_EQ(running->session(), reported.sessionID);

    fs::remove(argsA);
    fs::remove(argsB);
    owners.consoles.restart(a.id);
    owners.consoles.restart(b.id);
    EXPECT_EQ(argsOf(argsA), toolArgs(a.id) + "--resume\n" + upper(*a.sessionID).toStdString() + "\n");
    EXPECT_EQ(argsOf(argsB), toolArgs(b.id) + "--session-id\n" + upper(*reported.sessionID).toStdString() + "\n");
    EXPECT_EQ(asking->restarts(), 2);
    EXPECT_EQ(running->restarts(), 1);
}

TEST_F(Consoles, ExitBarAndRestart)
{
    struct Case {
        QString command;
        QString message;
    };
    for (const Case& c : {Case{"sh -c 'exit 3'", "Process exited (code 3)"},
                          Case{"sh -c 'kill -KILL $$'", "Process exited (signal)"}}) {
        Tile tile;
        tile.kind = "custom";
        tile.title = "Custom 1";
        tile.command = c.command;
        tile.cwd = QString::fromStdString(work.path());
        QWidget window;
        auto* console = new TerminalTile(owners.consoles, tile, {}, &window);
        window.show();
        ASSERT_TRUE(test::waitFor([&] { return console->exit().has_value(); }));
        EXPECT_EQ(exitMessage(*console), c.message);
        EXPECT_EQ(buttons(*console), QStringList{"Restart"});
        click(*console, "Restart");
        EXPECT_FALSE(console->exit().has_value());
        EXPECT_EQ(console->restarts(), 1);
        ASSERT_TRUE(test::waitFor([&] { return console->exit().has_value(); }));
        EXPECT_EQ(exitMessage(*console), c.message);
    }
}

// The tile's view goes (a zoom swap, a rebuild) and comes back: the program runs on, its output
// keeps arriving, and the new view shows the same terminal.
TEST_F(Consoles, ConsoleOutlivesItsView)
{
    Tile tile;
    tile.kind = "custom";
    tile.title = "Echo";
    tile.command = "sh -c 'echo up; while read line; do echo got:$line; done'";
    tile.cwd = QString::fromStdString(work.path());
    auto shows = [](const TerminalTile* view, const QString& text) {
        return view->terminal()->session()
            && view->terminal()->session()->visibleLines().join('\n').contains(text);
    };

    auto window = std::make_unique<QWidget>();
    auto* first = new TerminalTile(owners.consoles, tile, {}, window.get());
    window->resize(400, 300);
    first->resize(400, 300);
    window->show();
    ASSERT_TRUE(test::waitFor([&] { return shows(first, "up"); }));
    const QPointer<TerminalSession> terminal = first->terminal()->session();
    const pid_t pid = terminal->pid();
    window.reset();

    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->isRunning());
    EXPECT_EQ(owners.consoles.terminals().terminal(tile.id), terminal.data());
    terminal->send("unseen\r");
    ASSERT_TRUE(test::waitFor([&] { return terminal->visibleLines().join('\n').contains("got:unseen"); }));

    QWidget again;
    auto* second = new TerminalTile(owners.consoles, tile, {}, &again);
    again.resize(500, 300);
    second->resize(500, 300);
    again.show();
    EXPECT_EQ(second->terminal()->session(), terminal.data());
    EXPECT_EQ(second->restarts(), 0);
    EXPECT_EQ(terminal->pid(), pid);
    EXPECT_TRUE(shows(second, "got:unseen"));
    terminal->send("seen\r");
    EXPECT_TRUE(test::waitFor([&] { return shows(second, "got:seen"); }));
    // The visible view sized the terminal.
    EXPECT_EQ(terminal->columns(), int(second->terminal()->width() / second->terminal()->cellSize().width()));
}

// Closing the tile stops its program (killed when it ignores the request), with no exit report;
// a restart notification starts a new child in place of the old one.
TEST_F(Consoles, CloseAndRestartNotification)
{
    Tile tile;
    tile.kind = "custom";
    tile.title = "Stubborn";
    tile.command = "sh -c \"trap '' TERM HUP; echo armed; while :; do sleep 1; done\"";
    tile.cwd = QString::fromStdString(work.path());
    auto window = std::make_unique<QWidget>();
    auto* console = new TerminalTile(owners.consoles, tile, {}, window.get());
    // Sized, so the terminal is wide enough to show the program's line.
    window->resize(500, 300);
    console->resize(500, 300);
    window->show();
    QPointer<TerminalSession> first = owners.consoles.terminals().terminal(tile.id);
    ASSERT_TRUE(first);
    const pid_t firstPid = first->pid();
    ASSERT_TRUE(test::waitFor([&] { return first->visibleLines().join('\n').contains("armed"); }, 30000))
        << "the first program never set its trap: " << first->visibleLines().join(QLatin1Char('|')).toStdString();

    owners.consoles.restart(tile.id);
    QPointer<TerminalSession> second = owners.consoles.terminals().terminal(tile.id);
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_EQ(console->terminal()->session(), second.data());
    EXPECT_EQ(console->restarts(), 1);
    EXPECT_FALSE(console->exit().has_value());

    const pid_t secondPid = second->pid();
    ASSERT_TRUE(test::waitFor([&] { return second->visibleLines().join('\n').contains("armed"); }, 30000))
        << "the second program never set its trap: " << second->visibleLines().join(QLatin1Char('|')).toStdString();
    owners.consoles.close(tile.id); // the tile leaves the board
    EXPECT_FALSE(owners.consoles.terminals().running(tile.id));
    for (pid_t pid : {firstPid, secondPid})
        EXPECT_TRUE(test::waitFor([&] { return ::kill(-pid, 0) != 0 && errno == ESRCH; }, 9000));
    EXPECT_FALSE(console->exit().has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(console->console(), nullptr); // forgotten
    window.reset();
}

TEST(HookToggle, TurningOffForgetsHookStatesWithoutAsking)
{
    const QUuid tile = QUuid::createUuid();
    test::OrdersSet set;
    set->consoles().editHookStatus([&](ConsoleStatus::Statuses& s) { s.insert(tile, AgentStatus::working); });
    test::ScriptedPrompts prompts;
    QObject context;
    HookInstaller::toggle(set.orders.consoles(), false, prompts, &context, {});
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(set->consoles().hookStatus().isEmpty());
}

// Turning on where the hooks cannot go (a user's own run whose claude folder is taken by a file):
// live status is stored as off again, so no switch shows it on, and the user is told why.
TEST(HookToggle, TurningOnThatCannotInstallSaysSoAndStaysOff)
{
    test::TempDir home;
    test::writeFile(home.file(".claude"), "not a folder");
    (void)StatusServer::dir(); // the test executable's agent folder, worked out first
    const QByteArray veskHome = qgetenv("VESK_HOME"), oldHome = qgetenv("HOME");
    qunsetenv("VESK_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    Settings::shared().setValue(QStringLiteral("liveStatus"), true);
    test::OrdersSet set;
    test::ScriptedPrompts prompts;
    QObject context;
    const bool done = HookInstaller::toggle(set.orders.consoles(), true, prompts, &context, {});
    qputenv("VESK_HOME", veskHome);
    qputenv("HOME", oldHome);
    ::unlink(QFile::encodeName(HookInstaller::script()).constData());
    EXPECT_FALSE(done);
    EXPECT_FALSE(Settings::shared().boolValue(QStringLiteral("liveStatus")));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Live status could not be turned on");
    EXPECT_TRUE(prompts.asked[0].informative.contains(QString::fromStdString(home.file(".claude/settings.json"))));
}

// Turning live status off shows at once what each console's screen says: a quiet console whose
// last hook reported an error, or a question, does not keep showing it.
TEST(HookToggle, TurningOffShowsEachConsoleAsItsScreenSays)
{
    for (const AgentStatus reported : {AgentStatus::error, AgentStatus::needsYou}) {
        SCOPED_TRACE(reported.rawValue().toStdString());
        test::OrdersSet set;
        TerminalSession console;
        ASSERT_TRUE(console.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo quiet; read line")},
                                  {QStringLiteral("TERM=xterm-256color")}));
        const QUuid tile = QUuid::createUuid();
        set.table.insert(tile, &console);
        ASSERT_TRUE(test::waitFor([&] { return console.visibleLines().join('\n').contains("quiet"); }, 30000));
        EventBus::shared().post<Events::AgentStatusChanged>({tile, reported, {}, std::nullopt});
        ASSERT_TRUE(test::waitFor([&] { return set->consoles().status().value(tile, AgentStatus::idle) == reported; }));

        test::ScriptedPrompts prompts;
        QObject context;
        HookInstaller::toggle(set.orders.consoles(), false, prompts, &context, {});
        EXPECT_TRUE(prompts.asked.empty());
        EXPECT_TRUE(set->consoles().hookStatus().isEmpty());
        ASSERT_TRUE(set->consoles().status().contains(tile));
        EXPECT_NE(set->consoles().status().value(tile), reported);
        set.table.remove(tile);
    }
}

// Turning on with a claude console running (a session and a live terminal) asks whether to
// restart it; "Restart" sends the restart to that console only, "Later" to none.
TEST(HookToggle, TurningOnOffersARestartOfRunningAgents)
{
    test::OrdersSet set;
    BoardDocument board;
    set->consoles().follow(&board);
    TerminalSession live;
    Tile withSession[2];
    for (Tile& t : withSession)
        t.sessionID = QUuid::createUuid();
    board.edit([&](BoardDocument::Edit& e) {
        for (const Tile& t : withSession)
            e.insert(t);
    });
    const QUuid running = withSession[0].id;
    const QUuid withoutTerminal = withSession[1].id;
    set.table.insert(running, &live);
    const qsizetype count = HookInstaller::runningAgents(set.orders.consoles()).size();
    ASSERT_TRUE(HookInstaller::runningAgents(set.orders.consoles()).contains(running));
    ASSERT_FALSE(HookInstaller::runningAgents(set.orders.consoles()).contains(withoutTerminal));

    std::vector<QUuid> restarted;
    QObject context;
    for (const QString& answer : {QStringLiteral("Later"), QStringLiteral("Restart")}) {
        SCOPED_TRACE(answer.toStdString());
        restarted.clear();
        test::ScriptedPrompts prompts;
        prompts.answer(answer == u"Restart" ? 0 : 1);
        HookInstaller::toggle(set.orders.consoles(), true, prompts, &context,
                              [&](const QUuid& tile) { restarted.push_back(tile); });
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(restarted.empty()) << "nothing before the answer";
        ASSERT_TRUE(test::waitFor([&] { return prompts.answered == 1; }));
        EXPECT_EQ(prompts.asked[0].message, "Live status enabled");
        EXPECT_EQ(prompts.asked[0].informative, QStringLiteral("Running agents (%1) will see the hooks after a restart. "
                                                               "Conversations will continue.")
                                                    .arg(count));
        EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Restart", "Later"}));
        if (answer == u"Later") {
            EXPECT_TRUE(restarted.empty());
        } else {
            EXPECT_EQ(qsizetype(restarted.size()), count);
            EXPECT_NE(std::find(restarted.begin(), restarted.end(), running), restarted.end());
            EXPECT_EQ(std::find(restarted.begin(), restarted.end(), withoutTerminal), restarted.end());
        }
    }
}
