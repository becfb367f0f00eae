// The drawing layer inside a real window: it gives way to whatever covers the board (the raster
// standing in) and keeps to the part of the board the chrome leaves free.
#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "app/feedback.h"
#include "app/home_fixture.h"
#include "shell/overlays.h"
#include "shell/spawner.h"
#include "app/ui/content_layers.h"
#include "app/ui/git_badge.h"
#include "app/ui/left_rail.h"
#include "app/ui/main_window.h"
#include "app/ui/right_rail.h"
#include "shell/spawn_chip.h"
#include "app/ui/top_bar.h"
#include "app/welcome.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/radial_menu.h"
#include "board/board_store.h"
#include "ink/ink_files.h"
#include "ink/ink_state.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/ink_layer.h"
#include "support/orders_set.h"
#include "app/install/ink_installer.h"
#include "orchestration/orchestration.h"
#include "support/board_owners.h"
#include "support/real_display.h"
#include "ui_kit/web_composition.h"
#include "ink/ui/ink_scheme_handler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWindow>
#include <QWebEngineView>

#include <algorithm>
#include <functional>
#include <memory>

namespace vesk {
namespace {

QJsonObject rasterMessage(const QRectF& r)
{
    QImage image(QSize(200, 100), QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {{"type", "raster"},
            {"rect", QJsonArray{r.x(), r.y(), r.width(), r.height()}},
            {"data", QString(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()))}};
}

class InkWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::clearBoards();

        test::saveNewestFirst({test::board(repo.url, QStringLiteral("Drawn"), {test::tile(QStringLiteral("note"))})});
        life = std::make_unique<BoardLifecycle>(owned.orchestration.openBoard());
        life->start();
        window = std::make_unique<MainWindow>(owners.state, owners.welcome, owners.feedback, orders.orders, life.get(),
                                              &owned.orchestration.connectMode(), &owned.consoles);
        view = new CanvasView;
        bridge = std::make_unique<BoardCanvas>(owned.orchestration, owned.consoles, orders.orders, view, &life->selection());
        bridge->followOpenBoard();
        surface = InkInstaller::install(*window, *life, *bridge, radialMenu, inkState, orders.orders,
                                        pageFolder ? pageFolder : QString::fromStdString(noPage.path()));
        // A git panel and a radial menu as the window gets them from their own views.
        gitPanel = new QWidget;
        gitPanel->setMinimumSize(300, 300);
        layers().setLayer(Layer::gitPanel, gitPanel);
        radial = new QWidget;
        layers().setLayer(Layer::radialMenu, radial, [this] { return radialWanted; });

        if (composedFromStart)
            WebComposition::prepare(*window);
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (!wakeAtOnce)
            return;
        // The editor as when a drawing tool is chosen.
        ASSERT_TRUE(surface->wake());
        // The view the editor got once the chrome was placed.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !surface->moving(); }, 20000));
    }
    void TearDown() override
    {
        surface->teardown();
        bridge.reset();
        window.reset();
        life.reset();
        test::clearBoards();
    }

    ContentLayers& layers() { return *window->layers(); }
    InkLayer* ink() { return surface->ink(); }
    QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window.get(), QPoint()), w->size()); }

    // A picture of the drawing over everything the surface shows.
    void raster()
    {
        ink()->handleMessage(rasterMessage(QRectF(view->origin(), QSizeF(surface->size()) / view->zoom())));
        ASSERT_TRUE(surface->snapshot());
    }
    QPoint insideLive() const { return surface->liveArea().topLeft() + QPoint(20, 20); }
    // The live layer on its place, the raster not over it.
    bool live() const
    {
        return surface->liveShown() && surface->ink()->geometry() == surface->liveArea()
            && !surface->rasterShownAt(insideLive());
    }
    // The live layer out of sight, the raster in its place.
    bool givenWay() const
    {
        return !surface->liveShown() && surface->rasterShownAt(insideLive())
            && !surface->ink()->geometry().intersects(surface->rect());
    }

    // The editor page served (none: an empty folder, so no editor runs), and whether the editor
    // is made as soon as the window shows.
    std::optional<QString> pageFolder;
    bool wakeAtOnce = true;
    // Whether the window is composed on the GPU from its first frame.
    bool composedFromStart = false;

    test::BoardOwners owned;
    Overlays& overlays() { return owners.state.overlays; }

    Ink inkState;
    test::TempDir noPage;
    test::Folder repo{QStringLiteral("repo")};
    // The window's own state and radial menu, built before the window.
    test::WindowOwners owners;
    RadialMenu radialMenu;
    std::unique_ptr<BoardLifecycle> life;
    // The orders owners of the window, built before it.
    test::OrdersSet orders;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoardCanvas> bridge;
    CanvasView* view = nullptr;
    BoardSurface* surface = nullptr;
    QWidget* gitPanel = nullptr;
    QWidget* radial = nullptr;
    bool radialWanted = false;
};

TEST_F(InkWindowTest, TheLiveLayerGivesWayWhileSomethingCoversTheBoard)
{
    raster();
    ASSERT_TRUE(live());

    const auto studio = [this](Overlays::Studio s) {
        return [this, s](bool open) { overlays().setOpen(s, open); };
    };
    const struct {
        const char* name;
        std::function<void(bool)> open;
    } covers[] = {
        {"notes studio", studio(Overlays::Studio::notes)},
        {"project memory", studio(Overlays::Studio::memory)},
        {"home screen", studio(Overlays::Studio::home)},
        {"git panel", studio(Overlays::Studio::git)},
        {"feedback sheet", [this](bool open) { owners.feedback.setOpen(open); }},
        {"radial menu",
         [this](bool open) {
             radialWanted = open;
             layers().refresh();
         }},
    };
    for (const auto& cover : covers) {
        cover.open(true);
        EXPECT_TRUE(givenWay()) << cover.name;
        cover.open(false);
        EXPECT_TRUE(live()) << cover.name;
    }

    // Covers over covers: the layer comes back only when the last one has gone.
    covers[0].open(true);
    covers[3].open(true);
    covers[4].open(true);
    covers[0].open(false);
    EXPECT_TRUE(givenWay());
    covers[4].open(false);
    EXPECT_TRUE(givenWay());
    covers[3].open(false);
    EXPECT_TRUE(live());
}

TEST_F(InkWindowTest, UncoveredWhileTheBoardMovesTheLayerWaitsForTheMotionToEnd)
{
    raster();
    ink()->setFocus();
    overlays().setOpen(Overlays::Studio::notes, true);
    ASSERT_TRUE(givenWay());
    // Keys typed into the studio are not the editor's.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && (focus == ink() || ink()->isAncestorOf(focus)));

    view->setViewport(view->origin() + QPointF(40, 0), view->zoom());
    ASSERT_TRUE(surface->moving());
    overlays().setOpen(Overlays::Studio::notes, false);
    EXPECT_TRUE(givenWay()) << "the raster moves with the tiles until the view is drawn";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface->moving(); }, 20000));
    EXPECT_TRUE(live());

    // Without a raster there is nothing to show in its place, but the live layer still goes.
    surface->showBoard(std::nullopt, false);
    surface->showBoard(life->board().id, true);
    ASSERT_TRUE(surface->wake());
    ASSERT_FALSE(surface->snapshot());
    overlays().setOpen(Overlays::Studio::code, true);
    EXPECT_FALSE(surface->liveShown());
    EXPECT_FALSE(ink()->geometry().intersects(surface->rect()));
}

// A board without a repository folder is never saved, and neither is its drawing: leaving it
// leaves no file in the boards folder. A saved board's drawing stays in its file.
TEST_F(InkWindowTest, OnlyASavedBoardLeavesItsDrawingInTheBoardsFolder)
{
    const QUuid drawn = life->board().id;
    ASSERT_EQ(ink()->file(), BoardSurface::drawingFile(drawn));
    const QString drawing = QStringLiteral("{\"elements\":[{\"type\":\"rectangle\"}]}");
    ink()->handleMessage({{"type", "save"}, {"json", drawing}});

    // The top bar's close leads to a new board without a repository; it is drawn on, then left.
    ASSERT_TRUE(life->open(BoardLifecycle::emptyBoard()));
    const QUuid loose = life->board().id;
    ASSERT_NE(loose, drawn);
    ASSERT_TRUE(surface->wake());
    EXPECT_EQ(ink()->file(), std::nullopt);
    ink()->handleMessage({{"type", "save"}, {"json", drawing}});
    ASSERT_TRUE(life->openRepo(repo.url));
    ASSERT_EQ(life->board().id, drawn);

    const QStringList files = QDir(BoardStore::dir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : files)
        EXPECT_FALSE(name.contains(loose.toString(QUuid::WithoutBraces), Qt::CaseInsensitive)) << name.toStdString();
    EXPECT_TRUE(files.contains(QFileInfo(BoardSurface::drawingFile(drawn)).fileName()));
    EXPECT_EQ(InkFiles::readDrawing(BoardSurface::drawingFile(drawn)), drawing);
}

TEST_F(InkWindowTest, TheLiveLayerKeepsToTheBoardBetweenTheChrome)
{
    const auto clear = [&] {
        const QRect layer = inWindow(ink());
        bool ok = true;
        for (QWidget* w : {static_cast<QWidget*>(layers().topBar()), static_cast<QWidget*>(layers().leftRail()),
                           static_cast<QWidget*>(layers().rightRail()), layers().bottomStack(),
                           static_cast<QWidget*>(layers().gitBadge()), layers().layer(Layer::mapAndZoom),
                           layers().layer(Layer::topChips)}) {
            if (w && w->isVisible() && layer.intersects(inWindow(w))) {
                ADD_FAILURE() << w->metaObject()->className() << " " << w->objectName().toStdString()
                              << " lies under the drawing layer";
                ok = false;
            }
        }
        return ok;
    };
    ASSERT_TRUE(layers().topBar()->isVisible());
    ASSERT_TRUE(layers().leftRail()->isVisible());
    ASSERT_TRUE(layers().rightRail()->isVisible());
    EXPECT_TRUE(clear());
    // Still most of the board.
    EXPECT_GT(ink()->width(), window->width() * 3 / 4);
    EXPECT_GT(ink()->height(), window->height() * 3 / 4);

    // The editor is told the board point at the layer's corner, and reads clicks the same way.
    view->setViewport(QPointF(300, 200), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface->moving(); }, 20000));
    const QPointF corner = QPointF(300, 200) + QPointF(surface->liveArea().topLeft()) / 0.5;
    ASSERT_TRUE(ink()->pendingView());
    EXPECT_DOUBLE_EQ(ink()->pendingView()->x, -corner.x());
    EXPECT_DOUBLE_EQ(ink()->pendingView()->y, -corner.y());
    EXPECT_EQ(ink()->toDocument(QPointF(0, 0)), corner);
    ink()->handleMessage({{"type", "bounds"}, {"rects", QJsonArray{QJsonArray{corner.x() + 100, corner.y() + 100, 50, 50}}}});
    EXPECT_TRUE(ink()->takesClick(QPointF(60, 60)));
    EXPECT_FALSE(ink()->takesClick(QPointF(200, 200)));

    // Round the live layer the raster keeps the drawing in sight: beside the rails, under the
    // top bar, and not over the live layer.
    raster();
    const QRect area = surface->liveArea();
    EXPECT_TRUE(surface->rasterShownAt(QPoint(area.left() - 4, area.center().y())));
    EXPECT_TRUE(surface->rasterShownAt(QPoint(area.right() + 4, area.center().y())));
    EXPECT_TRUE(surface->rasterShownAt(QPoint(area.center().x(), area.top() - 4)));
    EXPECT_TRUE(surface->rasterShownAt(QPoint(area.center().x(), area.bottom() + 4)));
    EXPECT_FALSE(surface->rasterShownAt(area.center()));
    EXPECT_FALSE(surface->rasterShownAt(insideLive()));

    // A chip below the top bar pushes the layer down while it shows; the view follows.
    const int top = ink()->geometry().top();
    owners.state.spawner.setArmed(Chrome::planningCard(QStringLiteral("kanban"), QStringLiteral("Kanban")));
    ASSERT_TRUE(layers().spawnChip()->isVisible());
    EXPECT_GT(ink()->geometry().top(), top);
    EXPECT_TRUE(clear());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface->moving(); }, 20000));
    EXPECT_DOUBLE_EQ(ink()->pendingView()->y, -(200 + surface->liveArea().top() / 0.5));
    owners.state.spawner.setArmed(std::nullopt);
    EXPECT_EQ(ink()->geometry().top(), top);
}

// A tool chosen on the rail reaches the drawing editor; one the editor chose itself shows on the
// rail without being sent back as a choice.
TEST_F(InkWindowTest, TheRailsToolReachesTheEditorAndTheEditorsToolTheRail)
{
    owners.state.drawingTool.choose(QStringLiteral("diamond"));
    EXPECT_EQ(inkState.tool(), QStringLiteral("diamond"));
    EXPECT_EQ(ink()->tool, QStringLiteral("diamond"));

    int chosen = 0;
    QObject context;
    QObject::connect(&inkState, &Ink::toolChosen, &context, [&] { ++chosen; });
    ink()->handleMessage({{"type", "tool"}, {"tool", "freedraw"}});
    EXPECT_EQ(owners.state.drawingTool.tool(), QStringLiteral("freedraw"));
    EXPECT_EQ(ink()->tool, QStringLiteral("freedraw"));
    EXPECT_EQ(chosen, 0);
}

// The window as the user starts it: the editor, a web view, comes with the first drawing tool.
class InkWindowStartTest : public InkWindowTest {
protected:
    InkWindowStartTest()
    {
        pageFolder = InkSchemeHandler::bundledPageFolder();
        wakeAtOnce = false;
    }

    // Chooses the pen on the rail, so that the editor is made and mounts, and checks that the
    // window's native window was made again `remakes` times meanwhile, never after a web view
    // came into it, and only under a still of the window that the display shows already.
    void startEditor(int remakes)
    {
        ASSERT_TRUE(pageFolder) << "the editor page is not bundled (resources/excalidraw)";
        struct Remade : QObject {
            QWidget* window = nullptr;
            int count = 0;
            int viewsThen = -1;
            bool stillThen = false;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::WinIdChange && window->internalWinId() != 0) {
                    ++count;
                    viewsThen = int(window->findChildren<QWebEngineView*>().size());
                    const QWidgetList tops = QApplication::topLevelWidgets();
                    stillThen = std::any_of(tops.cbegin(), tops.cend(), [](const QWidget* w) {
                        return w->isVisible() && w->objectName() == QLatin1String("vesk-web-composition-still")
                            && w->windowHandle() && w->windowHandle()->isExposed();
                    });
                }
                return false;
            }
        } remade;
        remade.window = window.get();
        window->installEventFilter(&remade);
        const WId before = window->internalWinId();

        owners.state.drawingTool.choose(QStringLiteral("freedraw"));
        const bool mounted = QTest::qWaitFor([&] { return surface->ink() && surface->ink()->mounted(); }, 60000);
        window->removeEventFilter(&remade);
        ASSERT_TRUE(mounted);
        ASSERT_NE(surface->ink()->focusProxy(), nullptr) << "the page draws through its own widget";

        EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::OpenGLSurface);
        EXPECT_EQ(remade.count, remakes) << "times the window's native window was made again";
        EXPECT_EQ(window->internalWinId() == before, remakes == 0);
        if (remakes > 0) {
            EXPECT_EQ(remade.viewsThen, 0) << "the window was made again after the editor's view came";
            EXPECT_TRUE(remade.stillThen) << "the window was made again with no still of it on screen";
        }
    }
};

// A window composed from its first frame, as one whose board shows web pages is.
class InkWindowComposedStartTest : public InkWindowStartTest {
protected:
    InkWindowComposedStartTest() { composedFromStart = true; }
};

// A web view put into a window drawn without the GPU has the windowing system make the window's
// native window again: the whole window shows black for a moment. That happens once, before the
// editor's view is made, and never in a window composed from its first frame.
TEST_F(InkWindowStartTest, TheEditorComposesTheWindowOnceBeforeItsView)
{
    if (!test::onRealDisplay()) {
        EXPECT_FALSE(WebComposition::prepared(*window));
        owners.state.drawingTool.choose(QStringLiteral("freedraw"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return surface->ink() != nullptr; }, 60000));
        EXPECT_TRUE(WebComposition::prepared(*window));
        return test::runOnRealDisplay("InkWindowStartTest.TheEditorComposesTheWindowOnceBeforeItsView");
    }
    EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    startEditor(1);
}

TEST_F(InkWindowComposedStartTest, TheWindowKeepsItsNativeWindowWhileTheEditorStarts)
{
    if (!test::onRealDisplay())
        return test::runOnRealDisplay("InkWindowComposedStartTest.TheWindowKeepsItsNativeWindowWhileTheEditorStarts");
    startEditor(0);
}

} // namespace
} // namespace vesk
