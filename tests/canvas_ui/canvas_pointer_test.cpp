// The pointer and keys on the canvas: selecting by click, Shift-click and marquee, clicks on
// the empty board, placing the armed tile, panning (Space and the middle button) with the cursor
// stack left as it was after every path, and the delete key only while the canvas has the focus.
#include "canvas_fixture.h"

#include "canvas/ui/tile_view.h"
#include "orchestration/orchestration.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QSignalSpy>

namespace vesk::test {
namespace {

using PointerTest = CanvasFixture;

QList<QSet<QUuid>> selections(const QSignalSpy& spy)
{
    QList<QSet<QUuid>> out;
    for (const auto& args : spy)
        out.push_back(args.at(0).value<QSet<QUuid>>());
    return out;
}

TEST_F(PointerTest, ClickSelectsATileAloneAndBringsItToTheFront)
{
    QGraphicsItem* itemA = view->tileItem(a);
    QGraphicsItem* itemB = view->tileItem(b);
    ASSERT_TRUE(itemA && itemB);
    EXPECT_LT(itemA->zValue(), itemB->zValue());

    click(at(QPointF(200, 200)));
    EXPECT_EQ(bridge->selection(), QSet<QUuid>{a});
    EXPECT_GT(itemA->zValue(), view->tileItem(c)->zValue());
    EXPECT_GT(itemA->zValue(), itemB->zValue());

    // A click on a tile that is selected with others keeps them all (they move together).
    bridge->setSelection({a, b});
    click(at(QPointF(600, 200)));
    EXPECT_EQ(bridge->selection(), (QSet<QUuid>{a, b}));
    EXPECT_GT(itemB->zValue(), itemA->zValue());

    // Shift-click on a tile's body does not select it alone (Shift on the title bar toggles).
    bridge->setSelection({b});
    click(at(QPointF(200, 600)), Qt::ShiftModifier);
    EXPECT_EQ(bridge->selection(), QSet<QUuid>{b});
    click(at(QPointF(200, 515)), Qt::ShiftModifier);
    EXPECT_EQ(bridge->selection(), (QSet<QUuid>{b, c}));
}

TEST_F(PointerTest, ClicksOnTheEmptyBoard)
{
    QSignalSpy background(view.get(), &CanvasView::backgroundClicked);
    bridge->setSelection({a, b});
    click(at(QPointF(950, 750)), Qt::ShiftModifier);
    EXPECT_EQ(background.count(), 1);
    EXPECT_EQ(bridge->selection(), (QSet<QUuid>{a, b}));

    click(at(QPointF(950, 750)));
    EXPECT_EQ(background.count(), 2);
    EXPECT_TRUE(bridge->selection().isEmpty());

    // With an armed tile the click places it and does nothing else.
    std::optional<QPointF> placedAt;
    bridge->placeHook = [&](BoardDocument&, QPointF p) {
        placedAt = p;
        return true;
    };
    bridge->setSelection({c});
    press(at(QPointF(700, 400)));
    drag(at(QPointF(750, 450)));
    release(at(QPointF(750, 450)));
    ASSERT_TRUE(placedAt.has_value());
    EXPECT_EQ(*placedAt, QPointF(700, 400));
    EXPECT_EQ(background.count(), 2);
    EXPECT_EQ(bridge->selection(), QSet<QUuid>{c});
    EXPECT_FALSE(view->marqueeItem()->isVisible());
}

TEST_F(PointerTest, MarqueeSelectsWhatItTouchesAsItGrowsAndShrinks)
{
    QSignalSpy spy(bridge.get(), &BoardCanvas::selectionChanged);
    press(at(QPointF(50, 50)));
    drag(at(QPointF(200, 150)));  // touches A
    EXPECT_TRUE(view->marqueeItem()->isVisible());
    drag(at(QPointF(210, 160)));  // still A: nothing sent
    drag(at(QPointF(600, 160)));  // A and B
    drag(at(QPointF(300, 160)));  // back to A
    release(at(QPointF(300, 160)));
    EXPECT_FALSE(view->marqueeItem()->isVisible());
    EXPECT_EQ(selections(spy), (QList<QSet<QUuid>>{{a}, {a, b}, {a}}));

    // With Shift the marquee adds to the selection held at the press; over tiles already
    // selected nothing changes and nothing is sent.
    spy.clear();
    bridge->setSelection({a, c});
    spy.clear();
    press(at(QPointF(50, 50)), Qt::LeftButton, Qt::ShiftModifier);
    drag(at(QPointF(200, 600)), Qt::LeftButton, Qt::ShiftModifier);
    release(at(QPointF(200, 600)), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(spy.count(), 0);
    press(at(QPointF(450, 50)), Qt::LeftButton, Qt::ShiftModifier);
    drag(at(QPointF(600, 150)), Qt::LeftButton, Qt::ShiftModifier);
    release(at(QPointF(600, 150)), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(bridge->selection(), (QSet<QUuid>{a, b, c}));
}

TEST_F(PointerTest, PanningMovesTheBoardWithThePointerAndLeavesTheCursorStackAsItWas)
{
    view->setViewport(QPointF(4000, 4000), 0.5);
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);

    // Middle button at zoom 0.5: twice the pointer distance in board points.
    press(QPoint(500, 500), Qt::MiddleButton);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    drag(QPoint(400, 450), Qt::MiddleButton);
    release(QPoint(400, 450), Qt::MiddleButton);
    EXPECT_EQ(view->origin(), QPointF(4200, 4100));
    EXPECT_EQ(doc->board().viewport.origin, QPointF(4200, 4100));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Space held (the board keys hold it), then a left drag: open hand, closed hand, back to
    // the open hand, none.
    view->setSpaceHeld(true);
    view->setSpaceHeld(true);  // held again pushes nothing
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    press(QPoint(500, 500));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    drag(QPoint(520, 500));
    release(QPoint(520, 500));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
    view->setSpaceHeld(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(view->origin(), QPointF(4160, 4100));
    EXPECT_TRUE(bridge->selection().isEmpty());

    // Space let go in the middle of a pan.
    view->setSpaceHeld(true);
    press(QPoint(500, 500));
    view->setSpaceHeld(false);
    release(QPoint(500, 500));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Space held while the focus goes elsewhere (its key-up never reaches the canvas).
    QLineEdit elsewhere;
    elsewhere.show();
    view->setSpaceHeld(true);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view.get(), &out);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(view->spaceHeld());

    // A view that goes away in the middle of a pan takes its cursors with it.
    view->setFocus();
    view->setSpaceHeld(true);
    press(QPoint(500, 500));
    EXPECT_EQ(view->pushedCursors(), 2);
    bridge.reset();
    view.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The Link button of a card on the canvas puts its tile into connect mode, the Link button of
// another card moves connect mode there, and a second click takes it out again.
TEST_F(PointerTest, TheLinkButtonTogglesConnectMode)
{
    const Tile list = cardTile(QStringLiteral("L"), QRectF(500, 500, 300, 200), QStringLiteral("checklist"));
    const Tile board = cardTile(QStringLiteral("K"), QRectF(900, 500, 300, 200), QStringLiteral("kanban"));
    // A board links only where it has an agent to link.
    Tile codex = cardTile(QStringLiteral("Codex 1"), QRectF(1500, 100, 640, 420), QStringLiteral("codex"));
    codex.command = QStringLiteral("cat");
    doc->edit([&](BoardDocument::Edit& e) {
        e.insert(list);
        e.insert(board);
        e.insert(codex);
    });
    const auto clickLink = [&](const QUuid& id) {
        TileView* tile = bridge->sync().tileView(id);
        ASSERT_TRUE(tile);
        const QRectF link = tile->buttonRect(TileView::Region::link);
        ASSERT_FALSE(link.isEmpty());
        click(at(tile->mapToScene(link.center())));
    };
    ConnectMode& mode = owners.orchestration.connectMode();
    ASSERT_EQ(mode.connecting(), std::nullopt);

    clickLink(list.id);
    EXPECT_EQ(mode.connecting(), list.id);
    clickLink(board.id);
    EXPECT_EQ(mode.connecting(), board.id);
    clickLink(board.id);
    EXPECT_EQ(mode.connecting(), std::nullopt);
}

} // namespace
} // namespace vesk::test
