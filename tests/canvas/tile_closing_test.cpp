// Closing tiles for real: the questions count running consoles, closing stops a console's whole
// process group, and the worktrees of closed tiles are released off the main thread or kept
// (with a note) when they hold work; isolate makes a worktree without blocking and restarts the
// console there.
#include "canvas/canvas_commands.h"
#include "canvas/tile_closing.h"

#include "board/board_document.h"
#include "board/selection.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "consoles/console_registry.h"
#include "consoles/terminals.h"
#include "git/git_sandbox.h"
#include "git/worktrees.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/board_owners.h"
#include "support/scripted_prompts.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <deque>

using namespace vesk;
using namespace vesk::test;

namespace {

using ClosingAnswers = NamedPrompts;

// Ignores SIGTERM and leaves a process of its own group behind: only the group kill ends it.
const QString kStubborn
    = QStringLiteral("sh -c \"trap '' TERM HUP; sleep 300 & echo up; while :; do sleep 1; done\"");

// Signal 0 sends nothing and only asks whether the group exists. ESRCH is required because another
// failure, such as a missing permission, would mean that processes are still there.
bool groupGone(pid_t pgid) { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }

// Matches the whole text and only entries of kind note, so a reworded message or the same text
// under another kind does not count.
bool noted(const OrderThread& thread, const QString& text)
{
    for (const OrderThread::Entry& e : thread.entries())
        if (e.kind == OrderThread::Entry::Kind::note && e.text == text)
            return true;
    return false;
}

// Whatever kind is given, the command is the stubborn script, so a "claude" tile here needs no
// agent installed.
Tile console(const QString& kind, const QString& title, const QString& cwd)
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.command = kStubborn;
    t.cwd = cwd;
    t.frame = QRectF(0, 0, 640, 420);
    return t;
}

} // namespace

// Takes one running console through a refused close and then an accepted one, so the first half
// also proves that asking alone stops nothing.
TEST(TileClosing, QuestionsCountRunningConsolesAndClosingEndsTheProcessGroup)
{
    TempDir work;
    const QString cwd = QString::fromStdString(work.path());
    Board board;
    // This copy keeps the tile's id, which the checks below still need after the tile has left the
    // document.
    const Tile running = console("custom", "Custom", cwd);
    Tile card;
    card.kind = "note";
    card.title = "Plan";
    board.tiles = {running, card};
    BoardDocument doc(board);
    BoardOwners owners;
    owners.orchestration.openBoard().setDocument(&doc);
    const TileClosing::Owners closing{owners.consoles, owners.orchestration.connectMode()};
    Selection selection;
    ClosingAnswers answers;

    Console* c = owners.consoles.open(running);
    // The script prints "up" after it has set its trap and started the background sleep. Closing
    // earlier could end a shell that does not yet ignore SIGTERM, and the test would no longer
    // show that the group kill is needed.
    ASSERT_TRUE(waitFor([&] { return c->terminal() && c->terminal()->visibleLines().join('\n').contains("up"); }, 30000));
    // Read now because the console is gone from the registry after the close. The number serves as
    // the process group id at the end.
    const pid_t pid = c->pid();
    EXPECT_TRUE(TileClosing::running(owners.consoles, running.id));
    EXPECT_FALSE(TileClosing::running(owners.consoles, card.id));

    // One selected running console: the single-tile question, refused.
    selection.set({running.id});
    answers.queue = {"Cancel"};
    // The result is true although the answer is Cancel: it does not tell whether a tile was
    // closed. The checks on the document and the process do that.
    EXPECT_TRUE(TileClosing::closeSelection(closing, doc, selection, &answers, nullptr));
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].message, "Close Custom?");
    EXPECT_EQ(answers.asked[0].informative, "The process will be stopped.");
    EXPECT_EQ(answers.asked[0].buttons, (QStringList{"Close", "Cancel"}));
    ASSERT_TRUE(answers.settled());
    EXPECT_TRUE(doc.tile(running.id));
    // Signal 0 succeeds while the process exists, so the refusal left it running.
    EXPECT_EQ(::kill(pid, 0), 0);

    // Both: one question with the count of running processes; accepted.
    selection.set({card.id, running.id});
    // Two tiles are selected but one is a note without a process, hence (2) in the message and 1
    // in the informative text.
    answers.queue = {"Close all"};
    EXPECT_TRUE(TileClosing::closeSelection(closing, doc, selection, &answers, nullptr));
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].message, "Close selected tiles (2)?");
    EXPECT_EQ(answers.asked[1].informative, "1 process(es) will be stopped.");
    ASSERT_TRUE(answers.settled());
    EXPECT_TRUE(doc.board().tiles.empty());
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(owners.consoles.console(running.id), nullptr);
    // The script ignores SIGTERM, so the group may last for the whole grace period. The wait has
    // to be longer than KillGraceMs or it would give up before the forced kill.
    EXPECT_TRUE(waitFor([&] { return groupGone(pid); }, TerminalSession::KillGraceMs + 5000));
}

// Removes three tiles that each name a worktree branch: one with a clean copy, one with a copy
// holding a new file, and one whose folder is the repository. All three tiles go, but only the
// clean folder may be deleted. No console is opened, so only the release of folders is tested.
TEST(TileClosing, WorktreesAreReleasedUnlessTheyHoldWork)
{
    GitSandbox git;
    const std::string repo = git.newRepo("app");
    const auto copies = Worktrees::create(q(repo), {{0, "Claude 1"}, {1, "Claude 2"}});
    ASSERT_EQ(copies.size(), 2u);
    const Worktrees::Copy clean = copies.at(0);
    const Worktrees::Copy dirty = copies.at(1);
    // A file git does not track yet is enough to count as uncommitted work.
    git.write(dirty.path.toStdString(), "draft.txt", "not yet committed\n");

    Board board;
    board.repo = folderUrl(q(repo));
    Tile a = console("claude", "Claude 1", clean.path);
    a.worktree = clean.branch;
    Tile b = console("claude", "Claude 2", dirty.path);
    b.worktree = dirty.branch;
    // A tile whose folder is the repository itself must never lose it.
    Tile c = console("claude", "Claude 3", q(repo));
    // No copy was made for this branch name. With the worktree field set, the tile looks like an
    // isolated one, and only its folder shows that nothing may be deleted.
    c.worktree = QStringLiteral("vesk/claude-3");
    board.tiles = {a, b, c};
    BoardDocument doc(board);
    Selection selection;
    BoardOwners owners;

    OrderThread notes(Clock::system());
    // The last id belongs to no tile. It is left out of the result, which otherwise keeps the
    // order of the request.
    const QList<QUuid> removed = TileClosing::remove({owners.consoles, owners.orchestration.connectMode()}, doc, &selection, {a.id, b.id, c.id, QUuid::createUuid()}, &notes);
    EXPECT_EQ(removed, (QList<QUuid>{a.id, b.id, c.id}));
    // The folders are released after remove has returned, so their state has to be waited for.
    EXPECT_TRUE(waitFor([&] { return !exists(clean.path.toStdString()); }, 30000)) << "the clean copy goes";
    // The two notes differ: one names uncommitted changes, the other only says that the copy was
    // kept. Waiting for both first means the file checks below run after the decisions were made.
    EXPECT_TRUE(waitFor([&] {
        return noted(notes, "Kept the copy with uncommitted changes: " + dirty.path) && noted(notes, "Kept the copy: " + q(repo));
    }, 30000));
    EXPECT_TRUE(exists(dirty.path.toStdString() + "/draft.txt"));
    EXPECT_TRUE(exists(repo + "/README.md"));
    // The branches stay for the branches card.
    EXPECT_FALSE(git.git(repo, {"branch", "--list", clean.branch.toStdString()}).empty());
}

// Gives CanvasCommands scripted answers and replaces its deliver and restart hooks with recorders,
// so the tests can see what would be sent or restarted without a live console.
class IsolateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        commands.prompts = &answers;
        // With no delay the note is handed to deliver without the tests waiting for a console to
        // start up.
        commands.noteDelayMs = 0;
        commands.deliver = [this](const QString& text, const QUuid& tile, const QString& title) {
            delivered.push_back({text, tile, title});
        };
        commands.restart = [this](const QUuid& id) { restarted.push_back(id); };
    }

    struct Delivery {
        QString text;
        QUuid tile;
        QString title;
    };
    QObject context;
    GitSandbox git;
    BoardOwners owners;
    TerminalTable terminals;
    // Members are built in the order they are declared. Orders takes the terminals, and the
    // commands take the owners and the orders, so each must stand above its user.
    Orders orders{terminals};
    CanvasCommands commands{owners.consoles, owners.orchestration.connectMode(), orders};
    ClosingAnswers answers;
    Selection selection;
    std::vector<Delivery> delivered;
    std::vector<QUuid> restarted;
};

// Runs isolate twice on one tile, first cancelled and then accepted, and renames the tile while
// the copy is being made. The result must combine the new folder, branch and session with that
// rename.
TEST_F(IsolateTest, MakesTheCopyOffTheMainThreadThenRestartsInIt)
{
    const std::string repo = git.newRepo("app");
    Board board;
    board.repo = folderUrl(q(repo));
    Tile tile = console("claude", "Claude 1", q(repo));
    // A known session to compare with: the restart in the copy must not resume the old one.
    tile.sessionID = QUuid::createUuid();
    board.tiles = {tile};
    BoardDocument doc(board);

    answers.queue = {"Cancel"};
    EXPECT_TRUE(commands.apply(doc, selection, Canvas::Command::isolate(tile.id)));
    ASSERT_TRUE(answers.settled());
    EXPECT_FALSE(commands.isolating(tile.id)) << "cancelled";
    EXPECT_EQ(answers.asked.at(0).message, "Move Claude 1 to its own copy of the repo?");
    EXPECT_EQ(answers.asked.at(0).informative, "It restarts in a new session on its own branch vesk/<name> in .vesk/worktrees. "
                                        "Merge its work from the Branches card.");
    EXPECT_EQ(answers.asked.at(0).buttons, (QStringList{"Move", "Cancel"}));

    answers.queue = {"Move"};
    EXPECT_TRUE(commands.apply(doc, selection, Canvas::Command::isolate(tile.id)));
    ASSERT_TRUE(answers.settled());
    EXPECT_TRUE(commands.isolating(tile.id)) << "busy until git is done; the answer did not wait for it";
    EXPECT_TRUE(noted(orders.thread(), QStringLiteral("Making a copy of the repo for «Claude 1»…")));
    // A tool edits the tile while git runs: the edit stays.
    doc.editTile(tile.id, BoardDocument::Part::title, [](Tile& t) { t.title = "Claude One"; });

    // Delivery is the signal to wait for; by then the tile must be updated and the restart
    // requested.
    ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }, 60000));
    EXPECT_FALSE(commands.isolating(tile.id));
    const Tile* t = doc.tile(tile.id);
    ASSERT_TRUE(t->worktree);
    EXPECT_TRUE(t->worktree->startsWith("vesk/"));
    EXPECT_TRUE(Worktrees::inside(t->cwd, q(repo) + "/.vesk/worktrees"));
    EXPECT_NE(t->sessionID, tile.sessionID);
    EXPECT_EQ(t->title, "Claude One");
    // The same note must reach the agent twice: inside the tile's initial prompt and as a
    // delivered message.
    const QString note = Worktrees::teammateNote(*t->worktree, "main");
    EXPECT_TRUE(t->initialPrompt && t->initialPrompt->contains(note));
    // Exactly one entry, so the cancelled attempt did not restart anything either.
    EXPECT_EQ(restarted, std::vector<QUuid>{tile.id});
    EXPECT_EQ(delivered[0].text, note);
    // The title is the one the tile has at delivery, not the one it had when the command was
    // given.
    EXPECT_EQ(delivered[0].title, "Claude One");
}

// The failing path: the user agrees, git cannot make a copy, and the tile has to stay as it was.
TEST_F(IsolateTest, NoRepositoryCopyMeansOneAlertAndNoRestart)
{
    TempDir plain; // a folder that is not a git repository
    Board board;
    board.repo = folderUrl(QString::fromStdString(plain.path()));
    const Tile tile = console("claude", "Claude 1", QString::fromStdString(plain.path()));
    board.tiles = {tile};
    BoardDocument doc(board);

    answers.queue = {"Move"};
    EXPECT_TRUE(commands.apply(doc, selection, Canvas::Command::isolate(tile.id)));
    ASSERT_TRUE(answers.settled());
    // The second prompt is the failure alert. The busy mark must go as well, or the tile would
    // count as isolating for good.
    ASSERT_TRUE(waitFor([&] { return answers.asked.size() == 2u && !commands.isolating(tile.id); }, 60000));
    EXPECT_EQ(answers.asked[1].buttons, QStringList{"OK"});
    EXPECT_EQ(answers.asked[1].message, "Couldn't make a copy");
    EXPECT_EQ(answers.asked[1].informative,
              "The project must be a git repo, and its git config must not run commands (filters, hooks).");
    // The condition is never true, so this uses up its 100 ms and gives a late restart or delivery
    // the chance to show up before the checks that there was none.
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(restarted.empty());
    EXPECT_TRUE(delivered.empty());
    // Compares the whole tile, so a changed folder, branch, session or prompt would fail here.
    EXPECT_EQ(*doc.tile(tile.id), tile);
}
