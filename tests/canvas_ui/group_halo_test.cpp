// The group halo: its frame around the members, its colours and header, and the gestures it
// turns into intents in board points whatever the zoom.
#include "canvas/ui/group_halo.h"

#include "ui_kit/theme.h"
#include "board/board_document.h"
#include "orchestration/orchestration.h"
#include "orchestration/wires.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vesk {
namespace {

// A halo around one 600 × 400 member at (1000, 1000), shown in a view at a zoom.
class Halo : public ::testing::Test {
protected:
    // Must run first in each test that uses the fixture, since `halo` is null until then. The
    // ASSERT at its end returns from this helper only, so a failed visibility check is reported
    // while the test body goes on.
    void show(double zoom)
    {
        group.name = "Backend";
        group.members = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        halo = new GroupHalo(group, 0, &orchestration);
        halo->setGroup(group, members, 0, 2);
        // The scene takes ownership here, so no test deletes `halo`.
        scene.addItem(halo);
        // Without an anchor the transform does not scroll the view by itself, and hidden scroll
        // bars take nothing from the viewport. centerOn() then decides the position alone, so it
        // has to follow the resize and the scale.
        view.setTransformationAnchor(QGraphicsView::NoAnchor);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // At zoom 2 the 628 × 448 frame takes 1256 × 896 pixels, which leaves a margin for the
        // handles outside it.
        view.resize(1400, 1000); // room for the halo at zoom 2
        view.setTransform(QTransform::fromScale(zoom, zoom));
        view.show();
        view.centerOn(halo->frame().center());
        // Every point of the halo (and its handles) is in sight.
        ASSERT_TRUE(view.viewport()->rect().contains(view.mapFromScene(halo->mapToScene(halo->boundingRect()).boundingRect()).boundingRect()));
    }

    // Item coordinates start at the frame's top left corner, so (7, 200) is 7 points in from the
    // left edge. The result is rounded to whole viewport pixels.
    QPoint at(QPointF haloPoint) const { return view.mapFromScene(halo->mapToScene(haloPoint)); }

    // `button` is the one that caused the event and `buttons` those held after it: a move has no
    // causing button, a release holds none. sendEvent() delivers at once, so a test can read its
    // spies straight after.
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, pos, view.viewport()->mapToGlobal(pos), button, buttons, mods);
        QApplication::sendEvent(view.viewport(), &e);
    }
    // Press at `start`, move through `steps` (pixel offsets from the start), release there.
    void drag(QPoint start, const std::vector<QPoint>& steps)
    {
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& s : steps)
            send(QEvent::MouseMove, start + s, Qt::NoButton, Qt::LeftButton);
        // Released where the last move ended, so the release adds no distance of its own. With no
        // steps it is a plain click at `start`.
        send(QEvent::MouseButtonRelease, start + (steps.empty() ? QPoint() : steps.back()), Qt::LeftButton,
             Qt::NoButton);
    }
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, pos, button, button, mods);
        send(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
    }

    // Declared before the scene, so it is destroyed after it: the halo keeps a pointer to the
    // orchestration and dies with the scene.
    Orchestration orchestration;
    Board::Group group;
    const QRectF members{1000, 1000, 600, 400};
    QGraphicsScene scene{0, 0, 24000, 24000};
    QGraphicsView view{&scene};
    GroupHalo* halo = nullptr;
};

TEST_F(Halo, SurroundsItsMembersWithTheHeaderOnTopAndShowsItsCounts)
{
    show(1);
    // The margin is 14 points at the left, right and bottom and 34 at the top, where the header
    // sits: 1000 - 14 = 986, 1000 - 34 = 966, 600 + 28 = 628, 400 + 48 = 448.
    EXPECT_EQ(halo->frame(), QRectF(986, 966, 628, 448));
    EXPECT_EQ(halo->pos(), QPointF(986, 966));
    EXPECT_EQ(static_cast<QGraphicsItem*>(halo)->zValue(), -10);
    EXPECT_EQ(halo->headerText(), QStringLiteral("\u25CF  BACKEND   3 \u00B7 2 running  \u2304"));
    // The spoken name is the header text without the menu arrow at its end.
    EXPECT_EQ(halo->accessibleName(), QStringLiteral("Group \u25CF  BACKEND   3 \u00B7 2 running"));

    // A running count of zero or below reads as idle, so -1 never reaches the text.
    const std::tuple<int, int, QString> summaries[] = {
        {4, 0, "4 \u00B7 idle"}, {2, -1, "2 \u00B7 idle"}, {5, 3, "5 \u00B7 3 running"}};
    for (const auto& [count, running, text] : summaries)
        EXPECT_EQ(GroupHalo::summary(count, running), text);

    EXPECT_LT(halo->headerRect().width(), 628);
    halo->setFrame(QRectF(986, 966, 100, 448));
    EXPECT_EQ(halo->headerRect().width(), 100) << "a narrow halo: the header is as wide as the halo";
}

TEST_F(Halo, AFrameAfterTheFirstWorksNothingOutAgainAndAMemberMovedOutGrowsTheHalo)
{
    scene.setBackgroundBrush(Qt::black); // the board's dark, under the halo's light lines
    show(1);
    const auto frame = [&] { return view.viewport()->grab().toImage(); };
    // Points just inside the halo's right edge, now and once a member moved 200 points right.
    const QPoint edge = view.mapFromScene(QPointF(986 + 628 - 1, 1200));
    const QPoint grown = view.mapFromScene(QPointF(986 + 828 - 1, 1200));
    const QImage first = frame();
    // Taken at x 1886, right of both the present edge (1614) and the later one (1814), so it stays
    // plain background throughout.
    const QRgb background = first.pixel(view.mapFromScene(QPointF(986 + 900, 1200)));
    ASSERT_NE(first.pixel(edge), background);
    ASSERT_EQ(first.pixel(grown), background);
    // Read after the first paint, so whatever that paint had to build is already counted and the
    // second must add nothing.
    const int builds = halo->geometryBuilds();
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(halo->geometryBuilds(), builds) << "nothing moved: neither header nor shape is worked out again";

    halo->setGroup(group, members.adjusted(0, 0, 200, 0), 0, 2);
    EXPECT_EQ(halo->frame(), QRectF(986, 966, 828, 448));
    EXPECT_GT(halo->geometryBuilds(), builds);
    // shape() is in item coordinates: x 824 lies in the 14-point band that ends at the new width
    // of 828.
    EXPECT_TRUE(halo->shape().contains(QPointF(828 - 4, 200))) << "the band follows the new edge";
    const QImage after = frame();
    EXPECT_NE(after.pixel(grown), background);
    EXPECT_NE(after.pixel(edge), first.pixel(edge)) << "the old edge is inside the halo now";
}

TEST(HaloPalette, SixColoursPickedByColourIndexOrPosition)
{
    const QList<QColor> expected{Pastel::lilac(), Pastel::teal(), Pastel::rose(),
                                 Pastel::periwinkle(), Pastel::peach(), Pastel::sage()};
    EXPECT_EQ(GroupHalo::palette(), expected);
    Board::Group g;
    // No colour is set, so the position picks, wrapped round the six colours: 8 % 6 = 2, the third
    // one.
    EXPECT_EQ(GroupHalo::colorFor(g, 8), Pastel::rose());
    g.color = 7;
    // A set colour index wins over the position and wraps the same way: 7 % 6 = 1, the second one.
    EXPECT_EQ(GroupHalo::colorFor(g, 8), Pastel::teal());
    GroupHalo halo(g, 3, nullptr);
    EXPECT_EQ(halo.color(), Pastel::teal());
}

// Halo is already a gtest fixture, so only the parameter interface is added; a second Test base
// would make it ambiguous.
class HaloZoom : public Halo, public ::testing::WithParamInterface<double> {};

TEST_P(HaloZoom, DragMovesTheGroupInBoardPointsWhateverTheZoom)
{
    const double zoom = GetParam();
    show(zoom);
    QSignalSpy moves(halo, &GroupHalo::moveRequested);
    QSignalSpy ended(halo, &GroupHalo::gestureEnded);
    QSignalSpy selects(halo, &GroupHalo::selectRequested);

    // Starts in the middle of the left band. The steps are pixels from the press, not from each
    // other, so the pointer ends 40 right and 30 down.
    drag(at(QPointF(7, 200)), {{1, 0}, {20, 0}, {40, 0}, {40, 30}});
    QPointF total;
    for (const QList<QVariant>& m : moves) {
        EXPECT_EQ(m[0].toUuid(), group.id);
        total += m[1].toPointF();
    }
    // The first pixel (2 or 0.5 points) stays below the 3-point click threshold.
    EXPECT_EQ(moves.count(), 3);
    // Each signal carries the distance since the one before, and the first includes the pixel held
    // back by the threshold, so nothing is lost: the sum is (80, 60) points at zoom 0.5 and (20,
    // 15) at zoom 2.
    EXPECT_EQ(total, QPointF(40 / zoom, 30 / zoom));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(selects.count(), 0) << "a drag is not a click";
}

// One zoom on each side of 1, because at 1 pixels and points are equal and a missing conversion
// would not show.
INSTANTIATE_TEST_SUITE_P(Zooms, HaloZoom, ::testing::Values(0.5, 2.0));

TEST_F(Halo, ClicksOnTheHeaderOpenTheMenuOnTheBandSelectAndInsideGoThrough)
{
    show(1);
    QSignalSpy menus(halo, &GroupHalo::contextMenuRequested);
    QSignalSpy selects(halo, &GroupHalo::selectRequested);
    // The menu is asked for at this fixed point under the header, not at the pointer: the header
    // click and the right click on the band below both expect it.
    const QPoint menuAt = view.viewport()->mapToGlobal(at(QPointF(10, 30)));

    click(at(QPointF(30, 15)));                 // header
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus[0][1].toPoint(), menuAt);
    click(at(QPointF(7, 200)));                 // left band
    click(at(QPointF(620, 440)));               // bottom band, right end
    EXPECT_EQ(selects.count(), 2);
    click(at(QPointF(300, 200)));               // inside, over the members
    EXPECT_EQ(selects.count(), 2);
    // The scene finds items by their shape, and the halo's shape leaves out its middle, so members
    // and canvas there get the mouse.
    EXPECT_FALSE(scene.items(halo->mapToScene(QPointF(300, 200))).contains(halo));
    click(at(QPointF(300, 200)), Qt::RightButton);
    EXPECT_EQ(menus.count(), 1) << "nor a right click inside";
    click(at(QPointF(7, 200)), Qt::RightButton);
    EXPECT_EQ(menus.count(), 2);
    EXPECT_EQ(menus[1][1].toPoint(), menuAt);
}

TEST_F(Halo, CornersResizeOnlyWhileSelectedAndNeverBelowTheMinimum)
{
    show(1);
    QSignalSpy moves(halo, &GroupHalo::moveRequested);
    QSignalSpy resizes(halo, &GroupHalo::resizeRequested);
    QSignalSpy ended(halo, &GroupHalo::gestureEnded);

    drag(at(QPointF(3, 3)), {{10, 10}});
    EXPECT_EQ(moves.count(), 1) << "unselected: the corner is band, it moves";
    EXPECT_EQ(resizes.count(), 0);

    halo->setSelectedLook(true);
    // The halo only asks for changes and does not move its own frame. Nobody applies the requests
    // here, so this rectangle also holds for the last drag.
    const QRectF start = halo->frame();
    drag(at(QPointF(0, 0)), {{10, 10}, {1000, 1000}});
    ASSERT_EQ(resizes.count(), 2);
    EXPECT_EQ(resizes[0][1].toRectF(), QRectF(start.left() + 10, start.top() + 10, start.width() - 10, start.height() - 10));
    const QRectF last = resizes[1][1].toRectF();
    // The second step would shrink the frame by 1000 each way. The size stops at 200 × 160 and the
    // dragged corner gives way, so the opposite corner stays put.
    EXPECT_EQ(last.size(), QSizeF(200, 160));
    EXPECT_EQ(last.bottomRight(), start.bottomRight());
    EXPECT_EQ(ended.count(), 2);

    // A handle sticks out of the frame and still takes the press.
    drag(at(QPointF(start.width() + 6, start.height() + 6)), {{-50, -20}});
    ASSERT_EQ(resizes.count(), 3);
    // The change counts from the press, not from the corner: pressed 6 points outside, the frame
    // still shrinks by exactly the 50 and 20 dragged.
    EXPECT_EQ(resizes[2][1].toRectF(), QRectF(start.topLeft(), start.size() - QSizeF(50, 20)));

    // Corner 1 moves the right edge, 2 the bottom edge and 3 both. For corner 1, 400 - 1000 is
    // below the minimum, so the width becomes 200 while the left edge stays at 0.
    const std::tuple<int, QPointF, QRectF> corners[] = {
        {1, {-1000, 0}, QRectF(0, 0, 200, 300)},
        {2, {0, -1000}, QRectF(0, 0, 400, 160)},
        {3, {10, 20}, QRectF(0, 0, 410, 320)},
    };
    for (const auto& [corner, delta, expected] : corners)
        EXPECT_EQ(GroupHalo::resized(QRectF(0, 0, 400, 300), corner, delta), expected) << corner;
}

TEST_F(Halo, InConnectModeAClickTogglesTheGroupsLinkInsteadOfSelecting)
{
    show(1);
    Board board;
    Tile orch;
    orch.kind = "orchestrator";
    orch.frame = QRectF(0, 0, 300, 300);
    board.tiles = {orch};
    BoardDocument doc(board);
    orchestration.openBoard().setDocument(&doc);
    QSignalSpy menus(halo, &GroupHalo::contextMenuRequested);
    QSignalSpy selects(halo, &GroupHalo::selectRequested);
    QSignalSpy connects(halo, &GroupHalo::connectClicked);
    // Looks the tile up afresh on each call, so it sees the document as the last click left it.
    // Links that were never set and links emptied again both read as an empty list.
    auto links = [&] { return doc.tile(orch.id)->links.value_or(std::vector<QUuid>{}); };

    orchestration.connectMode().setConnecting(orch.id);
    click(at(QPointF(7, 200)), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(links(), std::vector<QUuid>{group.id});
    EXPECT_EQ(orchestration.connectMode().connecting(), orch.id) << "Shift keeps connect mode on";
    // The same group again, now through the header and without Shift: the link is taken away,
    // connect mode ends, and the header's usual menu stays shut.
    click(at(QPointF(30, 15)));
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(orchestration.connectMode().connecting(), std::nullopt);
    EXPECT_EQ(connects.count(), 2);
    EXPECT_EQ(menus.count() + selects.count(), 0);

    click(at(QPointF(7, 200)));
    EXPECT_EQ(selects.count(), 1) << "after connect mode a click selects again";
    EXPECT_TRUE(links().empty());
}

} // namespace
} // namespace vesk
