// How a tile paints on the canvas: what its children's painter carries and what shows at its
// rounded corners.
#include "board/board.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// The border is stroked band by band onto pictures of its own and copied: it looks as the rounded
// rectangle stroked straight onto the painter does, at any zoom, at any fraction of a pixel, in
// any pen, over the board or over nothing, and where the painter's device cuts the tile off.
// A pen of a device pixel or less is drawn as a hairline, whose pieces meet on a pixel they each
// blend onto: there the copied border holds one of them, a step or five of difference on the
// few pixels where the arcs meet the sides.
TEST(TilePaint, TheBorderLooksAsTheRoundedRectangleStrokedStraightOntoThePainter)
{
    struct Case {
        const char* name;
        double scale;
        QPointF at;      // where the frame's corner lands on the device, in pixels
        QSizeF size;     // the frame, in points
        double width;    // the pen
        QColor color;
        QColor under;    // what the picture holds before
    };
    const QColor border = QColor::fromRgbF(1, 1, 1, 0.08f);
    const QColor dark = QColor::fromRgbF(0.098f, 0.094f, 0.09f);
    const Case cases[] = {
        {"zoom 1 on whole pixels", 1, QPointF(3, 4), QSizeF(320, 200), 1, border, Qt::transparent},
        {"a zoom step in, fractions of a pixel", 0.625, QPointF(7.3, 5.81), QSizeF(600, 400), 1, border, Qt::transparent},
        {"zoomed out far", 0.41, QPointF(2.55, 1.2), QSizeF(600, 600), 1.5, border, dark},
        {"zoomed in", 2.37, QPointF(10.49, 3.5), QSizeF(180, 140), 2, QColor(0x4a, 0x9e, 0xff), dark},
        {"opaque pen over the board", 0.8, QPointF(0.25, 0.75), QSizeF(400, 300), 1.5, QColor(0xf5, 0xa5, 0x24), dark},
        {"a tile too small for an empty middle", 1.3, QPointF(4.4, 4.6), QSizeF(30, 22), 2, border, dark},
        {"cut off by the device at the left and the top", 1.1, QPointF(-40.3, -25.7), QSizeF(500, 400), 1.5, border, dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF frame(QPointF(), c.size);
        const QSize device = c.at.x() < 0 ? QSize(600, 480) : (c.size * c.scale).toSize() + QSize(20, 20);
        const auto paint = [&](bool straight) {
            QImage image(device, QImage::Format_ARGB32_Premultiplied);
            image.fill(c.under);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.at);
            p.scale(c.scale, c.scale);
            const QPen pen(c.color, c.width);
            if (straight) {
                p.setPen(pen);
                p.drawRoundedRect(frame.adjusted(c.width / 2, c.width / 2, -c.width / 2, -c.width / 2),
                                  TileView::cornerRadius, TileView::cornerRadius);
            } else {
                TileView::strokeBorder(p, frame, pen, TileView::cornerRadius);
            }
            return image;
        };
        const QImage expected = paint(true);
        const QImage drawn = paint(false);
        int worst = 0, beyondAStep = 0;
        QPoint where;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = expected.pixel(x, y), b = drawn.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                beyondAStep += d > 1;
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        if (c.width * c.scale > 1) {
            // The blend of a picture rounds as the blend of a stroke does, to a step at most.
            EXPECT_LE(worst, 1) << "differs by " << worst << " at " << where.x() << "," << where.y();
        } else {
            EXPECT_LE(worst, 6) << "differs by " << worst << " at " << where.x() << "," << where.y();
            EXPECT_LE(beyondAStep, 8 * 4) << "pixels differing by more than a step (four at each join at most)";
        }
        // Something was stroked to compare.
        QImage blank(device, QImage::Format_ARGB32_Premultiplied);
        blank.fill(c.under);
        EXPECT_NE(expected, blank);
    }
}
