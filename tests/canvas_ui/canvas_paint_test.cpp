// How the canvas paints a frame with a web page laid over the board: the clip its items are
// painted under, and what shows on the screen.
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/mapped_child.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace vesk;

namespace {

// A board item of one colour that notes how often it was painted and the most rectangles the
// clip of the device it was painted on ever had.
class ClipProbe : public QGraphicsRectItem {
public:
    ClipProbe(const QRectF& rect, QColor colour) : QGraphicsRectItem(rect)
    {
        setBrush(colour);
        setPen(Qt::NoPen);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        ++paints;
        // The device's clip: the region of the paint event the painter was opened in.
        mostClipRects = std::max(mostClipRects, int(painter->paintEngine()->systemClip().rectCount()));
        QGraphicsRectItem::paint(painter, option, widget);
    }
    int paints = 0;
    int mostClipRects = 0;
};

// Stands for a web page over the board: a page with an opaque widget inside it (the web
// engine's own), rounded by a mask of many rectangles.
class OpaquePage : public QWidget {
public:
    explicit OpaquePage(const QSize& size, double radius)
    {
        resize(size);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
        setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        inner = new Inner(this);
        inner->setGeometry(rect());
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (inner)
            inner->setGeometry(rect());
    }
    class Inner : public QWidget {
    public:
        explicit Inner(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
    };
    Inner* inner = nullptr;
};

// A canvas at zoom 1 over a board item of one colour, with a page kept on a board rectangle.
struct PageOverBoard {
    PageOverBoard()
    {
        view.resize(600, 400);
        view.setViewport(QPointF(0, 0), 1);
        view.scene()->addItem(board);
        view.show();
        mapped = std::make_unique<MappedChild>(&view, page);
        mapped->setSceneRect(QRectF(pageRect));
        mapped->refresh();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
    }
    QImage screen() const { return view.screen()->grabWindow(view.winId()).toImage(); }
    // Paints the whole canvas as a frame of the application does; the most rectangles of the clip
    // the board item was painted under.
    int frame()
    {
        board->paints = 0;
        board->mostClipRects = 0;
        view.viewport()->repaint();
        EXPECT_GT(board->paints, 0);
        return board->mostClipRects;
    }

    CanvasView view;
    ClipProbe* board = new ClipProbe(QRectF(0, 0, 600, 400), Qt::red);
    const QRect pageRect{100, 80, 240, 200};
    OpaquePage* page = new OpaquePage(pageRect.size(), 20);
    std::unique_ptr<MappedChild> mapped;
};

} // namespace

// A page's rounded mask is a region of many rectangles; cut out of the viewport's, it left the
// board's items painted under a clip of as many (where the raster engine blended every picture
// line by line). The board is painted under a clip of one rectangle, also once the page's widget
// says again that it paints opaque (the web engine does when the page's background changes), and
// the screen shows the board around the page, at its rounded corners too, and the page inside
// them.
TEST(CanvasPaint, APageOverTheBoardLeavesItsItemsOneRectangleOfClip)
{
    PageOverBoard f;
    ASSERT_TRUE(f.page->isVisible());
    ASSERT_GT(f.page->mask().rectCount(), 10);
    EXPECT_EQ(f.frame(), 1);
    f.page->inner->setAttribute(Qt::WA_OpaquePaintEvent);
    EXPECT_EQ(f.frame(), 1) << "after the page's widget said it paints opaque again";

    const QImage shot = f.screen();
    ASSERT_FALSE(shot.isNull());
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    const QRect p = f.pageRect;
    const struct {
        QPoint at;
        QRgb want;
        const char* what;
    } pixels[] = {
        {QPoint(20, 20), red, "the board away from the page"},
        {QPoint(p.right() + 5, p.center().y()), red, "the board beside the page"},
        {p.center(), green, "the page"},
        {QPoint(p.center().x(), p.top()), green, "the page's top edge"},
        {p.topLeft() + QPoint(1, 1), red, "outside the page's top left rounded corner"},
        {p.bottomRight() - QPoint(1, 1), red, "outside the page's bottom right rounded corner"},
        {p.topLeft() + QPoint(12, 12), green, "inside the page's top left rounded corner"},
    };
    for (const auto& c : pixels)
        EXPECT_EQ(QColor(shot.pixel(c.at)).name(), QColor(c.want).name()) << c.what;
}

// What the page covers stays its own: the page repainting itself (a page that scrolls or
// animates) paints none of the board beneath it, and the board at its corners stays.
TEST(CanvasPaint, APageRepaintingItselfPaintsNoneOfTheBoard)
{
    PageOverBoard f;
    f.frame();
    f.board->paints = 0;
    f.page->inner->repaint();
    f.page->repaint(QRect(QPoint(0, 0), f.pageRect.size()));
    EXPECT_EQ(f.board->paints, 0);

    f.board->mostClipRects = 0;
    // A repaint reaching past the page still paints the board, under one rectangle of clip.
    f.view.viewport()->repaint(f.pageRect.adjusted(-10, -10, 10, 10));
    EXPECT_GT(f.board->paints, 0);
    EXPECT_EQ(f.board->mostClipRects, 1);
    const QImage shot = f.screen();
    EXPECT_EQ(QColor(shot.pixel(f.pageRect.topLeft() + QPoint(1, 1))).name(), QColor(Qt::red).name());
    EXPECT_EQ(QColor(shot.pixel(f.pageRect.center())).name(), QColor(Qt::green).name());
}
