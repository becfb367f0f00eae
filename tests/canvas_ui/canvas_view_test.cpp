// The canvas's viewport: what the view shows, what it writes back to the board, zoom steps,
// the zoom refresh of the tiles, fitting and framing, and the board notifications it answers.
#include "canvas_fixture.h"

#include "ui_kit/theme.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace vesk::test {
namespace {

using ViewTest = CanvasFixture;

void waitZoomSettled(CanvasView& v)
{
    ASSERT_TRUE(waitFor([&] { return v.zoom() == v.targetZoom(); }, 20000));
}

TEST_F(ViewTest, ShowsTheViewportAndWritesEveryScrollAndZoomStepToTheBoard)
{
    view->setViewport(QPointF(2000, 3000), 0.5);
    EXPECT_EQ(view->mapToScene(QPoint(0, 0)), QPointF(2000, 3000));
    EXPECT_EQ(view->mapToScene(QPoint(500, 400)), QPointF(3000, 3800));
    EXPECT_EQ(doc->board().viewport.origin, QPointF(2000, 3000));
    EXPECT_EQ(doc->board().viewport.zoom, 0.5);

    // Scrolling with the wheel changes only the viewport signal of the document.
    QSignalSpy viewportSpy(doc.get(), &BoardDocument::viewportChanged);
    QSignalSpy tileSpy(doc.get(), &BoardDocument::tileChanged);
    wheel(QPoint(900, 700), QPoint(0, -120));
    EXPECT_EQ(doc->board().viewport.origin, QPointF(2000, 3000 + 80));
    // Ctrl + wheel zooms about the pointer: the board point under it stays put (the view
    // scrolls by whole pixels: within half a pixel).
    const QPointF under = view->mapToScene(QPoint(900, 700));
    wheel(QPoint(900, 700), QPoint(0, 120), Qt::ControlModifier);
    EXPECT_NEAR(doc->board().viewport.zoom, 0.6, 1e-9);
    EXPECT_NEAR(view->mapToScene(QPoint(900, 700)).x(), under.x(), 0.5 / 0.6 + 1e-6);
    EXPECT_NEAR(view->mapToScene(QPoint(900, 700)).y(), under.y(), 0.5 / 0.6 + 1e-6);
    EXPECT_EQ(view->origin(), under - QPointF(900, 700) / 0.6);
    EXPECT_EQ(viewportSpy.count(), 2);
    EXPECT_EQ(tileSpy.count(), 0);
    EXPECT_EQ(doc->board().viewport.origin, view->origin());
}

TEST_F(ViewTest, ViewportFromTheBoardFileIsClamped)
{
    const double kNan = std::nan("");
    const struct {
        QPointF origin;
        double zoom;
        QPointF wantOrigin;
        double wantZoom;
    } cases[] = {
        {QPointF(100, 200), 0, QPointF(100, 200), 1},
        {QPointF(100, 200), -2, QPointF(100, 200), 1},
        {QPointF(100, 200), kNan, QPointF(100, 200), 1},
        {QPointF(100, 200), 7, QPointF(100, 200), 2},
        {QPointF(100, 200), 0.01, QPointF(100, 200), 0.1},
        {QPointF(-500, 50000), 1, QPointF(0, 24000 - 800), 1},
        {QPointF(kNan, std::numeric_limits<double>::infinity()), 1, QPointF(0, 0), 1},
    };
    for (const auto& c : cases) {
        Board next = doc->board();
        next.viewport = {c.origin, c.zoom};
        doc->replace(next);
        EXPECT_EQ(view->zoom(), c.wantZoom) << c.zoom;
        EXPECT_EQ(view->origin(), c.wantOrigin) << c.origin.x() << "," << c.origin.y();
        // What the view shows is what the board keeps.
        EXPECT_EQ(doc->board().viewport.zoom, view->zoom());
        EXPECT_EQ(doc->board().viewport.origin, view->origin());
    }
}

TEST_F(ViewTest, ZoomStepsByName)
{
    view->applyZoom(QStringLiteral("in"));
    waitZoomSettled(*view);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.25);
    view->applyZoom(QStringLiteral("out"));
    waitZoomSettled(*view);
    EXPECT_DOUBLE_EQ(view->zoom(), 1.0);

    // Steps taken in quick succession go on from where the animation is heading.
    view->zoomIn();
    view->zoomIn();
    view->zoomIn();
    view->zoomIn();
    waitZoomSettled(*view);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.0);
    view->zoomIn();
    waitZoomSettled(*view);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.0);

    // Anything but in, out and fit returns to 100 %.
    for (const QString& how : {QString(), QStringLiteral("100"), QStringLiteral("sideways")}) {
        view->setViewport(view->origin(), 0.3);
        view->applyZoom(how);
        waitZoomSettled(*view);
        EXPECT_DOUBLE_EQ(view->zoom(), 1.0) << how.toStdString();
    }
}

TEST_F(ViewTest, FitFrameAndCentre)
{
    // Fit all: the three tiles span 700 x 600; the usable height of 560 decides.
    view->setViewport(QPointF(5000, 5000), 0.5);
    view->applyZoom(QStringLiteral("fit"));
    EXPECT_DOUBLE_EQ(view->zoom(), 560.0 / 600.0);
    const QRectF visible = view->visibleRect();
    EXPECT_TRUE(visible.contains(QRectF(100, 100, 700, 600)));

    // Frame one tile with its margin; ids without a tile change nothing.
    const QPointF before = view->origin();
    view->frameTiles(QList<QUuid>{QUuid::createUuid()});
    view->frameTiles(QList<QUuid>{});
    EXPECT_EQ(view->origin(), before);
    view->frameTiles(QList<QUuid>{b});
    EXPECT_TRUE(view->visibleRect().contains(QRectF(460, 50, 380, 300)));

    view->centreOn(QPointF(6000, 7000));
    EXPECT_EQ(view->visibleRect().center(), QPointF(6000, 7000));
    EXPECT_EQ(doc->board().viewport.origin, view->origin());

    // Fit on a board without tiles changes nothing.
    doc->edit([&](BoardDocument::Edit& e) {
        e.remove(a);
        e.remove(b);
        e.remove(c);
    });
    const QPointF o = view->origin();
    view->applyZoom(QStringLiteral("fit"));
    EXPECT_EQ(view->origin(), o);
}

TEST_F(ViewTest, TilesAreRefreshedOnceAfterABurstOfZoomChangesAndNeverForScrolling)
{
    QSignalSpy refreshed(view.get(), &CanvasView::zoomRefreshed);
    for (int i = 0; i < 20; ++i)
        view->scrollTo(QPointF(1000 + i * 10, 1000));
    EXPECT_FALSE(view->zoomRefreshPending());

    for (double z : {0.9, 0.8, 0.7, 0.6})
        view->setViewport(view->origin(), z);
    EXPECT_TRUE(view->zoomRefreshPending());
    ASSERT_TRUE(waitFor([&] { return refreshed.count() > 0; }, 20000));
    QTest::qWait(CanvasView::kZoomRefreshMs * 2);
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_DOUBLE_EQ(refreshed.at(0).at(0).toDouble(), 0.6);
    EXPECT_EQ(view->hostZoom(), 0.6);
}

TEST_F(ViewTest, TheDotGridLandsOnEveryStepAtAnyZoomAndScroll)
{
    const QRgb canvas = Theme::canvas().rgb();
    // An empty stretch of board, scrolled by fractions of a step, at zooms whose step is a
    // whole, a half and an odd number of pixels.
    const struct {
        QPointF origin;
        double zoom;
    } cases[] = {{{2400, 2400}, 1}, {{2410, 2405}, 1}, {{2400, 2400}, 0.5}, {{2413, 2407}, 0.7}, {{2401, 2399}, 1.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        view->setViewport(c.origin, c.zoom);
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dots = 0, gaps = 0;
        for (int j = 101; j <= 110; ++j) {
            for (int i = 101; i <= 115; ++i) {
                // A grid point: its pixel or a neighbour carries the dot.
                const QPointF at = view->mapFromScene(QPointF(i * 24, j * 24));
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = shot.pixel(int(std::floor(at.x())) + dx, int(std::floor(at.y())) + dy) != canvas;
                dots += found;
                // Halfway between grid points: the bare canvas.
                const QPoint mid = view->mapFromScene(QPointF(i * 24 + 12, j * 24 + 12));
                gaps += shot.pixel(mid) == canvas;
            }
        }
        EXPECT_EQ(dots, 150);
        EXPECT_EQ(gaps, 150);
    }
}

TEST_F(ViewTest, NewTileOutsideTheViewIsScrolledIntoViewButOneInsideIsNot)
{
    const QPointF start = view->origin();
    doc->edit([&](BoardDocument::Edit& e) { e.insert(cardTile(QStringLiteral("D"), QRectF(200, 300, 100, 100))); });
    QTest::qWait(400);
    EXPECT_EQ(view->origin(), start);

    doc->edit([&](BoardDocument::Edit& e) { e.insert(cardTile(QStringLiteral("E"), QRectF(9000, 9000, 400, 200))); });
    ASSERT_TRUE(waitFor([&] { return view->visibleRect().contains(QRectF(9000, 9000, 400, 200)); }, 20000));
    EXPECT_EQ(doc->board().viewport.origin, view->origin());

    // Tiles placed and then fitted at once (a stamped preset): the fit stands, the reveal's
    // glide towards the new tiles does not carry on over it.
    doc->edit([&](BoardDocument::Edit& e) { e.insert(cardTile(QStringLiteral("F"), QRectF(2000, 2000, 600, 400))); });
    view->fitAll();
    const QPointF fitted = view->origin();
    const double zoom = view->zoom();
    QTest::qWait(450);
    EXPECT_EQ(view->origin(), fitted);
    EXPECT_EQ(view->zoom(), zoom);
}

} // namespace
} // namespace vesk::test
