/*
 * Tests the card that lists agent branches with their actions, and the placing of its tile on a
 * board. The card gets a repository path and, where consoles matter, the open board; it reads git
 * in the background, so the tests wait on its model or its rows before they look. Buttons are then
 * clicked as a user would, with the confirmation answered by a script. The placement tests need
 * only a board document, except the last of them, which uses a real canvas.
 */
#include "board/board_document.h"
#include "canvas_ui/canvas_fixture.h"
#include "git/git_sandbox.h"
#include "git/ui/branches_card.h"
#include "git/ui/branches_placement.h"
#include "git/worktrees.h"
#include "orchestration/orchestration.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The worktree field holds the branch name, which is how the card finds the console belonging to a
// row.
Tile console(const QString& title, const QString& branch)
{
    Tile t;
    t.kind = "claude";
    t.title = title;
    t.worktree = branch;
    t.frame = QRectF(0, 0, 640, 420);
    return t;
}

} // namespace

TEST(BranchesCard, RowsOfferWhatEachBranchAllows)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    // Only "ahead" gets a commit, "busy" gets a console, and "done" stays as it was created.
    const auto copies = Worktrees::create(q(repo), {{0, "ahead"}, {1, "done"}, {2, "busy"}});
    ASSERT_EQ(copies.size(), 3u);
    const std::string ahead = copies.at(0).path.toStdString();
    box.write(ahead, "a.txt", "a\n");
    box.git(ahead, {"add", "a.txt"});
    box.git(ahead, {"commit", "-q", "-m", "a"});
    const Tile busy = console("Claude 2", "vesk/busy");
    Board board;
    board.tiles = {busy};
    BoardDocument doc(board);
    OpenBoard open;
    open.setDocument(&doc);

    BranchesCard card(q(repo), &open);
    // The event loop hasn't run since the card was made, so this is its state before the first
    // result arrives.
    EXPECT_EQ(card.emptyLabel()->text(), QString::fromUtf8("Loading…"));
    EXPECT_EQ(card.baseLabel()->text(), QString::fromUtf8("—"));
    card.resize(440, 420);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.model().loaded(); }, 20000));
    EXPECT_EQ(card.baseLabel()->text(), QString("main"));
    // Sorted by name, not in the order of creation.
    EXPECT_EQ(card.rowBranches(), (QStringList{"vesk/ahead", "vesk/busy", "vesk/done"}));

    const BranchesCard::Row a = card.row("vesk/ahead");
    // The text uses a middle dot and a true minus sign, not a hyphen, so it has to be read as
    // UTF-8.
    EXPECT_EQ(a.summary->text(), QString::fromUtf8("1 commit · 1 file +1 −0"));
    ASSERT_NE(a.merge, nullptr);
    EXPECT_EQ(a.merge->toolTip(), QString("Merge vesk/ahead into main"));
    // An action that isn't offered has a null button, so the pointer is tested before use. Remove
    // is missing here because the commit is not in main yet.
    EXPECT_EQ(a.remove, nullptr);
    EXPECT_TRUE(a.diff->isEnabled());

    const BranchesCard::Row b = card.row("vesk/busy");
    ASSERT_NE(b.console, nullptr);
    EXPECT_EQ(b.console->text(), QString("Claude 2"));
    EXPECT_EQ(b.merge, nullptr) << "nothing ahead";
    EXPECT_EQ(b.remove, nullptr) << "its console is still on the board";
    EXPECT_FALSE(b.diff->isEnabled());

    const BranchesCard::Row d = card.row("vesk/done");
    // A branch without commits of its own is already contained in main and therefore counts as
    // merged.
    EXPECT_EQ(d.summary->text(), QString("merged"));
    ASSERT_NE(d.remove, nullptr);
    EXPECT_EQ(d.merge, nullptr);

    // The console goes: its branch offers Remove.
    doc.edit([&](BoardDocument::Edit& e) { e.remove(busy.id); });
    // The row is fetched again on each try, since a change on the board can replace the rows and
    // their buttons.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.row("vesk/busy").remove != nullptr; }, 20000));

    // Diff opens the review text.
    card.row("vesk/ahead").diff->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.diffText() != nullptr; }, 20000));
    EXPECT_TRUE(card.diffText()->toPlainText().contains("+a"));
    card.diffPopup()->close();
    // Closing the popup also has to clear the diff held by the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.model().diff(); }, 20000));

    // Cancelling the confirmation runs nothing; confirming merges.
    test::ScriptedPrompts prompts;
    card.prompts = &prompts;
    // The number is an index into the prompt's buttons, which are Merge (0) and Cancel (1), as
    // checked below.
    prompts.answer(1); // "Cancel"
    card.row("vesk/ahead").merge->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.answered == 1; }, 20000));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message + " | " + prompts.asked[0].informative,
              QString::fromUtf8("Merge vesk/ahead into main? | 1 commit · 1 file +1 −0. On conflicts the merge is "
                                "cancelled and nothing changes."));
    EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Merge", "Cancel"}));
    EXPECT_EQ(card.model().busy(), std::nullopt);
    prompts.answer(0); // "Merge"
    card.row("vesk/ahead").merge->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.answered == 2; }, 20000));
    // No events are processed between the end of the wait and these checks, so they see the merge
    // while it is still running. Its own row spins, and the other row's Remove is blocked until it
    // ends.
    EXPECT_EQ(card.model().busy(), QString("vesk/ahead"));
    EXPECT_TRUE(card.row("vesk/ahead").spinner->isTurning());
    EXPECT_FALSE(card.row("vesk/done").spinner->isTurning());
    EXPECT_FALSE(card.row("vesk/done").remove->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.model().busy(); }, 20000));
    EXPECT_TRUE(card.messageLabel()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.row("vesk/ahead").remove != nullptr; }, 20000))
        << "merged: nothing ahead any more";

    // Removing a branch whose copy holds work shows why it stays.
    box.write(copies.at(1).path.toStdString(), "wip.txt", "w\n");
    card.row("vesk/done").remove->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.model().busy(); }, 20000));
    ASSERT_FALSE(card.messageLabel()->isHidden());
    EXPECT_TRUE(card.messageLabel()->text().startsWith("Kept the copy with uncommitted changes"));
    open.setDocument(nullptr);
}

TEST(BranchesCard, AnEmptyRepositoryExplainsHowBranchesCome)
{
    GitSandbox box;
    // Without an open board the card works from the repository alone.
    BranchesCard card(q(box.newRepo("repo")));
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.model().loaded(); }, 20000));
    EXPECT_TRUE(card.emptyLabel()->text().startsWith("No agent branches yet."));
    EXPECT_FALSE(card.emptyLabel()->isHidden());
}

TEST(BranchesTile, PlacedAtThePointWhenFreeElseAtAFreePlace)
{
    Board board;
    board.repo = QUrl::fromLocalFile("/some/repo");
    Tile other;
    other.kind = "note";
    other.frame = QRectF(0, 0, 300, 300);
    board.tiles.push_back(other);
    BoardDocument doc(board);

    // The note covers 0 to 300 on both axes, so the wanted place is free and is used exactly as
    // given.
    const std::optional<QUuid> free = BranchesPlacement::addBranches(doc, QPointF(1000, 1000));
    ASSERT_TRUE(free);
    const Tile* t = doc.tile(*free);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, QString("branches"));
    EXPECT_EQ(t->title, QString("Branches"));
    EXPECT_EQ(t->cwd, QString("/some/repo"));
    EXPECT_EQ(t->command, QString());
    EXPECT_EQ(t->frame, QRectF(1000, 1000, 440, 420));

    // Just beside the note (within 20 points): moved to a free place clear of everything.
    const std::optional<QUuid> moved = BranchesPlacement::addBranches(doc, QPointF(310, 0));
    ASSERT_TRUE(moved);
    const QRectF frame = doc.tile(*moved)->frame;
    // The note ends at x = 300, so a card at 310 would leave a gap of only 10.
    EXPECT_NE(frame.topLeft(), QPointF(310, 0));
    for (const Tile& tile : doc.board().tiles) {
        if (tile.id == *moved)
            continue;
        // Each tile is grown by 20 on all sides; the note then reaches to 320. The first card is
        // checked as well, not just the note.
        EXPECT_FALSE(frame.intersects(tile.frame.adjusted(-20, -20, 20, 20)));
    }

    // A board without a repository has nothing to show branches of, so no tile is added.
    BoardDocument bare(Board{});
    EXPECT_EQ(BranchesPlacement::addBranches(bare, QPointF(0, 0)), std::nullopt);
    EXPECT_TRUE(bare.board().tiles.empty());
}

// The card lands where the menu was opened, even partly outside the view, and the view stays
// where the user looks: no scroll towards it, no selection.
using BranchesOnTheCanvas = CanvasFixture;

TEST_F(BranchesOnTheCanvas, AddingTheCardNeitherScrollsNorSelects)
{
    const QPointF origin = view->origin();
    // The place must lie at least partly outside the view, or the check that nothing scrolls would
    // prove nothing.
    ASSERT_FALSE(view->visibleRect().contains(QRectF(800, 600, 440, 420)));
    const std::optional<QUuid> id = BranchesPlacement::addBranches(*doc, QPointF(800, 600));
    ASSERT_TRUE(id);
    EXPECT_EQ(doc->tile(*id)->frame, QRectF(800, 600, 440, 420));
    // The canvas has already made a view for the tile, so it had its chance to scroll or select.
    ASSERT_NE(bridge->sync().tileView(*id), nullptr);
    // Longer than the glide a new tile outside the view gets.
    QTest::qWait(450);
    EXPECT_EQ(view->origin(), origin);
    EXPECT_EQ(doc->board().viewport.origin, origin);
    EXPECT_TRUE(bridge->selection().isEmpty());
}

// Qt reports a click only when press and release reach the same button. Rebuilding the rows in
// between must therefore not destroy the button being held.
TEST(BranchesCard, AClickActsWhenTheRowsChangeBetweenPressAndRelease)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    ASSERT_EQ(Worktrees::create(q(repo), {{0, "done"}, {1, "busy"}}).size(), 2u);
    const Tile busy = console("Claude 2", "vesk/busy");
    Board board;
    board.tiles = {busy};
    BoardDocument doc(board);
    OpenBoard open;
    open.setDocument(&doc);
    BranchesCard card(q(repo), &open);
    card.resize(440, 420);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.row("vesk/done").remove != nullptr; }, 20000));

    // The console is renamed while Remove is held down: the rows are made again.
    const QPointer<QPushButton> remove = card.row("vesk/done").remove;
    QTest::mousePress(remove, Qt::LeftButton);
    doc.edit([&](BoardDocument::Edit& e) { e.rename(busy.id, "Claude 3"); });
    // Lets the work queued by the rename run while the button is still down.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(remove) << "the held button went with its row";
    QTest::mouseRelease(remove, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.rowBranches().contains("vesk/done"); }, 20000));
    // The rename must not get lost either: the remaining row ends up with the new title.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.row("vesk/busy").console && card.row("vesk/busy").console->text() == "Claude 3"; }, 20000));
    open.setDocument(nullptr);
}
