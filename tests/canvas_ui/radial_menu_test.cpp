// The radial menu: hit testing and label widths as numbers, then the view over a real canvas
// opened by a right click on bare board, driven with real clicks.
#include "canvas/ui/radial_menu.h"

#include "canvas/ui/canvas_menus.h"
#include "canvas_fixture.h"
#include "common/settings.h"

#include "support/wait.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>

#include <cmath>
#include <numbers>

using namespace vesk;
namespace RG = vesk::RadialGeometry;

namespace {

// A point of the ring's square at `distance` from the centre, `degrees` clockwise from up.
QPointF polar(double distance, double degrees)
{
    const double a = (degrees - 90) * std::numbers::pi / 180;
    return QPointF(148 + std::cos(a) * distance, 148 + std::sin(a) * distance);
}

} // namespace

TEST(RadialGeometry, HitsTheSliceUnderThePoint)
{
    const struct {
        int count;
        double distance;
        double degrees;
        std::optional<int> item;
    } cases[] = {
        {8, 60, 0, 0},              // straight above: the first item
        {8, 60, 22.4, 0},           // the first slice spans 22.5° either side of up
        {8, 60, 22.6, 1},
        {8, 60, -22.4, 0},
        {8, 60, -22.6, 7},          // left of up: the last item
        {8, 147, 180, 4},
        {8, 40, 0, std::nullopt},   // the hole
        {8, 50, 0, std::nullopt},   // its edge
        {8, 148, 0, std::nullopt},  // the ring's edge
        {8, 150, 0, std::nullopt},  // outside
        {10, 100, 180, 5},          // straight below on the second ring: "Orchestrator"
        {10, 100, 17.9, 0},
        {10, 100, 18.1, 1},
        {0, 100, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RG::itemAt(polar(c.distance, c.degrees), c.count), c.item)
            << c.count << " items, " << c.distance << " at " << c.degrees << "°";

    EXPECT_NEAR(RG::labelWidth(8), 63.3, 0.05);
    EXPECT_NEAR(RG::labelWidth(10), 48.4, 0.05);
    // Labels sit 101 points out, the first straight above the centre.
    EXPECT_NEAR(RG::labelCentre(0, 8).x(), 148, 1e-9);
    EXPECT_NEAR(RG::labelCentre(0, 8).y(), 47, 1e-9);
    EXPECT_NEAR(RG::labelCentre(2, 8).x(), 249, 1e-9);

    // A slice stays inside its annulus, shrunk by the corner radius, and off its neighbours.
    const double s = RG::slice(8);
    const QPainterPath path =
        RG::segment(QRectF(0, 0, 296, 296), -std::numbers::pi / 2 - s / 2, -std::numbers::pi / 2 + s / 2, 50, 148, 4, 7);
    EXPECT_TRUE(path.contains(polar(100, 0)));
    EXPECT_FALSE(path.contains(polar(100, 22.4))) << "the gap and the rounding";
    EXPECT_FALSE(path.contains(polar(145, 0)));
    EXPECT_FALSE(path.contains(polar(53, 0)));
}

class RadialMenuTest : public vesk::test::CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        Settings::shared().setValue(QStringLiteral("reduceMotion"), true);
        bridge->setRadialMenu(&radial);
        menu = std::make_unique<RadialMenuView>(radial, RadialMenuView::Source{
            [this](QPointF p, bool more) { return bridge->menus().backgroundItems(p, more); },
            [this] { return bridge->document() && bridge->document()->board().repo.has_value(); }});
        menu->resize(1000, 800);
        showWhenWanted();
    }
    void TearDown() override
    {
        menu.reset();
        Settings::shared().setValue(QStringLiteral("reduceMotion"), false);
        CanvasFixture::TearDown();
    }
    void showWhenWanted()
    {
        QObject::connect(menu.get(), &RadialMenuView::wantedChanged, menu.get(),
                         [this](bool on) { menu->setVisible(on); });
        menu->setVisible(menu->wanted());
    }
    // A right click on the canvas at a board point.
    void rightClick(QPointF board)
    {
        const QPoint pos = at(board);
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &e);
    }
    // The pointer moved over the menu, relative to its centre.
    void hover(QPointF offset)
    {
        const QPointF pos = menu->centre() + offset;
        QMouseEvent e(QEvent::MouseMove, pos, menu->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu.get(), &e);
    }
    // A click on the menu, relative to its centre.
    void click(QPointF offset)
    {
        QTest::mouseClick(menu.get(), Qt::LeftButton, Qt::NoModifier, (menu->centre() + offset).toPoint());
    }

    // The window's radial menu: the canvas opens it, the view draws it.
    RadialMenu radial;
    std::unique_ptr<RadialMenuView> menu;
};

TEST_F(RadialMenuTest, RightClickOnBareBoardOpensItWhereClicked)
{
    const QPointF board(700, 450);
    rightClick(board);
    ASSERT_TRUE(radial.location());
    EXPECT_EQ(radial.boardPoint(), board);
    EXPECT_FALSE(radial.more());
    EXPECT_TRUE(menu->wanted());
    EXPECT_TRUE(menu->isVisible());
    // Its centre is the clicked pixel.
    EXPECT_EQ(menu->centre().toPoint(), view->viewport()->mapTo(view.get(), at(board)));
    EXPECT_EQ(menu->items().size(), 8u);

    // Esc closes it (the board keys close it too, whoever has the keyboard).
    QTest::keyClick(menu.get(), Qt::Key_Escape);
    EXPECT_FALSE(radial.location());
    EXPECT_FALSE(menu->isVisible());

    // A board without a repository folder takes no radial menu, even when asked directly.
    Board bare = doc->board();
    bare.repo.reset();
    doc->replace(bare);
    rightClick(board);
    EXPECT_FALSE(radial.location());
    radial.show(QPointF(500, 400), board);
    EXPECT_FALSE(menu->open());
    EXPECT_FALSE(menu->wanted());
}

// Opened near an edge or a corner of the board, the ring moves in until all of it shows; the
// tiles it makes still go to the clicked point.
TEST_F(RadialMenuTest, NearAnEdgeTheWholeRingStaysInsideTheBoard)
{
    // Over bare board, so that a new tile goes where it is asked to.
    view->setViewport(QPointF(6000, 6000), 1);
    const QRectF inside = QRectF(menu->rect());
    const QPointF topLeft = view->origin() + QPointF(20, 10) / view->zoom();
    const QPointF bottomRight = view->origin() + QPointF(990, 795) / view->zoom();
    const QPointF top = view->origin() + QPointF(500, 4) / view->zoom();
    for (const QPointF& board : {topLeft, bottomRight, top}) {
        SCOPED_TRACE(QStringLiteral("at %1, %2").arg(board.x()).arg(board.y()).toStdString());
        rightClick(board);
        ASSERT_TRUE(menu->open());
        const QRectF ring(menu->centre() - QPointF(148, 148), QSizeF(296, 296));
        EXPECT_TRUE(inside.contains(ring)) << "the ring is cut by the edge";
        EXPECT_EQ(radial.boardPoint(), board);
        QTest::keyClick(menu.get(), Qt::Key_Escape);
        EXPECT_FALSE(radial.location());
    }
    // Chosen from the moved ring, a console goes to the clicked point.
    rightClick(topLeft);
    const std::size_t before = doc->board().tiles.size();
    click(QPointF(0, -60));
    ASSERT_EQ(doc->board().tiles.size(), before + 1);
    EXPECT_EQ(doc->board().tiles.back().kind, QStringLiteral("claude"));
    EXPECT_LT(QLineF(doc->board().tiles.back().frame.topLeft(), topLeft).length(), 1.0) << "not at the clicked point";
}

TEST_F(RadialMenuTest, EveryTitleFitsItsSliceOnBothRings)
{
    const double dpi = menu->logicalDpiY();
    for (const bool more : {false, true}) {
        const auto items = bridge->menus().backgroundItems(QPointF(), more);
        const double width = RG::labelWidth(int(items.size()));
        for (const RadialItem& item : items) {
            const RadialLabel label = menu->labelFor(item.title, width);
            const double pixels = label.font.pointSizeF() * dpi / 72;
            EXPECT_LE(pixels, 10.5 + 1e-6) << item.title.toStdString();
            EXPECT_GE(pixels, 8.4 - 1e-6) << item.title.toStdString();
            EXPECT_LE(label.lines.size(), 2) << item.title.toStdString();
            EXPECT_EQ(label.lines.join(QLatin1Char(' ')).toStdString(), item.title.toStdString())
                << "cut or broken inside a word";
            // Within the slice: a word too wide for the frame may use the frame's margins.
            const QFontMetricsF fm(label.font, menu.get());
            for (const QString& line : label.lines)
                EXPECT_LE(fm.horizontalAdvance(line), width + RG::kLabelMargin + 0.5) << line.toStdString();
        }
    }
}

TEST_F(RadialMenuTest, ClicksChooseSwapRingsAndClose)
{
    const QPointF board(700, 450);
    rightClick(board);

    // The hole is dead: nothing happens, the menu stays.
    click(QPointF(0, -40));
    EXPECT_TRUE(radial.location());

    // "More" swaps rings, keeps the menu and clears the highlight; the centre turns back.
    hover(QPointF(-42, -42));
    EXPECT_EQ(menu->hovered(), std::optional<QString>("more"));
    EXPECT_DOUBLE_EQ(menu->highlight("more"), 1) << "no fading with reduce-motion";
    EXPECT_EQ(menu->centreSymbol(), "xmark");
    EXPECT_EQ(menu->centreToolTip(), "Close");
    click(QPointF(-42, -42));
    EXPECT_TRUE(radial.location());
    EXPECT_TRUE(radial.more());
    EXPECT_EQ(menu->hovered(), std::nullopt);
    EXPECT_EQ(menu->items().size(), 10u);
    EXPECT_EQ(menu->centreSymbol(), "chevron.backward");
    EXPECT_EQ(menu->centreToolTip(), "Back");

    // The centre goes back to the main ring, then closes.
    click(QPointF(0, 0));
    EXPECT_FALSE(radial.more());
    EXPECT_TRUE(radial.location());
    click(QPointF(0, 0));
    EXPECT_FALSE(radial.location());

    // A click off the ring closes it and adds nothing.
    rightClick(board);
    click(QPointF(0, -150));
    EXPECT_FALSE(radial.location());
    EXPECT_EQ(doc->board().tiles.size(), 3u);

    // 60 points straight up: a claude console at the clicked board point; the menu closes.
    rightClick(board);
    click(QPointF(0, -60));
    EXPECT_FALSE(radial.location());
    ASSERT_EQ(doc->board().tiles.size(), 4u);
    EXPECT_EQ(doc->board().tiles.back().kind, "claude");
    EXPECT_EQ(doc->board().tiles.back().frame.topLeft(), board);

    // The second ring straight below: an orchestrator, wired at once to the console.
    rightClick(QPointF(450, 750));
    click(QPointF(-42, -42));
    ASSERT_TRUE(radial.more());
    click(QPointF(0, 100));
    EXPECT_FALSE(radial.location());
    EXPECT_EQ(doc->board().tiles.back().kind, "orchestrator");
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::optional<QUuid>(doc->board().tiles.back().id));
    owners.orchestration.connectMode().setConnecting(std::nullopt);

    // Opening again starts on the main ring (bare board far from the new tiles).
    rightClick(QPointF(5000, 5000));
    radial.setMore(true);
    radial.close();
    rightClick(QPointF(5000, 5000));
    EXPECT_TRUE(radial.location());
    EXPECT_FALSE(radial.more());
}

TEST_F(RadialMenuTest, HoverHighlightFadesWithMotion)
{
    Settings::shared().setValue(QStringLiteral("reduceMotion"), false);
    rightClick(QPointF(700, 450));
    hover(QPointF(0, -60));
    EXPECT_EQ(menu->hovered(), std::optional<QString>("agent"));
    EXPECT_LT(menu->highlight("agent"), 1);
    ASSERT_TRUE(test::waitFor([&] { return menu->highlight("agent") > 0.999; }, 20000)) << "the hovered item never lit fully, last " << menu->highlight("agent");
    // Into the hole: the highlight fades out.
    hover(QPointF(0, -30));
    EXPECT_EQ(menu->hovered(), std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return menu->highlight("agent") < 0.001; }, 20000)) << "the item left never went dark, last " << menu->highlight("agent");
    // Closing fades the menu out before it lets the clicks through.
    radial.close();
    EXPECT_TRUE(menu->wanted());
    ASSERT_TRUE(test::waitFor([&] { return !menu->wanted(); }, 20000)) << "the menu never went away";
}
