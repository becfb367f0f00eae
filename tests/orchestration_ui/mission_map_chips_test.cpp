#include "orchestration/ui/mission_map_view.h"
#include "board/board_document.h"
#include "orchestration/open_board.h"
#include "shell/overlays.h"
#include "support/orders_set.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vesk {
namespace {

// A filter chip clicked with the mouse filters and leaves the focus (and its frame) where it was.
TEST(MissionMapChips, AClickedChipFiltersWithoutTakingTheFocus)
{
    Tile a;
    a.kind = "claude";
    a.title = "Claude 1";
    Board board;
    board.tiles = {a};
    BoardDocument document(board);
    test::OrdersSet orders;
    OpenBoard open;
    open.setDocument(&document);
    Overlays overlays;
    MissionMapView view(open, orders->consoles(), overlays);
    view.resize(1088, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.refresh();

    QPushButton* working = nullptr;
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == view.chipText(MissionMap::Filter::working))
            working = b;
    ASSERT_TRUE(working);
    view.activateWindow();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::mouseClick(working, Qt::LeftButton);
    EXPECT_EQ(view.emptyNotice(), "Nobody matches this filter");
    EXPECT_FALSE(working->hasFocus());
}

// Closed, the map follows nothing (every agent's edit changes the board); opened, it shows the
// board as it is then.
TEST(MissionMapView, ClosedItIsDrawnAgainOnlyWhenItOpens)
{
    Tile a;
    a.kind = "claude";
    a.title = "Claude 1";
    Board board;
    board.tiles = {a};
    BoardDocument document(board);
    test::OrdersSet orders;
    OpenBoard open;
    open.setDocument(&document);
    Overlays overlays;
    MissionMapView view(open, orders->consoles(), overlays);
    view.resize(1088, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.counts(), "agents: 1 · groups: 0");

    view.hide();
    Tile b = a;
    b.id = QUuid::createUuid();
    b.title = "Claude 2";
    document.edit([&](BoardDocument::Edit& e) { e.insert(b); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.counts(), "agents: 1 · groups: 0");

    view.show();
    EXPECT_EQ(view.counts(), "agents: 2 · groups: 0");
    // Open, it follows the board again.
    document.edit([&](BoardDocument::Edit& e) { e.remove(b.id); });
    EXPECT_TRUE(test::waitFor([&] { return view.counts() == "agents: 1 · groups: 0"; }, 20000));
}

} // namespace
} // namespace vesk
