/*
 * Puts the home screen and the workspace tab strip on screen as real widgets over boards kept in
 * the board store, then checks what the rows and tabs show and what a click asks for. The tests
 * make folders and boards first, hold one board open through the fixture's `open`, and build the
 * widget last, on orchestration.openBoard(). A click ends in a signal of the widget's model, which
 * the tests record or answer themselves in place of the window. Requests and branch names may
 * arrive after the call that caused them, so those checks wait with test::waitFor, while checks
 * without a wait require the effect to be immediate.
 */
#include "app/home_model.h"
#include "shell/overlays.h"
#include "app/home_fixture.h"
#include "app/ui/home_row.h"
#include "app/ui/home_screen.h"
#include "ui_kit/theme.h"
#include "support/alerts.h"
#include "support/qt_print.h"
#include "support/wait.h"
#include "ui_kit/vesk_button_style.h"
#include "app/ui/workspace_tabs.h"
#include "board/snapshots.h"
#include "orchestration/board_hold.h"
#include "orchestration/orchestration.h"
#include "consoles/terminals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <memory>

namespace vesk {
namespace {

using test::board;
using test::Folder;
using test::tile;
using HomeScreenTest = test::HomeTest;

// Saves a picture of `w` for a look by eye when VESK_TEST_SHOTS names a folder.
void shot(QWidget& w, const char* name)
{
    // Without the variable nothing is drawn or written. The result of save() is ignored, so a
    // folder that does not exist costs the picture but does not fail the test.
    if (const char* dir = std::getenv("VESK_TEST_SHOTS"))
        w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Five boards in three folders cover the row's variants at once: the current repository with an
// archived board, an unnamed board, and a board without tiles.
TEST_F(HomeScreenTest, ShowsOneRowPerRepositoryWithItsWorkspacesBranchAndState)
{
    Folder api("api"), web("web-client"), tools("tools");
    // Only api becomes a git repository. The other two stay plain folders, so one screen shows
    // rows with and without a branch.
    test::makeRepo(api.path, QStringLiteral("feature/login"));
    const Board apiMain = board(api.url, QStringLiteral("Main"), {tile("claude"), tile("shell")});
    const Board apiReview = board(api.url, QStringLiteral("Review"), {tile("codex")});
    // The last argument archives the board. Spike must then be missing from the row's workspaces
    // and be the reason that the row has a history button.
    const Board apiOld = board(api.url, QStringLiteral("Spike"), {tile("claude")}, true);
    const Board webBoard = board(web.url, std::nullopt, {tile("gemini")});
    const Board toolsBoard = board(tools.url, QStringLiteral("Scripts"));
    test::saveNewestFirst({apiMain, apiReview, apiOld, webBoard, toolsBoard});
    // The held board decides which row is current, so it is set before the screen is built.
    open = std::make_unique<BoardHold>(orchestration.openBoard(), apiMain);

    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals);
    screen.resize(1000, 640);
    screen.show();
    // Boards are grouped by folder: three of the five belong to api, which leaves three rows.
    ASSERT_EQ(screen.rowViews().size(), 3u);
    std::vector<QString> order;
    for (HomeRowView* v : screen.rowViews())
        order.push_back(v->nameLabel()->text());
    // The boards were handed over as api, web, tools, so this order cannot come from the order of
    // saving, forwards or backwards.
    EXPECT_EQ(order, (std::vector<QString>{"api", "tools", "web-client"}));

    HomeRowView* apiRow = screen.rowView(api.url);
    // An ASSERT, because a missing row gives null and the lines below dereference it.
    ASSERT_TRUE(apiRow);
    EXPECT_TRUE(apiRow->isCurrent());
    EXPECT_TRUE(apiRow->activeLabel()->isVisible());
    EXPECT_EQ(apiRow->workspacesLabel()->text(), QStringLiteral("Main \u00B7 Review"));
    EXPECT_EQ(apiRow->pathLabel()->toolTip(), api.path);
    ASSERT_TRUE(apiRow->historyButton());
    EXPECT_EQ(apiRow->historyButton()->toolTip(), QStringLiteral("Archive and snapshots"));
    // On the right, left to right: "With preset", the history menu, "Open".
    EXPECT_LT(apiRow->presetButton()->geometry().right(), apiRow->historyButton()->geometry().left());
    // QRect::right() is left + width - 1, so buttons that touch still pass: one at 10 with width
    // 20 ends at 29 and the next may start at 30. The comparison means something only while the
    // buttons share a parent, since geometry() is relative to it.
    EXPECT_LT(apiRow->historyButton()->geometry().right(), apiRow->openButton()->geometry().left());

    HomeRowView* webRow = screen.rowView(web.url);
    EXPECT_FALSE(webRow->isCurrent());
    EXPECT_FALSE(webRow->activeLabel()->isVisible());
    EXPECT_FALSE(webRow->liveLabel()->isVisible());
    // The board was saved without a name, and the row puts a numbered one in its place.
    EXPECT_EQ(webRow->workspacesLabel()->text(), QStringLiteral("Workspace 1"));
    // With no archived board and no snapshot the button is not made at all, so callers must expect
    // null here and not a hidden button.
    EXPECT_EQ(webRow->historyButton(), nullptr);

    EXPECT_TRUE(screen.backButton()->isVisible());
    EXPECT_FALSE(screen.addButton()->isPrimary());
    EXPECT_FALSE(screen.emptyLabel()->isVisible());

    // The branch comes from git; folders that are no repository show none.
    ASSERT_TRUE(test::waitFor([&] { return apiRow->branchLabel()->isVisible(); }, 20000)) << "the repository row never showed its branch";
    EXPECT_EQ(apiRow->branchLabel()->text(), QStringLiteral("feature/login"));
    // That something never appears cannot be waited for. The api branch being there says nothing
    // about the read for tools, so a late result gets 300 ms to show up before the check.
    QTest::qWait(300);
    EXPECT_FALSE(screen.rowView(tools.url)->branchLabel()->isVisible());
    shot(screen, "home-screen");
}

// A board is open but has no repository, so the list is empty. The screen then makes the add
// button its primary one and offers no way back to the board.
TEST_F(HomeScreenTest, EmptyListPromptsToAddARepository)
{
    Board loose = Board::make();  // no repository: never saved, never listed
    open = std::make_unique<BoardHold>(orchestration.openBoard(), loose);
    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals);
    screen.resize(900, 400);
    screen.show();
    EXPECT_TRUE(screen.rowViews().empty());
    EXPECT_TRUE(screen.emptyLabel()->isVisible());
    EXPECT_TRUE(screen.addButton()->isPrimary());
    EXPECT_FALSE(screen.backButton()->isVisible());

    // The count is checked straight after the click with no wait, so the signal has to be sent
    // within the click itself.
    QSignalSpy add(&screen.model(), &HomeModel::addRepoRequested);
    QTest::mouseClick(screen.addButton(), Qt::LeftButton);
    EXPECT_EQ(add.count(), 1);
    shot(screen, "home-empty");
}

// Goes through the three ways to ask for another board (a row's button, an archived board, a
// snapshot), then the two ways that only close the screen.
TEST_F(HomeScreenTest, ButtonsAndMenusLeadOntoBoards)
{
    Folder here("here"), there("there");
    const Board mine = board(here.url, QStringLiteral("Mine"), {tile("claude")});
    const Board theirs = board(there.url, QStringLiteral("Theirs"), {tile("claude")});
    const Board shelved = board(there.url, QStringLiteral("Shelved"), {}, true);
    test::saveNewestFirst({mine, theirs, shelved});
    // The snapshot holds the board just as it was saved, which lets the third request be compared
    // with `theirs` as a whole.
    Snapshots::take(theirs, QDateTime::currentDateTimeUtc());
    open = std::make_unique<BoardHold>(orchestration.openBoard(), mine);

    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals);
    screen.resize(900, 500);
    screen.show();
    std::vector<OpenRequest> requests;
    // The listener only records. No board is opened in answer, so `mine` stays current and the
    // home screen stays open through all three requests.
    QObject::connect(&screen.model(), &HomeModel::openRequested, [&](const OpenRequest& r) { requests.push_back(r); });

    QTest::mouseClick(screen.rowView(there.url)->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return requests.size() == 1u; }, 20000))
        << "the first request never came, last " << testing::PrintToString(requests.size());
    EXPECT_EQ(requests[0].target.id, theirs.id);
    // Asking for a board does not close the home screen; that is left to whoever handles the
    // request.
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::home));

    QMenu menu;
    screen.rowView(there.url)->fillHistoryMenu(menu);
    const auto actions = menu.actions();
    // One separator that carries the heading, one archived board, and one submenu for the board
    // with a snapshot. The separator counts as an action, so the first entry that can be triggered
    // is at index 1.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Archive"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Shelved"));
    ASSERT_TRUE(actions[2]->menu());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Snapshots of \u201CTheirs\u201D"));
    EXPECT_EQ(actions[2]->menu()->actions().size(), 1);

    actions[1]->trigger();
    ASSERT_TRUE(test::waitFor([&] { return requests.size() == 2u; }, 20000))
        << "the second request never came, last " << testing::PrintToString(requests.size());
    EXPECT_EQ(requests[1].target.id, shelved.id);
    // The stored board is archived, but the requested copy has the mark cleared, so opening it
    // brings it back among the workspaces.
    EXPECT_FALSE(requests[1].target.archived.has_value());
    actions[2]->menu()->actions()[0]->trigger();
    ASSERT_TRUE(test::waitFor([&] { return requests.size() == 3u; }, 20000))
        << "the third request never came, last " << testing::PrintToString(requests.size());
    // Compares the whole board and not just the id, because a snapshot has the same id as the
    // board it was taken from.
    EXPECT_EQ(requests[2].target, theirs);

    // "Open" on the current row and "Back to board" only close the home screen.
    QTest::mouseClick(screen.rowView(here.url)->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !overlays.isOpen(Overlays::Studio::home); }, 20000)) << "Open never closed the home screen";
    // Opened again by hand, since the click before has closed it and the back button needs
    // something to close.
    overlays.setOpen(Overlays::Studio::home, true);
    QTest::mouseClick(screen.backButton(), Qt::LeftButton);
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::home));
    // Still three: neither of the two closing buttons sent a request.
    EXPECT_EQ(requests.size(), 3u);
}

// Reading the list goes to the store, so it must not happen on each paint. The function passed as
// the fourth argument stands in for the reader and counts its calls.
TEST_F(HomeScreenTest, ReadsTheBoardListWhenShownAndWhenTheBoardIsReplacedNotWhenPainted)
{
    Folder repo("proj");
    const Board a = board(repo.url, QStringLiteral("A"));
    test::saveNewestFirst({a});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);
    int reads = 0;
    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals, [&] {
        ++reads;
        return BoardStore::all();
    });
    screen.resize(900, 400);
    // Building and resizing a screen that is not shown reads nothing. The first read belongs to
    // show(), and is done by the time show() returns.
    EXPECT_EQ(reads, 0);
    screen.show();
    EXPECT_EQ(reads, 1);
    // Repaints five times and takes the width from 900 up to 904, so both painting and layout get
    // their chance to cause a read.
    for (int i = 0; i < 5; ++i) {
        screen.repaint();
        screen.resize(900 + i, 400);
    }
    // Delivers paint and resize events still in the queue, so that a read caused by them would be
    // counted below.
    QApplication::processEvents();
    EXPECT_EQ(reads, 1);

    Board b = board(repo.url, QStringLiteral("B"), {tile("claude")});
    // Saved before the replacement, because replacing the open board is what triggers the second
    // read, and that read must already find B.
    BoardStore::save(b);
    open->document().replace(b);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(screen.rowView(repo.url)->workspacesLabel()->text(), QStringLiteral("A \u00B7 B"));
    screen.hide();
    // A hidden screen ignores the replacement, so the count stays at 2.
    open->document().replace(a);
    EXPECT_EQ(reads, 2);
}

// The replacement happens while the row's request is still being handled further up the stack.
// Code that went on using the old row after its deletion would fail here.
TEST_F(HomeScreenTest, ARowSurvivesTheBoardBeingReplacedWhileItsRequestAsksAQuestion)
{
    Folder here("here"), there("there");
    const Board mine = board(here.url, QStringLiteral("Mine"), {tile("claude")});
    const Board theirs = board(there.url, QStringLiteral("Theirs"));
    test::saveNewestFirst({mine, theirs});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), mine);

    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals);
    screen.resize(900, 400);
    screen.show();
    // What the window does with a request: a leave question (a nested event loop), then the
    // board replaced, which rebuilds every row while the question's loop still runs.
    int handled = 0;
    QObject::connect(&screen.model(), &HomeModel::openRequested, [&](const OpenRequest& r) {
        QEventLoop question;
        // A zero timer fires only once question.exec() is running, which puts the replacement
        // inside the nested loop.
        QTimer::singleShot(0, &question, [&] {
            open->document().replace(r.target);
            // The loop runs on for 20 ms after the replacement, so events queued by the rebuild,
            // deferred deletes among them, can be delivered before the request's handler goes on.
            QTimer::singleShot(20, &question, &QEventLoop::quit);
        });
        question.exec();
        overlays.setOpen(Overlays::Studio::home, false);
        ++handled;
    });
    // QPointer turns null when the widget is deleted, so the wait below proves that the old row is
    // gone and not merely hidden.
    QPointer<HomeRowView> row = screen.rowView(there.url);
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return handled == 1; }, 20000))
        << "the row's action was never handled, last " << testing::PrintToString(handled);
    ASSERT_TRUE(test::waitFor([&] { return row.isNull(); }, 20000)) << "the row was never removed";
    EXPECT_EQ(open->document().board().id, theirs.id);
    // Looked up afresh: the repository has a new row object, now marked as the current one.
    ASSERT_TRUE(screen.rowView(there.url));
    EXPECT_TRUE(screen.rowView(there.url)->isCurrent());
}

// Tells kept rows from remade ones by the identity of the widget, since equal text would look the
// same in both cases.
TEST_F(HomeScreenTest, ShownAgainItKeepsTheRowsThatDidNotChangeAndRemakesTheOthers)
{
    Folder alpha("alpha"), beta("beta"), gamma("gamma");
    test::makeRepo(alpha.path, QStringLiteral("main"));
    const Board a = board(alpha.url, QStringLiteral("Main"), {tile("claude")});
    const Board b = board(beta.url, QStringLiteral("Docs"));
    test::saveNewestFirst({a, b});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);

    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals);
    screen.resize(900, 500);
    screen.show();
    // Waits for the first branch to show before hiding, so that the later change to feature is a
    // change in a row that already had a value.
    ASSERT_TRUE(test::waitFor([&] { return screen.rowView(alpha.url)->branchLabel()->text() == QStringLiteral("main"); }, 20000))
        << "the row never showed branch main, last " << testing::PrintToString(screen.rowView(alpha.url)->branchLabel()->text());
    const QPointer<HomeRowView> alphaRow = screen.rowView(alpha.url);
    const QPointer<HomeRowView> betaRow = screen.rowView(beta.url);
    screen.hide();

    // Meanwhile: another workspace in beta, a new repository, another branch in alpha.
    BoardStore::save(board(beta.url, QStringLiteral("Review"), {tile("codex")}));
    BoardStore::save(board(gamma.url, QStringLiteral("Tools")));
    // Makes the branch and switches to it outside the application. No board of alpha changes, so
    // its row is kept although its branch is out of date.
    ASSERT_TRUE(test::git(alpha.path, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                                       QStringLiteral("feature")}));
    screen.show();

    EXPECT_EQ(screen.rowView(alpha.url), alphaRow.data());
    // The old row may be deleted already or still await deletion. The null test comes first
    // because a new widget could reuse a freed address.
    EXPECT_TRUE(betaRow.isNull() || screen.rowView(beta.url) != betaRow.data());
    ASSERT_TRUE(screen.rowView(beta.url));
    EXPECT_EQ(screen.rowView(beta.url)->workspacesLabel()->text(), QStringLiteral("Docs · Review"));
    ASSERT_TRUE(screen.rowView(gamma.url));
    std::vector<QString> order;
    for (HomeRowView* v : screen.rowViews())
        order.push_back(v->nameLabel()->text());
    // Gamma was saved last and still comes third, so its place follows the name.
    EXPECT_EQ(order, (std::vector<QString>{"alpha", "beta", "gamma"}));
    // The kept row reads its branch again, away from the main thread.
    ASSERT_TRUE(test::waitFor([&] { return screen.rowView(alpha.url)->branchLabel()->text() == QStringLiteral("feature"); }, 20000))
        << "the row never followed the switch to feature, last " << testing::PrintToString(screen.rowView(alpha.url)->branchLabel()->text());
}

// Closed, the screen leaves no git behind for the board in front: the reads still waiting are
// dropped, and showing it again reads every row anew.
TEST_F(HomeScreenTest, HiddenItStartsNoMoreBranchReadsAndShownAgainReadsThemAnew)
{
    // Held by pointer, so a Folder stays at its address while the vector grows, and all of them
    // last until the end of the test.
    std::vector<std::unique_ptr<Folder>> folders;
    std::vector<Board> boards;
    for (const char* name : {"one", "two", "three", "four"}) {
        folders.push_back(std::make_unique<Folder>(name));
        test::makeRepo(folders.back()->path, QStringLiteral("main"));
        boards.push_back(board(folders.back()->url, QString::fromLatin1(name)));
    }
    test::saveNewestFirst(boards);
    open = std::make_unique<BoardHold>(orchestration.openBoard(), boards.front());

    TerminalTable terminals;
    HomeScreen screen(orchestration.openBoard(), overlays, terminals);
    screen.resize(900, 500);
    screen.show();
    BranchReader& reader = screen.model().branches();
    // Four rows ask for four reads. With all slots busy and two reads queued the limit must be 2,
    // and both counts are taken before the event loop runs again.
    ASSERT_EQ(reader.running(), reader.maxRunning());
    ASSERT_EQ(reader.queued(), 2);

    screen.hide();
    // Hiding empties the queue at once, while the reads already running are left to finish.
    EXPECT_EQ(reader.queued(), 0);
    ASSERT_TRUE(test::waitFor([&] { return reader.running() == 0; }, 20000))
        << "the branch reads never ended, last " << testing::PrintToString(reader.running());
    // Gives the end of a running read the chance to start a queued one, which must not happen now.
    QApplication::processEvents();
    EXPECT_EQ(reader.queued(), 0);
    // Even the reads that ran to their end leave no text behind, so every row is blank until the
    // screen is shown again.
    for (const auto& f : folders)
        EXPECT_TRUE(screen.rowView(f->url)->branchLabel()->text().isEmpty()) << f->path.toStdString();

    screen.show();
    for (const auto& f : folders)
        ASSERT_TRUE(test::waitFor([&] { return screen.rowView(f->url)->branchLabel()->text() == QStringLiteral("main"); }, 20000))
            << f->path.toStdString() << ": the row never showed branch main, last " << testing::PrintToString(screen.rowView(f->url)->branchLabel()->text());
}

// The same fixture under another name, so that the strip's tests form a suite of their own.
class WorkspaceTabsTest : public HomeScreenTest {};

// Nothing answers the requests here, so Frontend stays the open board and its tab stays selected
// through all the clicks.
TEST_F(WorkspaceTabsTest, StripShowsTabsBadgesArchiveAndAddButtons)
{
    Folder repo("proj");
    // The badge leaves out shell tiles: claude, codex and shell give 2, the single shell of
    // Backend gives 0, and the custom tile below gives 1.
    const Board a = board(repo.url, QStringLiteral("Frontend"), {tile("claude"), tile("codex"), tile("shell")});
    const Board b = board(repo.url, QStringLiteral("Backend"), {tile("shell")});
    const Board c = board(repo.url, std::nullopt, {tile("custom")});
    test::saveNewestFirst({a, b, c});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);

    WorkspaceTabs strip(orchestration.openBoard());
    strip.resize(600, 30);
    // Auto fill paints the Window colour of the palette under the tabs, so the palette is changed
    // to surface1 and set back on the strip.
    strip.setAutoFillBackground(true);
    QPalette top = strip.palette();
    top.setColor(QPalette::Window, Theme::surface1());
    strip.setPalette(top);
    strip.show();
    const auto& tabs = strip.tabViews();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0]->name(), QStringLiteral("Backend"));
    EXPECT_EQ(tabs[1]->name(), QStringLiteral("Frontend"));
    EXPECT_EQ(tabs[2]->name(), QStringLiteral("Workspace 1"));
    EXPECT_EQ(tabs[0]->badge(), 0);
    EXPECT_EQ(tabs[1]->badge(), 2);
    EXPECT_EQ(tabs[2]->badge(), 1);
    EXPECT_TRUE(tabs[1]->isSelected());
    ASSERT_TRUE(tabs[1]->archiveButton());
    EXPECT_EQ(tabs[1]->archiveButton()->toolTip(), QStringLiteral("Archive"));
    // Only the selected tab has an archive button; another tab returns null.
    EXPECT_EQ(tabs[0]->archiveButton(), nullptr);
    EXPECT_EQ(strip.addButton()->toolTip(), QStringLiteral("New workspace"));
    shot(strip, "workspace-tabs");

    QSignalSpy switched(&strip.model(), &WorkspaceTabsModel::switchRequested);
    QSignalSpy archived(&strip.model(), &WorkspaceTabsModel::archiveRequested);
    QSignalSpy added(&strip.model(), &WorkspaceTabsModel::addRequested);
    QTest::mouseClick(tabs[1], Qt::LeftButton);
    // Delivers a request that might have been queued, so the zero below also covers a late one.
    QApplication::processEvents();
    EXPECT_EQ(switched.count(), 0);
    QTest::mouseClick(tabs[0], Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return switched.count() == 1; }, 20000))
        << "the switch was never asked, last " << testing::PrintToString(switched.count());
    // The first index picks the emission and the second its argument, which arrives as a QVariant
    // holding the Board.
    EXPECT_EQ(switched[0][0].value<Board>().id, b.id);
    QTest::mouseClick(tabs[1]->archiveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return archived.count() == 1; }, 20000))
        << "the archive was never asked, last " << testing::PrintToString(archived.count());
    QTest::mouseClick(strip.addButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return added.count() == 1; }, 20000))
        << "the board was never added, last " << testing::PrintToString(added.count());
    // The unnamed board already shows as Workspace 1, so the new one gets the next number.
    EXPECT_EQ(added[0][0].value<Board>().name, QStringLiteral("Workspace 2"));
}

TEST_F(WorkspaceTabsTest, DoubleClickOnTheSelectedTabRenamesTheOpenBoard)
{
    Folder repo("proj");
    const Board a = board(repo.url, std::nullopt, {tile("claude")});
    const Board b = board(repo.url, QStringLiteral("Other"));
    test::saveNewestFirst({a, b});
    open = std::make_unique<BoardHold>(orchestration.openBoard(), a);

    WorkspaceTabs strip(orchestration.openBoard());
    strip.show();
    ASSERT_EQ(strip.tabViews().size(), 2u);
    // Other sorts before Workspace 1, which puts the open board's tab at index 1.
    WorkspaceTab* other = strip.tabViews()[0];
    WorkspaceTab* selected = strip.tabViews()[1];
    ASSERT_TRUE(selected->isSelected());

    // A double click on another tab asks nothing (a modal question would block here).
    QTest::mouseDClick(other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(open->document().board().name, std::nullopt);

    // The rename runs once the double click has returned; the answer is typed when it asks.
    QTest::mouseDClick(selected, Qt::LeftButton);
    VeskAlert* alert = test::awaitAlert();
    ASSERT_TRUE(alert);
    auto* field = alert->accessoryView() ? alert->accessoryView()->findChild<QLineEdit*>() : nullptr;
    ASSERT_TRUE(field);
    // Copied before the field is overwritten. The field belongs to the alert and may be gone by
    // the time the text is compared.
    const QString initial = field->text();
    // The blanks around the name must be trimmed: the board ends up with Release alone.
    field->setText(QStringLiteral("  Release  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return open->document().board().name == std::optional<QString>(QStringLiteral("Release")); }, 20000))
        << "the open board never took the name Release, last " << testing::PrintToString(open->document().board().name);
    EXPECT_EQ(initial, QStringLiteral("Workspace 1"));
    ASSERT_TRUE(test::waitFor([&] { return strip.tabViews().size() == 2u; }, 20000))
        << "the strip never showed two tabs, last " << testing::PrintToString(strip.tabViews().size());
    // Read from the strip again, since a rebuild may have replaced the earlier tab objects.
    // Release still sorts after Other, so the index stays 1.
    EXPECT_EQ(strip.tabViews()[1]->name(), QStringLiteral("Release"));
}

} // namespace
} // namespace vesk
