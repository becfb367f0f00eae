// Items of the board that a click of their own takes away: the tile closed by its own Close
// button, the connect cover whose click ends connect mode. Each goes from the board at once,
// and is deleted only once the event it is handling is over: deleted inside it, whatever
// delivers the event (the scene, a card's proxy) may still reach it after the handler returns.
#include "canvas_fixture.h"

#include "canvas/ui/tile_view.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/connect_overlay.h"

#include <QGraphicsScene>
#include <QPointer>

namespace vesk::test {
namespace {

using OwnClickTest = CanvasFixture;

// The point of the view over a point of a tile item.
QPoint over(const CanvasView& view, const QGraphicsItem& item, QPointF local)
{
    return view.mapFromScene(item.mapToScene(local));
}

void deleteLaterOnes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(OwnClickTest, ATileClosedByItsOwnCloseButtonOutlivesTheClick)
{
    QPointer<TileView> tile = bridge->sync().tileView(a);
    ASSERT_TRUE(tile);
    click(over(*view, *tile, tile->buttonRect(TileView::Region::close).center()));

    EXPECT_EQ(doc->tile(a), nullptr) << "the click closed the tile";
    EXPECT_EQ(bridge->sync().tileView(a), nullptr);
    EXPECT_FALSE(view->tileIds().contains(a));
    ASSERT_FALSE(tile.isNull()) << "deleted inside its own click";
    EXPECT_EQ(tile->scene(), nullptr) << "off the board at once";
    deleteLaterOnes();
    EXPECT_TRUE(tile.isNull());
    // The other tiles are where they were, and still take clicks.
    ASSERT_NE(bridge->sync().tileView(b), nullptr);
    TileView* other = bridge->sync().tileView(b);
    click(over(*view, *other, other->buttonRect(TileView::Region::close).center()));
    EXPECT_EQ(doc->tile(b), nullptr);
}

TEST_F(OwnClickTest, TheConnectCoverWhoseClickEndsConnectModeOutlivesTheClick)
{
    Tile orchestrator = cardTile(QStringLiteral("Orchestrator 1"), QRectF(1000, 100, 360, 440), QStringLiteral("orchestrator"));
    Tile codex = cardTile(QStringLiteral("Codex 1"), QRectF(1500, 100, 640, 420), QStringLiteral("codex"));
    codex.command = QStringLiteral("cat");
    doc->edit([&](BoardDocument::Edit& e) {
        e.insert(orchestrator);
        e.insert(codex);
    });
    auto& o = owners.orchestration;
    o.openBoard().setDocument(doc.get());
    o.connectMode().setConnecting(orchestrator.id);

    TileView* target = bridge->sync().tileView(codex.id);
    ASSERT_NE(target, nullptr);
    QPointer<ConnectOverlay> cover;
    for (QGraphicsItem* child : target->childItems())
        if (auto* c = dynamic_cast<ConnectOverlay*>(child))
            cover = c;
    ASSERT_TRUE(cover);
    view->setViewport(QPointF(1000, 0), 1);
    click(at(QPointF(1800, 300)));

    ASSERT_TRUE(doc->tile(orchestrator.id)->links.has_value());
    EXPECT_EQ(*doc->tile(orchestrator.id)->links, std::vector<QUuid>{codex.id});
    EXPECT_FALSE(o.connectMode().connecting().has_value());
    EXPECT_EQ(target->connectShown(), std::nullopt);
    ASSERT_FALSE(cover.isNull()) << "deleted inside its own click";
    EXPECT_FALSE(cover->isVisible());
    deleteLaterOnes();
    EXPECT_TRUE(cover.isNull());
    o.openBoard().setDocument(nullptr);
}

} // namespace
} // namespace vesk::test
