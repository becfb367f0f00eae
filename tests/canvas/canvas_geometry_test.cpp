#include "canvas/canvas_geometry.h"
#include "canvas/local_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
namespace G = vesk::CanvasGeometry;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

struct FitCase {
    const char* what;
    QRectF rect;
    QSizeF view;
    double zoom;
    QPointF origin;
};

} // namespace

TEST(CanvasGeometry, FitTable)
{
    // A 1000 x 800 view has a usable area of 800 x 560 inside the margins.
    const FitCase cases[] = {
        // Smaller than the usable area: zoom exactly 1, centred inside the margins.
        {"small", QRectF(1000, 1000, 400, 200), QSizeF(1000, 800), 1.0, QPointF(1000 - 110 - 200, 1000 - 70 - 180)},
        // Twice as wide as the usable area: width decides, the height gets the spare room.
        {"wide", QRectF(0, 0, 1600, 560), QSizeF(1000, 800), 0.5, QPointF(-220, -140 - 280)},
        // Usable width negative: the minimum zoom.
        {"narrow view", QRectF(100, 100, 500, 500), QSizeF(150, 800), 0.1, QPointF(100 - 1100, 100 - 700 - 2550)},
        // Zero width: the height ratio alone (560 / 1120).
        {"zero width", QRectF(500, 500, 0, 1120), QSizeF(1000, 800), 0.5, QPointF(500 - 220 - 800, 500 - 140)},
        // Zero width and height: zoom 1.
        {"point", QRectF(500, 500, 0, 0), QSizeF(1000, 800), 1.0, QPointF(500 - 110 - 400, 500 - 70 - 280)},
        // Too large even at the minimum zoom: top-left at the margins.
        {"huge", QRectF(0, 0, 20000, 20000), QSizeF(1000, 800), 0.1, QPointF(-1100, -700)},
    };
    for (const FitCase& c : cases) {
        const G::View v = G::fit(c.rect, c.view);
        EXPECT_DOUBLE_EQ(v.zoom, c.zoom) << c.what;
        EXPECT_NEAR(v.origin.x(), c.origin.x(), 1e-9) << c.what;
        EXPECT_NEAR(v.origin.y(), c.origin.y(), 1e-9) << c.what;
    }
}

TEST(CanvasGeometry, ZoomClampsAndRestoredZoomTreatsNonsenseAsOne)
{
    const struct {
        double in, clamped, restored;
    } cases[] = {
        {1, 1, 1},       {0.5, 0.5, 0.5}, {5, 2, 2},     {0.01, 0.1, 0.1},
        {0, 0.1, 1},     {-3, 0.1, 1},    {kNan, 1, 1},   {inf, 1, 1},
        {-inf, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(G::clampZoom(c.in), c.clamped) << c.in;
        EXPECT_DOUBLE_EQ(G::restoredZoom(c.in), c.restored) << c.in;
    }
}

TEST(CanvasGeometry, OriginAndFramesStayOnTheBoard)
{
    const QSizeF visible(1000, 800);
    EXPECT_EQ(G::constrainOrigin(QPointF(500, 600), visible), QPointF(500, 600));
    EXPECT_EQ(G::constrainOrigin(QPointF(-50, 30000), visible), QPointF(0, 23200));
    EXPECT_EQ(G::constrainOrigin(QPointF(kNan, inf), visible), QPointF(0, 0));
    // Zoomed out so far that the visible area is larger than the board.
    EXPECT_EQ(G::constrainOrigin(QPointF(300, 300), QSizeF(30000, 30000)), QPointF(0, 0));

    EXPECT_EQ(G::clampFrame(QRectF(100, 100, 640, 420)), QRectF(100, 100, 640, 420));
    EXPECT_EQ(G::clampFrame(QRectF(-30, 23900, 640, 420)), QRectF(0, 24000 - 420, 640, 420));
    EXPECT_EQ(G::clampFrame(QRectF(10, 10, 30000, 50)), QRectF(0, 10, 24000, 50));
    EXPECT_EQ(G::clampFrame(QRectF(kNan, 10, 640, 420)), QRectF());
}

TEST(CanvasGeometry, FramingCentringZoomingAndPanning)
{
    EXPECT_FALSE(G::framed({}).has_value());
    EXPECT_EQ(G::framed({QRectF(100, 100, 100, 100), QRectF(300, 50, 100, 100)}), QRectF(60, 0, 380, 250));

    EXPECT_EQ(G::centredOn(QPointF(1000, 1000), QSizeF(400, 200)), QPointF(800, 900));

    // Zooming keeps the board point under the anchor in place.
    const QPointF origin(1000, 2000), anchor(300, 200);
    const QPointF next = G::zoomedOrigin(origin, 1, 2, anchor);
    EXPECT_EQ(origin + anchor / 1.0, next + anchor / 2.0);

    // At zoom 0.5 a pointer move of 100 view points moves the origin by 200 board points.
    EXPECT_EQ(G::pannedOrigin(QPointF(1000, 1000), QPointF(100, -50), 0.5), QPointF(800, 1100));

    const QRectF visible(0, 0, 1000, 800);
    EXPECT_FALSE(G::revealOrigin(visible, QRectF(100, 100, 200, 200)).has_value());
    EXPECT_EQ(G::revealOrigin(visible, QRectF(2000, 2000, 200, 200)), QPointF(1600, 1700));

    EXPECT_EQ(G::marquee(QPointF(50, 80), QPointF(10, 100)), QRectF(10, 80, 40, 20));
}

TEST(LocalServer, OnlyHttpOnTheLoopbackHost)
{
    const struct {
        const char* text;
        bool local;
    } cases[] = {
        {"http://localhost:3000/", true},
        {"https://LOCALHOST:8443/app", true},
        {"http://127.0.0.1:5173", true},
        {"http://127.45.2.9:8080", true},
        {"http://[::1]:4000/", true},
        {"ftp://localhost/", false},
        {"file:///etc/passwd", false},
        {"http://example.com:3000/", false},
        {"http://localhost.example.com/", false},
        {"http://10.0.0.5:3000/", false},
        {"http://128.0.0.1/", false},
        {"http://evil@localhost:3000/", false},
        {"javascript:alert(1)", false},
        {"localhost:3000", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalServer::address(QString::fromLatin1(c.text)).has_value(), c.local) << c.text;
}
