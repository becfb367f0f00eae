// The application as main() puts it together hands what the window, the notifications, the
// orders thread and the Mission Map ask of the board to the canvas: each request moves the view
// of the open board.
#include "app/home_fixture.h"
#include "app/install/orders_installer.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/content_layers.h"
#include "app/ui/main_window.h"
#include "app/ui/top_bar.h"
#include "app/ui/zoom_control.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/group_halo.h"
#include "consoles/console_status.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/mission_map_view.h"
#include "orders/orders.h"
#include "orders/ui/command_bar.h"
#include "orders/ui/thread_view.h"
#include "shell/overlay_host.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

namespace vesk {
namespace {

class BoardRequests : public testing::Test {
protected:
    void SetUp() override
    {
        test::clearBoards();
        std::vector<Tile> tiles;
        for (int n = 0; n < 3; ++n) {
            Tile t = test::tile(QStringLiteral("kanban"));
            t.cwd = QString::fromStdString(repo.path());
            t.frame = QRectF(12040 + n * 460, 12040, 420, 360);
            tiles.push_back(t);
        }
        far = tiles.back();
        BoardStore::save(test::board(QUrl::fromLocalFile(QString::fromStdString(repo.path())), QStringLiteral("Cards"), tiles));
        app = std::make_unique<AppRoot>(orchestration);
        if (app->welcome().isOpen())
            app->welcome().close();
        app->window().resize(1400, 900);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    }
    void TearDown() override
    {
        Startup::finish(app->lifecycle(), &app->consoles());
        app.reset();
        QCoreApplication::processEvents();
    }
    QAction* menuItem(const QString& text) const
    {
        for (QAction* a : app->window().menuBar()->findChildren<QAction*>())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    test::TempDir repo;
    Orchestration orchestration;
    std::unique_ptr<AppRoot> app;
    Tile far;
};

// Each way to ask for a tile brings it into the middle of the view.
TEST_F(BoardRequests, EveryWayToShowATileCentresIt)
{
    CanvasView& canvas = app->canvas();
    const QPointF middle = far.frame.center();
    const struct {
        const char* from;
        std::function<void()> ask;
    } cases[] = {
        {"the window (the top bar's waiting tiles)", [&] { Q_EMIT app->window().focusRequested(far.id); }},
        {"a clicked needs-you notification", [&] { Q_EMIT app->orders().consoles().tileActivated(far.id); }},
        {"a reply in the orders thread",
         [&] {
             ThreadView* thread = app->window().findChild<CommandBar*>()->threadView();
             Q_EMIT thread->focusRequested(far.id);
         }},
        {"the Mission Map left for a tile",
         [&] { app->window().findChild<MissionMapView*>()->leaveFor({}, far.id); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        canvas.scrollTo(QPointF(2000, 2000));
        ASSERT_NE(canvas.visibleRect().center(), middle);
        c.ask();
        ASSERT_TRUE(test::waitFor([&] { return canvas.visibleRect().center() == middle; }, 20000))
            << "the view shows " << canvas.visibleRect().center().x() << "," << canvas.visibleRect().center().y();
    }
}

// A tile's title bar under the top bar's strip, below its chips: a right click there opens the
// tile's menu, as anywhere else on the title bar (the strip only drags the window).
TEST_F(BoardRequests, ARightClickUnderTheTopBarsStripReachesTheTileBelow)
{
    CanvasView& canvas = app->canvas();
    QWidget& window = app->window();
    TopBar* bar = window.findChild<TopBar*>();
    ASSERT_TRUE(bar);
    // The first tile's title bar runs across the bar's lower part, in the middle of the window
    // where the bar has no chip.
    const QPoint barBottom = bar->mapTo(&window, QPoint(0, TopBar::height));
    const QPoint at(window.width() / 2, barBottom.y() - 6);
    ASSERT_FALSE(qobject_cast<QAbstractButton*>(window.childAt(at))) << "a chip of the bar is there";
    const QPointF canvasAt = QPointF(canvas.mapFrom(&window, at));
    const Tile& first = app->lifecycle().document().board().tiles.front();
    canvas.setViewport(first.frame.topLeft() + QPointF(first.frame.width() / 2, 16) - canvasAt, 1);
    ASSERT_TRUE(bar->geometry().translated(bar->parentWidget()->mapTo(&window, QPoint(0, 0))).contains(at));

    QWindow* handle = window.windowHandle();
    QTest::mouseMove(handle, at);
    QTest::mousePress(handle, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(handle, Qt::RightButton, Qt::NoModifier, at);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
        << "no menu opened";
    menu->close();
    EXPECT_TRUE(test::waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

// The View menu's and the zoom control's steps reach the canvas; Show all fits every tile.
TEST_F(BoardRequests, ZoomStepsOfTheMenusAndTheZoomControlReachTheCanvas)
{
    CanvasView& canvas = app->canvas();
    ZoomControl* control = app->window().layers()->zoomControl();
    const struct {
        const char* from;
        std::function<void()> ask;
        double zoom;
    } cases[] = {
        {"View > Zoom in", [&] { menuItem(QStringLiteral("Zoom in"))->trigger(); }, 1.25},
        {"View > Actual size", [&] { menuItem(QStringLiteral("Actual size"))->trigger(); }, 1.0},
        {"the zoom control's minus", [&] { control->zoomOutButton()->click(); }, 0.8},
        {"the zoom control's percentage", [&] { control->percentButton()->click(); }, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_TRUE(test::waitFor([&] { return canvas.zoom() == canvas.targetZoom(); }, 20000));
        c.ask();
        EXPECT_DOUBLE_EQ(canvas.targetZoom(), c.zoom);
    }

    canvas.scrollTo(QPointF(2000, 2000));
    menuItem(QStringLiteral("Show all"))->trigger();
    for (const Tile& t : app->lifecycle().board().tiles)
        EXPECT_TRUE(canvas.visibleRect().contains(t.frame)) << t.frame.x();
}

// Board > Ungroup with no tile selected dissolves the group whose halo is selected, and nothing
// while no halo is.
TEST_F(BoardRequests, UngroupWithNothingSelectedDissolvesTheGroupWhoseHaloIsSelected)
{
    BoardDocument& document = app->lifecycle().document();
    std::vector<QUuid> members;
    for (const Tile& t : document.board().tiles)
        members.push_back(t.id);
    document.edit([&](BoardDocument::Edit& e) { e.group(members, QStringLiteral("Team")); });
    ASSERT_TRUE(document.board().groups && document.board().groups->size() == 1u);
    const QUuid group = document.board().groups->front().id;
    ASSERT_TRUE(app->lifecycle().selection().isEmpty());

    menuItem(QStringLiteral("Ungroup"))->trigger();
    EXPECT_EQ(document.board().groups->size(), 1u) << "no halo selected: nothing goes";

    GroupHalo* halo = app->bridge().sync().halo(group);
    ASSERT_TRUE(halo);
    halo->setSelectedLook(true);
    menuItem(QStringLiteral("Ungroup"))->trigger();
    EXPECT_TRUE(!document.board().groups || document.board().groups->empty());
    EXPECT_EQ(document.board().tiles.size(), members.size());
}

} // namespace
} // namespace vesk
