// The wire layer follows the board, plays packets along the wires a message passes, paints
// only the wires near what it redraws; the connect overlay takes a click for itself.
#include "orchestration/ui/connect_overlay.h"
#include "orchestration/ui/wire_layer.h"

#include "board/board_document.h"
#include "common/settings.h"
#include "support/wait.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <gtest/gtest.h>

namespace vesk {
namespace {

Tile tileOf(const QString& kind, QRectF frame)
{
    Tile t;
    t.kind = kind;
    t.title = kind;
    t.frame = frame;
    return t;
}

// An orchestrator linked to a console and to a group of two more consoles.
struct Team {
    Tile orch = tileOf("orchestrator", QRectF(1000, 1000, 300, 300));
    Tile solo = tileOf("claude", QRectF(1600, 1000, 300, 300));
    Tile m1 = tileOf("claude", QRectF(1000, 1600, 300, 300));
    Tile m2 = tileOf("claude", QRectF(1400, 1600, 300, 300));
    Board::Group group{QUuid::createUuid(), "Team", {m1.id, m2.id}, std::nullopt};

    Board board() const
    {
        Board b;
        Tile o = orch;
        o.links = std::vector<QUuid>{solo.id, group.id};
        b.tiles = {o, solo, m1, m2};
        b.groups = std::vector<Board::Group>{group};
        return b;
    }
};

TEST(WireLayer, FollowsTheBoardsFramesLinksAndGroupsButNotTheViewport)
{
    Team team;
    BoardDocument doc(team.board());
    WireLayer layer;
    layer.setDocument(&doc);
    QSignalSpy rebuilt(&layer, &WireLayer::wiresChanged);

    ASSERT_EQ(layer.wires().size(), 2u);
    EXPECT_EQ(layer.wires()[0].to, team.solo.frame);
    EXPECT_EQ(layer.wires()[1].to, Wires::haloFrame(team.m1.frame.united(team.m2.frame)));

    doc.edit([](BoardDocument::Edit& e) { e.viewport().zoom = 0.5; });
    EXPECT_EQ(rebuilt.count(), 0) << "scrolling and zooming never rebuild the wires";

    // A group member's view is dragged: the group's wire follows at once; when the board
    // catches up the live frame gives way to it.
    const QRectF dragged(1000, 2000, 300, 300);
    layer.setLiveFrames({{team.m1.id, dragged}, {team.group.id, QRectF(0, 0, 50, 50)}});
    EXPECT_EQ(layer.wires()[1].to, QRectF(0, 0, 50, 50));
    doc.editTile(team.m1.id, BoardDocument::Part::frame, [&](Tile& t) { t.frame = dragged; });
    EXPECT_EQ(layer.wires()[1].to, Wires::haloFrame(dragged.united(team.m2.frame)));

    // Unlinking the console drops its wire; removing the group drops the other.
    doc.editTile(team.orch.id, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{team.group.id}; });
    ASSERT_EQ(layer.wires().size(), 1u);
    doc.edit([&](BoardDocument::Edit& e) { e.ungroup({team.m1.id, team.m2.id}); });
    EXPECT_TRUE(layer.wires().empty());

    layer.setDocument(nullptr);
    EXPECT_TRUE(layer.wires().empty());
}

class Pulses : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.addItem(layer);
        layer->setBoard(team.board().tiles, *team.board().groups);
    }
    void TearDown() override { Settings::shared().setValue("reduceMotion", false); }

    Team team;
    QGraphicsScene scene{0, 0, 24000, 24000};
    WireLayer* layer = new WireLayer;
};

TEST_F(Pulses, AMessagePlaysPacketsAlongItsWiresThatGoAwayAfterwards)
{
    WireLayer::flow(team.orch.id, team.m2.id);      // to a member of the linked group
    EXPECT_EQ(layer->packetCount(), 1);
    WireLayer::flow(team.m1.id, std::nullopt);      // a reply with no known destination
    EXPECT_EQ(layer->packetCount(), 2);
    WireLayer::flow(QUuid::createUuid(), team.solo.id);
    EXPECT_EQ(layer->packetCount(), 2) << "no wire between them";

    EXPECT_TRUE(test::waitFor([&] { return layer->packetCount() == 0; }, 20000));
}

TEST_F(Pulses, NothingPlaysWhileMotionIsReducedYetTheWiresStay)
{
    Settings::shared().setValue("reduceMotion", true);
    WireLayer::flow(team.orch.id, team.solo.id);
    EXPECT_EQ(layer->packetCount(), 0);
    EXPECT_EQ(layer->wires().size(), 2u);
}

TEST_F(Pulses, PulsesAlongAWireWithAPacketStillTravellingJoinIt)
{
    for (int i = 0; i < 200; ++i)
        WireLayer::flow(team.orch.id, team.solo.id);
    EXPECT_EQ(layer->packetCount(), 1) << "one packet travels, however many messages pass";
    WireLayer::flow(team.solo.id, team.orch.id);
    EXPECT_EQ(layer->packetCount(), 2) << "the other way is a packet of its own";
    WireLayer::flow(team.orch.id, team.m1.id);
    EXPECT_EQ(layer->packetCount(), 3) << "and so is another wire";
    // Once the first has arrived, the next message plays a packet again.
    EXPECT_TRUE(test::waitFor([&] { return layer->packetCount() == 0; }, 20000));
    WireLayer::flow(team.orch.id, team.solo.id);
    EXPECT_EQ(layer->packetCount(), 1);
}

// The wires in a view of 800 x 600 around `center`.
struct Shown {
    Team team;
    QGraphicsScene scene{0, 0, 24000, 24000};
    WireLayer* layer = new WireLayer;
    QGraphicsView view{&scene};

    explicit Shown(QPointF center)
    {
        scene.addItem(layer);
        layer->setBoard(team.board().tiles, *team.board().groups);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(800, 600);
        view.centerOn(center);
        view.show();
    }
};

TEST(WireLayerPackets, AStreamOfMessagesIsPaintedOncePerFrameAndNothingOffScreen)
{
    Settings::shared().setValue("reduceMotion", false);
    Shown on(QPointF(1450, 1150));
    ASSERT_TRUE(test::waitFor([&] { return on.view.isVisible() && on.view.viewport()->isVisible(); }, 20000));
    // A message every turn of the event loop, as agents' tool calls arrive.
    for (int i = 0; i < 300; ++i) {
        WireLayer::flow(on.team.orch.id, on.team.solo.id);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(test::waitFor([&] { return on.layer->packetCount() == 0; }, 10000));
    EXPECT_GT(on.layer->packetPaints(), 0) << "the packets were painted";
    // Each frame repaints each of the (at most two) packets along the wire once; a packet
    // painted for every message would be painted hundreds of times more.
    EXPECT_LE(on.layer->packetPaints(), 2 * (on.layer->packetFrames() + 1));

    Shown away(QPointF(8000, 8000));
    ASSERT_TRUE(test::waitFor([&] { return away.view.isVisible(); }, 20000));
    for (int i = 0; i < 50; ++i) {
        WireLayer::flow(away.team.orch.id, away.team.solo.id);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(away.layer->packetCount(), 0) << "no packet plays along a wire no view shows";
    EXPECT_EQ(away.layer->packetPaints(), 0);
}

// What the layer paints when asked to redraw `region` only.
QImage paintRegion(WireLayer& layer, const QRectF& region)
{
    QImage image(region.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-region.topLeft());
    QStyleOptionGraphicsItem option;
    option.exposedRect = region;
    layer.paint(&p, &option, nullptr);
    return image;
}

bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

TEST(WireLayerPaint, RedrawsOnlyTheWiresNearTheRegionAndPaintsEveryWireItCrosses)
{
    Team team;
    WireLayer layer;
    layer.setBoard(team.board().tiles, *team.board().groups);
    // The wire to the console runs from (1300, 1150) to (1600, 1150).
    EXPECT_FALSE(blank(paintRegion(layer, QRectF(1400, 1100, 100, 100))));
    EXPECT_TRUE(blank(paintRegion(layer, QRectF(5000, 5000, 200, 200))));
}

// Whether the 7 × 7 pixels around `at` hold anything but `background`.
bool touched(const QImage& image, QPoint at, QRgb background)
{
    for (int y = at.y() - 3; y <= at.y() + 3; ++y)
        for (int x = at.x() - 3; x <= at.x() + 3; ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

TEST(WireLayerPaint, AFrameAfterTheFirstWorksNoWireOutAgainAndAMovedEndRedrawsItsWire)
{
    Team team;
    QGraphicsScene scene(0, 0, 24000, 24000);
    auto* layer = new WireLayer;
    scene.addItem(layer);
    layer->setBoard(team.board().tiles, *team.board().groups);
    QGraphicsView view(&scene);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1200, 1100);
    view.centerOn(1450, 1450);
    view.show();
    const auto frame = [&] { return view.viewport()->grab().toImage(); };
    const QPoint empty = view.mapFromScene(QPointF(1450, 1050));
    const QPoint straight = view.mapFromScene(QPointF(1450, 1150)); // the wire to the console, level
    const QPoint bent = view.mapFromScene(QPointF(1450, 1300));     // its middle once the console is lower

    const QImage first = frame();
    const QRgb background = first.pixel(empty);
    ASSERT_TRUE(touched(first, straight, background));
    ASSERT_FALSE(touched(first, bent, background));
    const int builds = layer->geometryBuilds();
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(layer->geometryBuilds(), builds) << "nothing moved: no curve is worked out again";

    // The console dragged 300 points down: its wire bends down to it.
    layer->setLiveFrame(team.solo.id, team.solo.frame.translated(0, 300));
    const QImage moved = frame();
    EXPECT_GT(layer->geometryBuilds(), builds);
    EXPECT_FALSE(touched(moved, straight, background));
    EXPECT_TRUE(touched(moved, bent, background));
}

// A focusable item standing in for a console's terminal; counts the presses it gets.
class Terminal : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int presses = 0;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

void click(QGraphicsView& view, QPointF scenePoint)
{
    const QPoint at = view.mapFromScene(scenePoint);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &e);
    }
}

TEST(ConnectOverlay, TakesTheClickAndKeepsItFromTheTerminalBeneath)
{
    QGraphicsScene scene(0, 0, 2000, 2000);
    auto* terminal = new Terminal(QRectF(0, 0, 400, 300));
    terminal->setFlag(QGraphicsItem::ItemIsFocusable);
    terminal->setPos(100, 100);
    scene.addItem(terminal);
    auto* overlay = new ConnectOverlay(terminal);
    overlay->setRect(QRectF(0, 34, 400, 266));
    int clicks = 0;
    overlay->onClick = [&] { ++clicks; };
    QGraphicsView view(&scene);
    view.resize(800, 600);
    view.show();
    scene.setFocusItem(nullptr);

    click(view, QPointF(300, 300));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(terminal->presses, 0);
    EXPECT_NE(scene.focusItem(), terminal);

    click(view, QPointF(300, 110)); // the title bar, above the overlay
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(terminal->presses, 1);
}

TEST(ConnectOverlay, ThePillSaysWhetherTheConsoleIsLinkedAndFitsItsText)
{
    ConnectOverlay overlay;
    overlay.setRect(QRectF(0, 34, 400, 266));
    EXPECT_EQ(overlay.text(), QStringLiteral("\uFF0B Connect"));
    const QRectF unlinked = overlay.pillRect();
    overlay.show(true);
    EXPECT_EQ(overlay.text(), QStringLiteral("\u2713 Connected"));
    const QRectF linked = overlay.pillRect();
    for (const QRectF& pill : {unlinked, linked}) {
        EXPECT_EQ(pill.height(), 32);
        EXPECT_DOUBLE_EQ(pill.center().x(), 200);
        EXPECT_DOUBLE_EQ(pill.center().y(), 34 + 133);
    }
    EXPECT_GT(linked.width(), unlinked.width());
}

} // namespace
} // namespace vesk
