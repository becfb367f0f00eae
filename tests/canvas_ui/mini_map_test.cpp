// The mini map's drawing scale and click-to-centre, as numbers, and its pointer handling on a
// real open board: a drag moves through the mapping taken at the press.
#include "canvas/ui/mini_map.h"

#include "board/board_document.h"
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using namespace vesk;
namespace G = vesk::MiniMapGeometry;

namespace {

Tile tileAt(QRectF frame, const QString& kind = QStringLiteral("note"))
{
    Tile t;
    t.kind = kind;
    t.title = kind;
    t.frame = frame;
    return t;
}

void expectRect(const QRectF& got, const QRectF& want, double tolerance)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

} // namespace

TEST(MiniMapGeometry, ScalesTheBoardIntoThePanelAndBack)
{
    const struct {
        const char* name;
        QRectF visible;
        std::vector<Tile> tiles;
        QRectF world;
        double k, ox, oy;
    } cases[] = {
        // One tile to the right of the view: wider than high, so the width fills 184 points.
        {"tile beside the view", QRectF(0, 0, 1000, 600), {tileAt(QRectF(1500, 200, 400, 300))},
         QRectF(-135, -70, 2170, 740), 184.0 / 2170, 8, (128 - 184.0 / 2170 * 740) / 2},
        // Before the view is laid out: the origin point still counts in the union.
        {"view without size", QRectF(100, 100, 0, 0), {tileAt(QRectF(500, 300, 100, 100))},
         QRectF(35, 45, 630, 410), std::min(184.0 / 630, 112.0 / 410), (200 - 112.0 / 410 * 630) / 2, 8},
        // A tall board: the height fills 112 points.
        {"tall board", QRectF(0, 0, 100, 100), {tileAt(QRectF(0, 2000, 100, 100))},
         QRectF(-45, -145, 190, 2390), 112.0 / 2390, (200 - 112.0 / 2390 * 190) / 2, 8},
        // No tiles: the visible rectangle alone, grown.
        {"empty board", QRectF(0, 0, 800, 400), {}, QRectF(-80, -60, 960, 520), std::min(184.0 / 960, 112.0 / 520),
         (200 - std::min(184.0 / 960, 112.0 / 520) * 960) / 2, (128 - std::min(184.0 / 960, 112.0 / 520) * 520) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const G::Mapping m = G::mapping(c.visible, c.tiles);
        expectRect(m.world, c.world, 1e-9);
        EXPECT_NEAR(m.k, c.k, 1e-12);
        EXPECT_NEAR(m.ox, c.ox, 1e-9);
        EXPECT_NEAR(m.oy, c.oy, 1e-9);
        // Panel and board points convert into each other.
        const QPointF board(c.world.center());
        const QRectF back = G::toPanel(m, QRectF(board, QSizeF(0, 0)));
        EXPECT_NEAR(G::toBoard(m, back.topLeft()).x(), board.x(), 1e-6);
        EXPECT_NEAR(G::toBoard(m, back.topLeft()).y(), board.y(), 1e-6);
    }

    // The worked numbers: where the tile is drawn, and where a click in the panel goes.
    const G::Mapping m = G::mapping(QRectF(0, 0, 1000, 600), {tileAt(QRectF(1500, 200, 400, 300))});
    expectRect(G::toPanel(m, QRectF(1500, 200, 400, 300)), QRectF(146.6, 55.5, 33.9, 25.4), 0.05);
    EXPECT_NEAR(G::toBoard(m, QPointF(100, 64)).x(), 950, 0.01);
    EXPECT_NEAR(G::toBoard(m, QPointF(100, 64)).y(), 300, 0.01);
}

TEST(MiniMapGeometry, TileLookAndDegenerateViews)
{
    const std::pair<double, double> radii[] = {{4, 1}, {8, 2}, {10, 2.5}, {33.9, 2.5}, {0, 0}};
    for (const auto& [width, radius] : radii)
        EXPECT_DOUBLE_EQ(G::cornerRadius(width), radius) << width;

    const std::pair<const char*, bool> kinds[] = {
        {"claude", true}, {"codex", true}, {"custom", true}, {"shell", false}, {"note", false}, {"kanban", false}};
    for (const auto& [kind, accent] : kinds)
        EXPECT_EQ(G::accented(tileAt(QRectF(0, 0, 10, 10), kind)), accent) << kind;

    // A zoom that is not positive gives a view without size, never a division by zero.
    for (const double zoom : {0.0, -1.0}) {
        const QRectF visible = G::visibleRect(QPointF(10, 20), zoom, QSizeF(800, 600));
        EXPECT_EQ(visible, QRectF(10, 20, 0, 0));
        const G::Mapping m = G::mapping(visible, {});
        EXPECT_TRUE(std::isfinite(m.k) && m.k > 0);
    }
    EXPECT_EQ(G::visibleRect(QPointF(0, 0), 2, QSizeF(800, 600)), QRectF(0, 0, 400, 300));
}

class MiniMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        Board board;
        board.viewport = {QPointF(0, 0), 1};
        board.tiles = {tileAt(QRectF(1500, 200, 400, 300), QStringLiteral("claude"))};
        doc.replace(board);
        doc.setViewSize(QSizeF(1000, 600));
        open.setDocument(&doc);
        map = std::make_unique<MiniMap>(open);
        map->show();
        QObject::connect(map.get(), &MiniMap::centreRequested, map.get(), [this](QPointF p) { posted << p; });
    }
    void TearDown() override
    {
        map.reset();
    }
    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, pos, map->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(map.get(), &e);
    }

    BoardDocument doc;
    OpenBoard open;
    std::unique_ptr<MiniMap> map;
    QList<QPointF> posted;
};

TEST_F(MiniMapTest, ClickCentresOnTheBoardPointUnderThePointer)
{
    EXPECT_EQ(map->size(), QSize(200, 128));
    EXPECT_EQ(map->toolTip(), "Mini map: click or drag to move there");
    mouse(QEvent::MouseButtonPress, QPointF(100, 64), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(100, 64), Qt::NoButton);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_NEAR(posted[0].x(), 950, 0.01);
    EXPECT_NEAR(posted[0].y(), 300, 0.01);
    EXPECT_FALSE(map->frozen());
}

TEST_F(MiniMapTest, DragKeepsTheMappingOfThePress)
{
    mouse(QEvent::MouseButtonPress, QPointF(100, 64), Qt::LeftButton);
    const G::Mapping atPress = map->mapping();
    // The canvas follows the posted point: the board's viewport moves far away, which would
    // change the world and the scale.
    doc.edit([](BoardDocument::Edit& e) { e.viewport() = {QPointF(8000, 6000), 0.5}; });
    EXPECT_TRUE(map->frozen());
    EXPECT_EQ(map->mapping().world, atPress.world);
    mouse(QEvent::MouseMove, QPointF(120, 70), Qt::LeftButton);
    // Beyond the panel the drag goes on.
    mouse(QEvent::MouseMove, QPointF(260, -20), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(260, -20), Qt::NoButton);
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(posted[1], G::toBoard(atPress, QPointF(120, 70)));
    EXPECT_EQ(posted[2], G::toBoard(atPress, QPointF(260, -20)));
    // After the release the panel maps the board as it is now.
    EXPECT_FALSE(map->frozen());
    EXPECT_NE(map->mapping().world, atPress.world);
    EXPECT_GT(map->mapping().world.right(), 8000);
}

// The panel lies over the canvas and is painted with every canvas frame: its tiles come from a
// picture drawn once per board change and mapping, the box over them painted each time. A board
// change shows at the next paint.
TEST_F(MiniMapTest, TilesComeFromAPictureDrawnOncePerBoardChange)
{
    const G::Mapping m = map->mapping();
    const QPoint onTile = G::toPanel(m, QRectF(1500, 200, 400, 300)).center().toPoint();
    const QPoint free = G::toPanel(m, QRectF(1200, 640, 0, 0)).topLeft().toPoint();
    const QPoint boxEdge = G::toPanel(m, QRectF(500, 0, 0, 0)).topLeft().toPoint();

    const QImage first = map->grab().toImage();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(map->grab().toImage(), first);
    EXPECT_EQ(map->picturesMade(), 1);
    EXPECT_NE(first.pixel(onTile), first.pixel(free)) << "the tile shows";
    EXPECT_NE(first.pixel(boxEdge), first.pixel(boxEdge + QPoint(0, 5))) << "the box's edge shows";

    // What the panel does not show changes: the picture stays.
    const QUuid id = doc.board().tiles.front().id;
    doc.editTile(id, BoardDocument::Part::payload | BoardDocument::Part::title, [](Tile& t) {
        t.title = QStringLiteral("Renamed");
        t.text = QStringLiteral("Shown in the card only");
    });
    EXPECT_EQ(map->grab().toImage(), first);
    EXPECT_EQ(map->picturesMade(), 1);

    // The console becomes a card: drawn in another colour, at the next paint.
    doc.edit([&](BoardDocument::Edit& e) { e.tile(id, BoardDocument::Part::all)->kind = QStringLiteral("note"); });
    const QImage second = map->grab().toImage();
    EXPECT_EQ(map->picturesMade(), 2);
    EXPECT_NE(second.pixel(onTile), first.pixel(onTile));
    EXPECT_EQ(second.pixel(free), first.pixel(free));
}
