/*
 * Checks how the boards of one folder become workspace tabs. The first tests hand boards straight
 * to the Workspaces functions and need no files. The later ones save boards, register one as the
 * open board through a BoardHold, and let a WorkspaceTabsModel follow it. A counter around the
 * board source shows when the model goes back to the files, and its signals show when it redraws
 * or asks for a switch or a new board.
 */
#include "app/workspace_tabs_model.h"
#include "board/board_store.h"
#include "board/workspace_list.h"
#include "home_fixture.h"
#include "orchestration/board_hold.h"
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

using test::board;
using test::Folder;
using test::names;
using test::tile;

// Numbering starts at 2 and the first number not taken in the folder wins: with 2 and 4 stored the
// answer is 3, not 5. An unnamed board takes no number, while an archived one still holds its
// name.
TEST(WorkspacesTest, NewNameTakesTheSmallestFreeNumberAmongTheFoldersBoards)
{
    const QUrl repo = folderUrl(QStringLiteral("/srv/proj"));
    const QUrl other = folderUrl(QStringLiteral("/srv/other"));
    struct Case {
        const char* what;
        std::vector<Board> stored;
        QString expected;
    };
    const std::vector<Case> cases{
        {"no boards", {}, "Workspace 2"},
        {"only an unnamed one", {board(repo, std::nullopt)}, "Workspace 2"},
        {"2 and 4 taken",
         {board(repo, QStringLiteral("Workspace 2")), board(repo, QStringLiteral("Workspace 4")), board(repo, std::nullopt)},
         "Workspace 3"},
        {"archived names count",
         {board(repo, QStringLiteral("Workspace 2"), {}, true)},
         "Workspace 3"},
        {"names compare exactly", {board(repo, QStringLiteral("workspace 2"))}, "Workspace 2"},
        {"other folders do not count", {board(other, QStringLiteral("Workspace 2"))}, "Workspace 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Workspaces::newName(repo, c.stored), c.expected) << c.what;
}

TEST(WorkspacesTest, TabsUseTheOpenBoardsLiveValueAndStableNameOrder)
{
    const QUrl repo = folderUrl(QStringLiteral("/srv/proj"));
    Board open = board(repo, QStringLiteral("Beta"));
    // Copied before the rename, so both values carry the same id; tabs() must match them by id and
    // show the live name, Beta.
    Board storedOpen = open;
    storedOpen.name = QStringLiteral("Stale name");
    const Board alpha = board(repo, QStringLiteral("alpha"));
    const Board twin = board(repo, QStringLiteral("Beta"));
    const Board empty = board(repo, std::nullopt);
    const Board archived = board(repo, QStringLiteral("Aardvark"), {}, true);
    const Board foreign = board(folderUrl(QStringLiteral("/srv/x")), QStringLiteral("A"));

    // Six stored boards give three tabs: the unnamed one without tiles, the archived one and the
    // one of another folder are dropped, and storedOpen gives way to open. alpha comes before Beta
    // although a capital B has the lower character code, so the order is not by raw codes.
    const auto tabs = Workspaces::tabs(open, {twin, storedOpen, alpha, empty, archived, foreign});
    EXPECT_EQ(names(tabs), (std::vector<QString>{"alpha", "Beta", "Beta"}));
    EXPECT_EQ(tabs[1].id, open.id);  // the open board first among equal names
    EXPECT_EQ(tabs[2].id, twin.id);

    // A new unnamed empty board shows only while it is the open one.
    const auto whileOpen = Workspaces::tabs(empty, {open, alpha});
    // The open board is missing from the stored list here and still gets its tab. Having no name,
    // it is shown as Workspace 1, which fits newName() starting at 2.
    EXPECT_EQ(names(whileOpen), (std::vector<QString>{"alpha", "Beta", "Workspace 1"}));
}

TEST(WorkspacesTest, BadgeCountsAgentConsolesOnly)
{
    const QUrl repo = folderUrl(QStringLiteral("/srv/proj"));
    // claude, codex, gemini and custom make the 4. Case matters, so Claude with a capital adds
    // nothing, and neither do shell, note and kanban.
    EXPECT_EQ(Workspaces::badge(board(repo, QStringLiteral("x"),
                                      {tile("claude"), tile("codex"), tile("gemini"), tile("custom"), tile("shell"),
                                       tile("note"), tile("kanban"), tile("Claude")})),
              4);
    EXPECT_EQ(Workspaces::badge(board(repo, QStringLiteral("y"), {tile("shell"), tile("note")})), 0);
}

TEST(WorkspacesTest, AfterArchiveOpensTheFirstRemainingWorkspaceByNameElseANewBoard)
{
    const QUrl repo = folderUrl(QStringLiteral("/srv/proj"));
    const Board gone = board(repo, QStringLiteral("Middle"), {tile("claude")});
    Board goneStored = gone;
    goneStored.archived = true;
    const Board zulu = board(repo, QStringLiteral("zulu"));
    const Board bravo = board(repo, QStringLiteral("Bravo"));
    const Board unnamedEmpty = board(repo, std::nullopt);

    // zulu stands first in the list, yet Bravo wins by name. The unnamed empty board is passed
    // over although it is not archived.
    EXPECT_EQ(Workspaces::afterArchive(gone, {zulu, goneStored, unnamedEmpty, bravo}).id, bravo.id);
    // The archived board never comes back, even when its archived copy was not written.
    EXPECT_EQ(Workspaces::afterArchive(gone, {gone, zulu}).id, zulu.id);

    // With just an archived board and an unnamed empty one left, there is nothing to go to, so a
    // new board is made. It gets its own id instead of reusing unnamedEmpty.
    const Board fresh = Workspaces::afterArchive(gone, {goneStored, unnamedEmpty});
    EXPECT_NE(fresh.id, gone.id);
    EXPECT_NE(fresh.id, unnamedEmpty.id);
    EXPECT_EQ(fresh.repo, repo);
    EXPECT_FALSE(fresh.name.has_value());
    EXPECT_FALSE(fresh.archived.has_value());
    EXPECT_TRUE(fresh.tiles.empty());
    EXPECT_EQ(fresh.viewport, Board::Viewport{});
    EXPECT_FALSE(fresh.groups.has_value());
}

// Gives each test an empty board store, an Orchestration whose openBoard() the model follows, and
// a hold that registers a board there. The models are locals of the test bodies, so they are
// destroyed before TearDown lets go of the hold.
class WorkspaceTabsModelTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearBoards(); }
    void TearDown() override { open.reset(); }

    // Counts the board reads.
    BoardSource countingSource()
    {
        // The lambda counts through this, so a model using it must not outlive the fixture.
        return [this] {
            ++reads;
            return BoardStore::all();
        };
    }

    Orchestration orchestration;
    std::unique_ptr<BoardHold> open;
    int reads = 0;
    Folder repo{QStringLiteral("proj")};
};

TEST_F(WorkspaceTabsModelTest, FollowsTheOpenBoardAndReadsTheFilesOnlyWhenItsIdChanges)
{
    const Board a = board(repo.url, QStringLiteral("A"), {tile("claude")});
    const Board b = board(repo.url, QStringLiteral("B"), {tile("claude"), tile("shell")});
    test::saveNewestFirst({a, b});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);

    // Building the model and asking for tabs() reads no files: it knows just the open board until
    // reload(), so the count of 1 below is reload()'s alone.
    WorkspaceTabsModel model(orchestration.openBoard(), countingSource());
    EXPECT_EQ(names(model.tabs()), std::vector<QString>{"A"});  // before the first load
    model.reload();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(names(model.tabs()), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(model.selected(), a.id);
    EXPECT_TRUE(model.canArchive());

    int changes = 0;
    QObject::connect(&model, &WorkspaceTabsModel::changed, [&] { ++changes; });
    // Moving a tile neither reads nor redraws; adding one redraws without reading.
    open->document().editTile(a.tiles[0].id, BoardDocument::Part::frame, [](Tile& t) { t.frame.translate(10, 0); });
    EXPECT_EQ(changes, 0);
    open->document().edit([](BoardDocument::Edit& e) { e.insert(tile("codex")); });
    EXPECT_EQ(changes, 1);
    // claude from the start plus the codex just inserted: the tab carries the document's live
    // board, not the value read by reload().
    EXPECT_EQ(Workspaces::badge(model.tabs()[0]), 2);
    EXPECT_EQ(reads, 1);

    // Another board in the same document: the files are read again.
    open->document().replace(b);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(model.selected(), b.id);

    // Another document registered as the open board.
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(model.selected(), a.id);
    open.reset();
    EXPECT_TRUE(model.tabs().empty());
}

TEST_F(WorkspaceTabsModelTest, ClickingAnotherTabRequestsItsStoredBoardAndTheSelectedOneDoesNothing)
{
    const Board a = board(repo.url, QStringLiteral("A"));
    Board b = board(repo.url, QStringLiteral("B"), {tile("claude")});
    test::saveNewestFirst({a, b});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);
    WorkspaceTabsModel model(orchestration.openBoard(), countingSource());
    model.reload();

    std::vector<Board> requested;
    QObject::connect(&model, &WorkspaceTabsModel::switchRequested, [&](const Board& t) { requested.push_back(t); });
    // Neither the selected id nor an id that matches no tab asks for a switch.
    model.activate(a.id);
    model.activate(QUuid::createUuid());
    EXPECT_TRUE(requested.empty());
    model.activate(b.id);
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], b);
}

TEST_F(WorkspaceTabsModelTest, AddRequestsANewNamedWorkspaceOfTheSameFolder)
{
    const Board a = board(repo.url, std::nullopt, {tile("claude")});
    // Archived, but its name is still taken, so add() must go on to Workspace 3.
    const Board w2 = board(repo.url, QStringLiteral("Workspace 2"), {}, true);
    test::saveNewestFirst({a, w2});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);
    WorkspaceTabsModel model(orchestration.openBoard(), countingSource());

    std::vector<Board> requested;
    QObject::connect(&model, &WorkspaceTabsModel::addRequested, [&](const Board& t) { requested.push_back(t); });
    model.add();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].name, QStringLiteral("Workspace 3"));
    EXPECT_EQ(requested[0].repo, repo.url);
    EXPECT_TRUE(requested[0].tiles.empty());
    EXPECT_NE(requested[0].id, a.id);
    EXPECT_EQ(reads, 1);  // the names are read from the files at the moment of adding
}

TEST_F(WorkspaceTabsModelTest, RenameEditsTheOpenBoardThroughItsDocument)
{
    const Board a = board(repo.url, std::nullopt, {tile("claude")});
    const Board b = board(repo.url, QStringLiteral("Beta"));
    test::saveNewestFirst({a, b});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);
    WorkspaceTabsModel model(orchestration.openBoard(), countingSource());
    model.reload();

    int replaced = 0;
    QObject::connect(&open->document(), &BoardDocument::replaced, [&] { ++replaced; });
    // The revision shows whether a refused rename touched the document: an empty name must return
    // false and leave no edit behind.
    const auto revision = open->document().revision();
    EXPECT_FALSE(model.rename(QString()));
    EXPECT_EQ(open->document().revision(), revision);

    // A name already used by another workspace is accepted; the open board's tab comes first.
    EXPECT_TRUE(model.rename(QStringLiteral("Beta")));
    EXPECT_EQ(open->document().board().name, QStringLiteral("Beta"));
    EXPECT_EQ(replaced, 1);
    const auto tabs = model.tabs();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].id, a.id);
    EXPECT_EQ(reads, 1);  // same id: nothing read again
}

// The archived board in the same folder has no tab and does not count as a second workspace, so
// the open one must stay.
TEST_F(WorkspaceTabsModelTest, OneWorkspaceCannotBeArchived)
{
    const Board a = board(repo.url, QStringLiteral("Only"));
    test::saveNewestFirst({a, board(repo.url, QStringLiteral("Shelved"), {}, true)});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);
    WorkspaceTabsModel model(orchestration.openBoard(), countingSource());
    model.reload();
    EXPECT_EQ(model.tabs().size(), 1u);
    EXPECT_FALSE(model.canArchive());
}

} // namespace
} // namespace vesk
