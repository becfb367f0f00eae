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

#include <memory>

namespace vesk {
namespace {

// A board of one agent console, "Claude 1", open in a mission map of 1088 × 700 points.
struct OneAgentMap {
    static Board boardOf(const Tile& tile)
    {
        Board board;
        board.tiles = {tile};
        return board;
    }
    static Tile agent()
    {
        Tile a;
        a.kind = "claude";
        a.title = "Claude 1";
        return a;
    }

    OneAgentMap() : a(agent()), document(boardOf(a))
    {
        open.setDocument(&document);
        view = std::make_unique<MissionMapView>(open, orders->consoles(), overlays);
        view->resize(1088, 700);
    }

    Tile a;
    BoardDocument document;
    test::OrdersSet orders;
    OpenBoard open;
    Overlays overlays;
    std::unique_ptr<MissionMapView> view;
};

// A filter chip clicked with the mouse filters and leaves the focus (and its frame) where it was.
TEST(MissionMapChips, AClickedChipFiltersWithoutTakingTheFocus)
{
    OneAgentMap map;
    MissionMapView& view = *map.view;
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
    OneAgentMap map;
    MissionMapView& view = *map.view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.counts(), "agents: 1 · groups: 0");

    view.hide();
    Tile b = map.a;
    b.id = QUuid::createUuid();
    b.title = "Claude 2";
    map.document.edit([&](BoardDocument::Edit& e) { e.insert(b); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.counts(), "agents: 1 · groups: 0");

    view.show();
    EXPECT_EQ(view.counts(), "agents: 2 · groups: 0");
    // Open, it follows the board again.
    map.document.edit([&](BoardDocument::Edit& e) { e.remove(b.id); });
    EXPECT_TRUE(test::waitFor([&] { return view.counts() == "agents: 1 · groups: 0"; }, 20000));
}

} // namespace
} // namespace vesk
