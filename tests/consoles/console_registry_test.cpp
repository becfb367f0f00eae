// Consoles in the registry without any display: they outlive their views, and only closing the
// tile or quitting ends them, with their whole process group, even when they ignore SIGTERM.
#include "consoles/console_registry.h"

#include "board/board_document.h"
#include "consoles/console_status.h"
#include "consoles/reaper.h"
#include "consoles/terminals.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/board_owners.h"
#include "support/orders_set.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// A program that answers each line it reads, and one that also ignores every request to stop
// and leaves a process of its own group behind.
const QString kEcho = QStringLiteral("sh -c 'echo up; while read line; do echo got:$line; done'");
const QString kStubborn
    = QStringLiteral("sh -c \"trap '' TERM HUP; sleep 300 & echo up; while :; do sleep 1; done\"");

Tile custom(const QString& command, const test::TempDir& cwd)
{
    Tile t;
    t.id = QUuid::createUuid();
    t.kind = "custom";
    t.title = "Custom";
    t.command = command;
    t.cwd = QString::fromStdString(cwd.path());
    return t;
}

bool shows(const Console* console, const QString& text)
{
    return console->terminal() && console->terminal()->visibleLines().join('\n').contains(text);
}

// A login shell can take seconds to start on a busy machine.
constexpr int kStartMs = 30000;

// No process, not even a zombie, is left in the group.
bool groupGone(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

// Process descriptors this process holds open.
int openPidfds()
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec).string() == "anon_inode:[pidfd]")
            ++n;
    }
    return n;
}

class ConsoleRegistryTest : public ::testing::Test {
protected:
    // Its consoles end with it.
    test::BoardOwners owners;
    ConsoleRegistry& registry = owners.consoles;
    test::TempDir work;
};

} // namespace

// Views come and go (a zoom swap, a rebuild, a studio): the program keeps running and its output
// keeps arriving; opening the tile again finds the same console.
TEST_F(ConsoleRegistryTest, ConsoleOutlivesItsViews)
{
    const Tile tile = custom(kEcho, work);
    Console* console = registry.open(tile);
    ASSERT_TRUE(test::waitFor([&] { return shows(console, "up"); }, kStartMs));
    const pid_t pid = console->pid();
    ASSERT_GT(pid, 0);

    for (int round = 0; round < 3; ++round) {
        auto view = std::make_unique<QObject>();
        Console* again = registry.open(tile);
        ASSERT_EQ(again, console);
        again->attach(view.get());
        again->setShown(view.get(), true);
        again->detach(view.get());
        view.reset();
    }
    EXPECT_EQ(console->pid(), pid);
    EXPECT_EQ(console->restarts(), 0);
    EXPECT_FALSE(console->exit());
    EXPECT_EQ(registry.terminals().terminal(tile.id), console->terminal());
    console->terminal()->send("ping\r");
    EXPECT_TRUE(test::waitFor([&] { return shows(console, "got:ping"); }));
    EXPECT_EQ(::kill(pid, 0), 0);
}

// Closing the tile stops the program and everything of its group, without an exit report: at
// once for a program that stops when asked, after the grace period for one that does not.
TEST_F(ConsoleRegistryTest, ClosingTheTileEndsTheProcessGroup)
{
    for (const QString& command : {kEcho, kStubborn}) {
        SCOPED_TRACE(command.toStdString());
        const Tile tile = custom(command, work);
        QPointer<Console> console = registry.open(tile);
        ASSERT_TRUE(test::waitFor([&] { return shows(console, "up"); }, kStartMs));
        const pid_t pid = console->pid();
        bool reported = false;
        QObject::connect(console, &Console::changed, [&] { reported = true; });
        test::waitFor([] { return false; }, 300); // the trap is set

        registry.close(tile.id);
        EXPECT_EQ(registry.console(tile.id), nullptr);
        EXPECT_FALSE(registry.tiles().contains(tile.id));
        EXPECT_FALSE(registry.terminals().running(tile.id));
        EXPECT_TRUE(test::waitFor([&] { return groupGone(pid); }, TerminalSession::KillGraceMs + 5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(console); // forgotten
        EXPECT_FALSE(reported);
    }
}

// A custom command runs as the user wrote it, every command of the line, and the console ends
// with the line's own status.
TEST_F(ConsoleRegistryTest, CustomLineRunsWholeAndEndsWithIt)
{
    const struct {
        QString line;
        QStringList shown;
        int code;
    } cases[] = {
        {"echo one; echo two; exit 3", {"one", "two"}, 3},
        {"true && echo after-and", {"after-and"}, 0},
        {"false || echo after-or; false", {"after-or"}, 1},
        {"cd .. && echo \"in:$(pwd)\"", {"in:" + QDir::cleanPath(QString::fromStdString(work.path()) + "/..")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Console* console = registry.open(custom(c.line, work));
        ASSERT_TRUE(test::waitFor([&] { return console->exit().has_value(); }, kStartMs));
        EXPECT_EQ(console->exit()->code, c.code);
        for (const QString& text : c.shown)
            EXPECT_TRUE(shows(console, text)) << console->terminal()->visibleLines().join('|').toStdString();
        registry.close(console->id());
    }
}

// A shell tile saved without a command runs the user's shell and stays, as one made in the window
// does: it answers what is typed into it.
TEST_F(ConsoleRegistryTest, AShellTileWithoutACommandRunsTheUsersShell)
{
    Tile tile = custom(QString(), work);
    tile.kind = "shell";
    tile.title = "Shell";
    Console* console = registry.open(tile);
    ASSERT_TRUE(test::waitFor([&] { return console->terminal() != nullptr; }, kStartMs));
    console->terminal()->send("echo answer-$((6*7))\r");
    EXPECT_TRUE(test::waitFor([&] { return shows(console, "answer-42") || console->exit(); }, kStartMs));
    EXPECT_TRUE(shows(console, "answer-42")) << (console->exit() ? console->exit()->message().toStdString() : "no exit");
    EXPECT_FALSE(console->exit());
}

// The command lines of the living processes of the session `leader` started.
QStringList sessionCommands(pid_t leader)
{
    QStringList out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = test::readFile(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        // After the name: state, ppid, pgrp, session.
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0;
        fields >> state >> ppid >> pgrp >> session;
        if (session == leader && state != "Z")
            out << QString::fromStdString(test::readFile(entry.path().string() + "/cmdline")).replace(QChar(0), ' ');
    }
    return out;
}

// Closing a custom console whose line is still running ends every command the line started.
TEST_F(ConsoleRegistryTest, ClosingACustomLineEndsAllItStarted)
{
    const Tile tile = custom(QStringLiteral("echo up; sleep 4244; echo never"), work);
    Console* console = registry.open(tile);
    ASSERT_TRUE(test::waitFor([&] { return shows(console, "up"); }, kStartMs));
    const pid_t pid = console->pid();
    // The line goes on after its first command.
    ASSERT_TRUE(test::waitFor([&] { return sessionCommands(pid).join('|').contains("sleep 4244"); }, kStartMs));
    EXPECT_FALSE(console->exit().has_value());
    registry.close(tile.id);
    EXPECT_TRUE(test::waitFor([&] { return sessionCommands(pid).isEmpty(); }, TerminalSession::KillGraceMs + 5000));
}

// The owner of a registry lets it go (the application ends without its event loop quitting):
// the registry's consoles end with it, whole process groups, and another registry's run on.
TEST_F(ConsoleRegistryTest, ConsolesEndWithTheirRegistry)
{
    auto own = std::make_unique<ConsoleRegistry>(owners.orchestration);
    Console* mine = own->open(custom(kEcho, work));
    Console* other = registry.open(custom(kEcho, work));
    ASSERT_TRUE(test::waitFor([&] { return shows(mine, "up") && shows(other, "up"); }, kStartMs));
    const pid_t pid = mine->pid();

    own.reset();
    EXPECT_TRUE(test::waitFor([&] { return groupGone(pid); }, TerminalSession::KillGraceMs + 5000));
    EXPECT_TRUE(registry.terminals().running(other->id()));
    EXPECT_FALSE(groupGone(other->pid()));
}

// Quitting waits for the consoles' groups: one that ignores SIGTERM is killed once the grace is
// over, and nothing of the follow-up (timers, process descriptors) is left.
TEST_F(ConsoleRegistryTest, QuittingKillsAStubbornConsoleAfterTheGrace)
{
    test::waitFor([] { return false; }, 200); // the watchers of earlier tests let go
    const int pidfdsBefore = openPidfds();
    Console* stubborn = registry.open(custom(kStubborn, work));
    Console* polite = registry.open(custom(kEcho, work));
    ASSERT_TRUE(test::waitFor([&] { return shows(stubborn, "up") && shows(polite, "up"); }, kStartMs));
    const pid_t stubbornPid = stubborn->pid();
    const pid_t politePid = polite->pid();
    test::waitFor([] { return false; }, 300);

    registry.shutdown();
    EXPECT_TRUE(registry.tiles().isEmpty());
    EXPECT_EQ(TerminalSession::orphanCount(), 0);
    // The leaders were collected and their groups killed before shutdown() returned; processes
    // of a group that outlived their leader are collected by the system.
    EXPECT_TRUE(test::waitFor([&] { return groupGone(stubbornPid) && groupGone(politePid); }, 20000));
    EXPECT_TRUE(test::waitFor([&] { return !Reaper::isWatched(stubbornPid) && !Reaper::isWatched(politePid); }));
    test::waitFor([] { return false; }, 50); // the watchers' last clean-up
    EXPECT_EQ(openPidfds(), pidfdsBefore);
}

// A console waiting for the resume answer is listed while one of its views is on screen, and no
// longer once it was answered or closed.
TEST_F(ConsoleRegistryTest, AwaitingResumeFollowsTheShownViews)
{
    test::TempDir config;
    setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
    Tile tile = custom(kEcho, work);
    tile.kind = "claude";
    tile.sessionID = QUuid::createUuid();
    fs::create_directories(config.file("projects/p"));
    test::writeFile(config.file("projects/p/" + tile.sessionID->toString(QUuid::WithoutBraces).toStdString() + ".jsonl"),
                    "{}\n");
    // The consoles list the resume questions they wait on with the status they are handed.
    test::OrdersSet set(&registry.terminals());
    registry.setConsoleStatus(&set->consoles());
    auto awaiting = [&] { return set->consoles().awaitingResume().contains(tile.id); };

    Console* console = registry.open(tile);
    EXPECT_FALSE(console->resume().has_value());
    EXPECT_EQ(console->terminal(), nullptr);
    EXPECT_FALSE(awaiting()); // no view shows it yet
    QObject tileView, studio;
    console->setShown(&tileView, true);
    console->setShown(&studio, true);
    EXPECT_TRUE(awaiting());
    console->setShown(&tileView, false);
    EXPECT_TRUE(awaiting());
    console->detach(&studio);
    EXPECT_FALSE(awaiting());

    console->setShown(&tileView, true);
    EXPECT_TRUE(awaiting());
    console->start(true, false);
    EXPECT_FALSE(awaiting());
    EXPECT_GT(console->pid(), 0);

    Tile other = custom(kEcho, work);
    other.kind = "claude";
    other.sessionID = tile.sessionID;
    Console* asking = registry.open(other);
    asking->setShown(&studio, true);
    ASSERT_TRUE(set->consoles().awaitingResume().contains(other.id));
    registry.close(other.id);
    EXPECT_FALSE(set->consoles().awaitingResume().contains(other.id));
    unsetenv("CLAUDE_CONFIG_DIR");
}

// The registry follows the open board: removing the tile from the board ends its console, and a
// session id the board learns (from a hook) reaches the running console.
TEST_F(ConsoleRegistryTest, FollowsTheOpenBoard)
{
    Tile tile = custom(kEcho, work);
    Board board;
    board.tiles.push_back(tile);
    BoardDocument document(board);
    owners.orchestration.openBoard().setDocument(&document);

    Console* console = registry.open(tile);
    ASSERT_TRUE(test::waitFor([&] { return shows(console, "up"); }, kStartMs));
    const pid_t pid = console->pid();

    const QUuid session = QUuid::createUuid();
    EXPECT_TRUE(owners.orchestration.commands().send(
        Canvas::Command::update(tile.id, [&](Tile& t) { t.sessionID = session; })));
    EXPECT_EQ(console->session(), session);

    document.edit([&](BoardDocument::Edit& e) { e.remove(tile.id); });
    EXPECT_EQ(registry.console(tile.id), nullptr);
    EXPECT_TRUE(test::waitFor([&] { return groupGone(pid); }, TerminalSession::KillGraceMs + 5000));
}

// A board opening with many consoles queues their starts: open() starts nothing, the event loop
// starts them afterwards, each as open() would have (its folder, its environment); a console
// closed before its turn never starts, and one wanted at once starts then.
TEST_F(ConsoleRegistryTest, QueuedConsolesStartFromTheEventLoop)
{
    const QString probe = QStringLiteral("sh -c 'echo \"at:$(pwd) tile:$VESK_TILE_ID\"; while read line; do :; done'");
    const std::string marker = work.file("closed-one-ran");
    std::vector<Tile> tiles;
    for (int i = 0; i < 3; ++i)
        tiles.push_back(custom(probe, work));
    tiles.push_back(custom(QStringLiteral("touch ") + QString::fromStdString(marker), work));
    std::vector<QPointer<Console>> consoles;
    for (const Tile& t : tiles)
        consoles.push_back(registry.open(t, ConsoleRegistry::Start::queued));
    for (const auto& c : consoles) {
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->queued());
        EXPECT_EQ(c->terminal(), nullptr);
        EXPECT_EQ(c->pid(), 0);
        EXPECT_FALSE(c->exit());
    }
    EXPECT_EQ(registry.open(tiles[1]), consoles[1].data());
    EXPECT_FALSE(consoles[1]->queued());
    EXPECT_GT(consoles[1]->pid(), 0);
    registry.close(tiles[3].id);

    const QString folder = QDir(QString::fromStdString(work.path())).canonicalPath();
    for (int i = 0; i < 3; ++i) {
        const QString expected = QStringLiteral("at:") + folder + QStringLiteral(" tile:")
            + tiles[size_t(i)].id.toString(QUuid::WithoutBraces).toUpper();
        ASSERT_TRUE(test::waitFor([&] { return shows(consoles[size_t(i)], expected); }, kStartMs))
            << i << ": " << (consoles[size_t(i)]->terminal() ? consoles[size_t(i)]->terminal()->visibleLines().join('|').toStdString() : "no terminal");
        EXPECT_FALSE(consoles[size_t(i)]->queued());
        EXPECT_TRUE(registry.terminals().running(tiles[size_t(i)].id));
    }
    // The queue has gone past the closed console (it comes last): it never started.
    test::waitFor([] { return false; }, 300);
    EXPECT_FALSE(registry.terminals().running(tiles[3].id));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(registry.console(tiles[3].id), nullptr);
}
