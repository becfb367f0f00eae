// How a tile paints on the canvas: what its children's painter carries and what shows at its
// rounded corners.
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// An item that notes the painter it is given.
class PainterProbe : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        ++paints;
        // A clip path (the rounded frame) shows as a region of many rectangles.
        clipIsRect = !painter->hasClipping() || painter->clipRegion().rectCount() <= 1;
        smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    }
    int paints = 0;
    bool clipIsRect = false;
    bool smooth = true;
};

Tile flatCard(QRectF frame)
{
    Tile t;
    t.kind = QStringLiteral("paint-test-flat");
    t.title = QStringLiteral("Flat");
    t.frame = frame;
    return t;
}

} // namespace

// The tile clips none of its children to its rounded frame (a clip path made every frame blend
// line by line); still no card shows past the rounded corners, and inside them it does.
TEST(TilePaint, ChildrenGetNoClipPathYetACardStopsAtTheRoundedCorners)
{
    TileContent::registerFactory("paint-test-flat", [](const Tile&, const CardContext&) -> QWidget* {
        auto* w = new QWidget;
        w->setAutoFillBackground(true);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, Qt::red);
        w->setPalette(palette);
        return w;
    });
    QGraphicsScene scene(0, 0, 2000, 2000);
    const QRectF frame(100, 100, 300, 200);
    auto* tile = new TileView(flatCard(frame), CardContext{});
    scene.addItem(tile);
    auto* probe = new PainterProbe(QRectF(20, 60, 50, 50), tile);

    QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    {
        QPainter p(&image);
        scene.render(&p, QRectF(QPointF(), frame.size()), frame);
    }
    TileContent::registerFactory("paint-test-flat", {});
    ASSERT_GT(probe->paints, 0);
    EXPECT_TRUE(probe->clipIsRect) << "a child of the tile is painted under a clip path";

    const QRgb background = qRgb(0, 0, 255);
    const QRgb card = qRgb(255, 0, 0);
    const int w = image.width(), h = image.height();
    // The bottom corners lie in the card's body: outside the arc the board shows, inside it the card.
    EXPECT_EQ(image.pixel(0, h - 1), background);
    EXPECT_EQ(image.pixel(w - 1, h - 1), background);
    EXPECT_EQ(image.pixel(1, h - 2), background);
    EXPECT_EQ(image.pixel(6, h - 10), card);
    EXPECT_EQ(image.pixel(w - 7, h - 20), card);
    EXPECT_EQ(image.pixel(w / 2, h - 3), card);
}

// The canvas copies the items' cached pictures unfiltered; a tile asks for the filter itself for
// its icons (drawn from pixmaps of twice their size), so it paints the same whatever the painter
// was set to, and leaves the painter's hint as it found it.
TEST(TilePaint, IconsAreFilteredWhateverThePainterAsksAndTheCanvasCopiesUnfiltered)
{
    TileView tile(flatCard(QRectF(0, 0, 320, 200)), CardContext{}, TileView::Content::onDemand);
    auto paint = [&](bool smooth) {
        QImage image(200, 130, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.scale(0.6, 0.6);
        QStyleOptionGraphicsItem option;
        option.exposedRect = tile.boundingRect();
        tile.paint(&p, &option, nullptr);
        EXPECT_EQ(p.testRenderHint(QPainter::SmoothPixmapTransform), smooth);
        return image;
    };
    EXPECT_EQ(paint(false), paint(true));

    CanvasView view;
    view.resize(600, 400);
    auto* probe = new PainterProbe(QRectF(0, 0, 100, 100));
    view.scene()->addItem(probe);
    view.setViewport(QPointF(0, 0), 1);
    view.viewport()->grab();
    ASSERT_GT(probe->paints, 0);
    EXPECT_FALSE(probe->smooth) << "the canvas's painter filters pixmaps: cached pictures are blended line by line";
}
