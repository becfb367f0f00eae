// The home screen and the workspace tabs inside the window: their requests carried out on the
// open board (leave question, saving, archive), and the home screen standing in for a board
// without a repository folder.
#include "app/board_lifecycle.h"
#include "app/home_fixture.h"
#include "shell/overlays.h"
#include "app/ui/home_row.h"
#include "app/ui/home_screen.h"
#include "app/ui/main_window.h"
#include "ui_kit/vesk_button_style.h"
#include "app/ui/workspace_tabs.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "orchestration/orchestration.h"
#include "support/orders_set.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "support/board_owners.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include <memory>

namespace vesk {
namespace {

using test::board;
using test::Folder;
using test::tile;

// Runs a real window on a real board lifecycle over boards saved to disk. A test saves its boards
// first, then calls start(), which opens one of them and shows the window; onDisk() reads back
// what was written.
class WindowHomeTest : public testing::Test {
protected:
    void SetUp() override { test::clearBoards(); }
    void TearDown() override
    {
        // The window holds a plain pointer to the lifecycle, so it goes first. The boards are
        // cleared last, when neither is left to use them.
        window.reset();
        life.reset();
        test::clearBoards();
    }

    // `leave` answers the question asked before a board is left. To call this a second time in a
    // test, reset the window and then the lifecycle first: assigning a new lifecycle destroys the
    // old one while the old window still points to it.
    void start(std::function<bool(const Board&)> leave)
    {
        life = std::make_unique<BoardLifecycle>(owned.orchestration.openBoard());
        // The board is opened before the window is built, so the window finds it in place.
        life->start();
        window = std::make_unique<MainWindow>(owners.state, owners.welcome, owners.feedback, orders.orders, life.get(),
                                              &owned.orchestration.connectMode(), &owned.consoles);
        // In place of the window's question: the test answers.
        life->setLeaveQuestion([this, leave = std::move(leave)](const Board& b, std::function<void()> go) {
            // Counted before the answer, so a refusal counts as well. Leaving happens only through
            // `go`; when it is not called, the open board stays.
            ++asked;
            if (leave(b))
                go();
        });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Reads the board's file anew at each call, so it shows what was saved and not what is in
    // memory. Only the id is filled in, which must be enough to find the path. A file that cannot
    // be opened gives nullopt.
    static std::optional<Board> onDisk(const QUuid& id)
    {
        Board b;
        b.id = id;
        QFile f(test::boardPath(b));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return decodeBoard(f.readAll().toStdString());
    }

    // Holds the open board the lifecycle works on and the consoles the window points to, so it is
    // declared before both and outlives them.
    test::BoardOwners owned;
    Overlays& overlays() { return owners.state.overlays; }

    test::WindowOwners owners;
    std::unique_ptr<BoardLifecycle> life;
    // The orders owners the window reads, built before it.
    test::OrdersSet orders;
    std::unique_ptr<MainWindow> window;
    // How often the leave question came up, over the whole test: start() does not set it back to
    // 0.
    int asked = 0;
};

// The same click is made twice, first with the answer no and then with yes, so the two outcomes
// differ by the answer alone.
TEST_F(WindowHomeTest, OpenOnAnotherRowAsksThenSwitchesAndSavesTheBoardLeft)
{
    Folder here("here"), there("there");
    const Board mine = board(here.url, QStringLiteral("Mine"), {tile("note")});
    const Board theirs = board(there.url, QStringLiteral("Theirs"), {tile("note")});
    // The board listed first is saved as the newest, and that is the one start() opens.
    test::saveNewestFirst({mine, theirs});
    bool answer = false;
    // `answer` is captured by reference, so changing it below changes the reply without a new
    // start().
    start([&](const Board&) { return answer; });
    ASSERT_EQ(life->board().id, mine.id);
    // Changes the board in memory only; the last check of this test finds the new name on disk,
    // put there by leaving the board.
    life->document().edit([](BoardDocument::Edit& e) { e.whole().name = QStringLiteral("Mine, renamed"); });

    overlays().setOpen(Overlays::Studio::home, true);
    ASSERT_TRUE(window->homeScreen()->isVisible());
    HomeRowView* row = window->homeScreen()->rowView(there.url);
    ASSERT_TRUE(row);
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return asked == 1; }, 20000))
        << "the question was never asked, last " << testing::PrintToString(asked);
    EXPECT_EQ(life->board().id, mine.id) << "declined";
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::home));

    answer = true;
    // The row is looked up again, as a pointer from before would dangle if the list had been
    // rebuilt.
    row = window->homeScreen()->rowView(there.url);
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return life->board().id == theirs.id; }, 20000))
        << "the window never opened their board, last " << life->board().id.toString().toStdString();
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::home));
    EXPECT_FALSE(window->homeScreen()->isVisible());
    // Read with no further wait: the board left must be saved by the time the other one is open.
    EXPECT_EQ(onDisk(mine.id)->name, QStringLiteral("Mine, renamed"));
}

// Both boards belong to one folder, and each gets its own tab. The test goes from First to Second,
// to a new workspace, back to Second, and ends on First once Second is archived.
TEST_F(WindowHomeTest, TabsSwitchAddAndArchiveWorkspaces)
{
    Folder here("here");
    const Board first = board(here.url, QStringLiteral("First"), {tile("note")});
    const Board second = board(here.url, QStringLiteral("Second"), {tile("claude")});
    test::saveNewestFirst({first, second});
    start([](const Board&) { return true; });
    WorkspaceTabs* tabs = window->workspaceTabs();
    ASSERT_TRUE(tabs);
    ASSERT_TRUE(test::waitFor([&] { return tabs->tabViews().size() == 2u; }, 20000))
        << "the strip never showed two tabs, last " << testing::PrintToString(tabs->tabViews().size());

    // Looks through the current tabs at each call and gives nullptr when none has the name, so it
    // serves both to find a tab and to see that one is gone. Its result is not kept across a
    // switch.
    auto tabNamed = [&](const QString& name) -> WorkspaceTab* {
        for (WorkspaceTab* t : tabs->tabViews())
            if (t->name() == name)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(tabNamed(QStringLiteral("Second")));
    QTest::mouseClick(tabNamed(QStringLiteral("Second")), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return life->board().id == second.id; }, 20000))
        << "the window never opened the second board, last " << life->board().id.toString().toStdString();
    // A tab click asks the leave question just as the home screen does.
    EXPECT_EQ(asked, 1);

    QTest::mouseClick(tabs->addButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return life->board().name == std::optional<QString>(QStringLiteral("Workspace 2")); }, 20000))
        << "the new board never got the name Workspace 2, last " << testing::PrintToString(life->board().name);
    const QUuid added = life->board().id;
    EXPECT_TRUE(onDisk(added)) << "a new workspace is on disk at once";

    // The new workspace is empty, so it has no tab of its own once left; archive "Second".
    QTest::mouseClick(tabNamed(QStringLiteral("Second")), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return life->board().id == second.id; }, 20000))
        << "the window never went back to the second board, last " << life->board().id.toString().toStdString();
    // The tab can be there before its archive button is, so both are waited for.
    ASSERT_TRUE(test::waitFor([&] { return tabNamed(QStringLiteral("Second")) && tabNamed(QStringLiteral("Second"))->archiveButton(); }, 20000)) << "the second board's tab never offered to archive";
    QTest::mouseClick(tabNamed(QStringLiteral("Second"))->archiveButton(), Qt::LeftButton);
    // Archiving the open board has to put another in its place: First, and not the empty workspace
    // added above.
    ASSERT_TRUE(test::waitFor([&] { return life->board().id == first.id; }, 20000))
        << "archiving never switched to the first board, last " << life->board().id.toString().toStdString();
    // Archiving keeps the file and sets a flag in it. The flag is optional, and a missing one
    // counts as not archived.
    EXPECT_TRUE(onDisk(second.id)->archived.value_or(false));
    ASSERT_TRUE(test::waitFor([&] { return !tabNamed(QStringLiteral("Second")); }, 20000)) << "the archived board's tab never went away";
}

TEST_F(WindowHomeTest, TheHomeScreenStandsInForABoardWithoutRepositoryOnceBoardsAreSaved)
{
    // Nothing saved: the empty board itself is shown.
    start([](const Board&) { return true; });
    ASSERT_FALSE(life->board().repo);
    EXPECT_FALSE(window->homeShown());
    EXPECT_FALSE(window->homeScreen()->isVisible());
    // Taken down in the same order as in TearDown(), so that start() can run again on other saved
    // boards.
    window.reset();
    life.reset();

    Folder here("here");
    // The last argument marks the board as archived. An archived board is not opened at start, yet
    // its folder still has a row on the home screen.
    Board archived = board(here.url, QStringLiteral("Old"), {}, true);
    test::saveNewestFirst({archived});
    start([](const Board&) { return true; });
    ASSERT_FALSE(life->board().repo) << "only an archived board is saved";
    EXPECT_TRUE(window->homeShown());
    EXPECT_TRUE(window->homeScreen()->isVisible());
    EXPECT_FALSE(window->homeScreen()->backButton()->isVisible()) << "no board to go back to";

    // Opening the folder puts its board on screen and the home screen away.
    QTest::mouseClick(window->homeScreen()->rowView(here.url)->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return life->board().id == archived.id; }, 20000))
        << "the window never opened the archived board, last " << life->board().id.toString().toStdString();
    EXPECT_EQ(life->board().archived, std::optional<bool>(true)) << "opened as it is stored";
    EXPECT_FALSE(window->homeScreen()->isVisible());
}

} // namespace
} // namespace vesk
