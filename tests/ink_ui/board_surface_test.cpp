#include "board/agent.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "ink/agent_diagram.h"
#include "ink/ui/board_surface_layers.h"
#include "support/wait.h"
#include "surface_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

namespace vesk::test {
namespace {

QString pngDataUrl(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

class BoardSurfaceTest : public SurfaceFixture {};

TEST_F(BoardSurfaceTest, TheEditorsShapesSteerClicksPlacementAndTheTool)
{
    EXPECT_EQ(ink()->file(), BoardSurface::drawingFile(boardId));
    EXPECT_TRUE(ink()->file().value_or(QString()).endsWith(boardId.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ink.excalidraw")));
    EXPECT_EQ(ink()->geometry(), surface->rect());

    post({{"type", "bounds"}, {"rects", QJsonArray{rectJson(QRectF(1000, 1000, 200, 100))}}});
    EXPECT_EQ(ink()->shapes, (QList<QRectF>{QRectF(1000, 1000, 200, 100)}));
    EXPECT_EQ(doc->placement().drawings, (std::vector<QRectF>{QRectF(1000, 1000, 200, 100)}));

    // The layer's points are board points through the canvas's view.
    view->setViewport(QPointF(900, 950), 0.5);
    EXPECT_EQ(ink()->toDocument(QPointF(100, 40)), QPointF(1100, 1030));
    EXPECT_TRUE(ink()->takesClick(QPointF(100, 40)));     // on the shape
    EXPECT_FALSE(ink()->takesClick(QPointF(300, 300)));   // the tiles below

    // The editor's own tool is mirrored, not sent back.
    int posted = 0;
    QObject context;
    QObject::connect(&inkState, &Ink::toolChosen, &context, [&](const QString&) { ++posted; });
    post({{"type", "tool"}, {"tool", "freedraw"}});
    EXPECT_EQ(inkState.tool(), QStringLiteral("freedraw"));
    EXPECT_EQ(ink()->tool, QStringLiteral("freedraw"));
    EXPECT_EQ(posted, 0);
    // A tool chosen elsewhere reaches the layer.
    inkState.chooseTool(QStringLiteral("diamond"));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(ink()->tool, QStringLiteral("diamond"));
}

TEST_F(BoardSurfaceTest, TheRasterStandsInForTheDrawingWhileTheBoardMoves)
{
    // No raster yet: the live layer stays while the board moves.
    view->setViewport(QPointF(100, 0), 1);
    EXPECT_TRUE(surface->moving());
    EXPECT_TRUE(surface->liveShown());
    EXPECT_FALSE(surface->rasterItem()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface->moving(); }, 20000));

    // With a raster: it moves with the tiles, the live layer is out of sight until the view is
    // drawn.
    post({{"type", "raster"}, {"rect", rectJson(QRectF(200, 300, 400, 200))}, {"data", pngDataUrl(QSize(800, 400))}});
    ASSERT_TRUE(surface->snapshot());
    view->setViewport(QPointF(150, 0), 1);
    EXPECT_TRUE(surface->moving());
    EXPECT_FALSE(surface->liveShown());
    EXPECT_FALSE(ink()->geometry().intersects(surface->rect()));
    QGraphicsPixmapItem* raster = surface->rasterItem();
    EXPECT_TRUE(raster->isVisible());
    EXPECT_EQ(raster->mapRectToScene(raster->boundingRect()), QRectF(200, 300, 400, 200));

    // Two changes close together end in one motion.
    QTest::qWait(50);
    view->setViewport(QPointF(160, 0), 1);
    EXPECT_TRUE(surface->moving());
    const int motion = surface->motion();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface->moving(); }, 20000));
    EXPECT_EQ(surface->motion(), motion);
    EXPECT_TRUE(surface->liveShown());
    EXPECT_EQ(ink()->geometry(), surface->rect());
    EXPECT_FALSE(raster->isVisible());
    // The view went to the layer (kept until the editor is mounted).
    ASSERT_TRUE(ink()->pendingView());
    EXPECT_EQ(ink()->pendingView()->x, -160);
    EXPECT_EQ(ink()->pendingView()->zoom, 1);

    // A raster that fails while moving clears the picture and keeps its place.
    view->setViewport(QPointF(170, 0), 1);
    ASSERT_TRUE(raster->isVisible());
    post({{"type", "raster"}, {"rect", rectJson(QRectF(0, 0, 10, 10))}, {"data", "data:image/png;base64,***"}});
    EXPECT_TRUE(raster->pixmap().isNull());
    EXPECT_EQ(raster->pos(), QPointF(200, 300));
    EXPECT_FALSE(surface->snapshot());
}

TEST_F(BoardSurfaceTest, AnInsertedDiagramIsBroughtIntoView)
{
    view->setViewport(QPointF(0, 0), 1);
    post({{"type", "inserted"}, {"rect", QJsonArray{5000, 6000, 400}}});
    EXPECT_EQ(view->origin(), QPointF(0, 0));
    post({{"type", "inserted"}, {"rect", rectJson(QRectF(5000, 6000, 400, 200))}});
    EXPECT_EQ(view->visibleRect().center(), QPointF(5200, 6100));
}

TEST_F(BoardSurfaceTest, TheWatcherHandsDiagramsOnlyToAMountedEditorOfTheirBoard)
{
    const QUuid agent = QUuid::createUuid();
    const QString path = QString::fromStdString(repo.path()) + QStringLiteral("/diagrams/diagram-1.excalidraw");
    inkState.diagrams().requestAt(orders.orders, QStringLiteral("x"), agent, path, boardId, QPointF(3000, 3000));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"elements":[{"type":"rectangle","id":"a"}]})");
    f.close();

    surface->checkDrawings();
    EXPECT_FALSE(inkState.drawings().value(path).modified);
    post({{"type", "mounted"}});
    surface->checkDrawings();
    EXPECT_TRUE(inkState.drawings().value(path).modified);
}

TEST_F(BoardSurfaceTest, EachBoardHasItsOwnDrawingLayer)
{
    QPointer<InkLayer> first = ink();
    post({{"type", "bounds"}, {"rects", QJsonArray{rectJson(QRectF(0, 0, 10, 10))}}});
    surface->showBoard(boardId, true);
    EXPECT_EQ(ink(), first);

    const QUuid other = QUuid::createUuid();
    surface->showBoard(other, true);
    EXPECT_FALSE(first);  // the board before's layer is gone
    ASSERT_NE(surface->wake(), nullptr);
    EXPECT_EQ(ink()->file(), BoardSurface::drawingFile(other));
    EXPECT_TRUE(doc->placement().drawings.empty());

    // A board that is never saved has no drawing file: what its page saves stays in the layer.
    const QUuid loose = QUuid::createUuid();
    surface->showBoard(loose, false);
    ASSERT_NE(surface->wake(), nullptr);
    EXPECT_EQ(ink()->file(), std::nullopt);
    QSignalSpy saved(ink(), &InkLayer::saved);
    post({{"type", "save"}, {"json", "{\"elements\":[]}"}});
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(QFile::exists(BoardSurface::drawingFile(loose)));

    surface->showBoard(std::nullopt, false);
    EXPECT_EQ(ink(), nullptr);
    EXPECT_EQ(surface->wake(), nullptr);
}

TEST_F(BoardSurfaceTest, TheLayerOfABoardLeftWritesItsStrokesWithoutHoldingUpTheSwitch)
{
    post({{"type", "mounted"}});
    QPointer<InkLayer> first = ink();
    const QString firstFile = BoardSurface::drawingFile(boardId);
    const QUuid other = QUuid::createUuid();
    surface->showBoard(other, true);
    surface->wake();

    // The new board shows at once; the layer left stays, hidden, until its page has written.
    ASSERT_TRUE(first);
    EXPECT_NE(ink(), first.data());
    EXPECT_FALSE(first->isVisible());
    first->handleMessage({{"type", "save"}, {"json", "{\"elements\":[{\"id\":\"left\"}]}"}});
    // Layers go with deleteLater(), which qWaitFor carries out as the application's loop would.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 20000)) << "the layer of the board left was never let go after its save";
    QFile written(firstFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("left"));

    // Back to a board whose layer is still writing: its strokes are on file before the new
    // layer reads them. The switch itself waits for nothing (no event loop runs inside it): the
    // board's editor is made once the layer left has written.
    post({{"type", "mounted"}});
    QPointer<InkLayer> second = ink();
    surface->showBoard(boardId, true);
    surface->wake();
    ASSERT_TRUE(second);
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    surface->showBoard(other, true);
    EXPECT_FALSE(loopRan) << "the switch ran an event loop";
    EXPECT_EQ(surface->wake(), nullptr) << "made before the layer left has written";
    bool editorRan = false;
    EXPECT_TRUE(surface->withEditor([&](InkLayer&) { editorRan = true; }));
    ASSERT_TRUE(second);
    second->handleMessage({{"type", "save"}, {"json", "{\"elements\":[{\"id\":\"late\"}]}"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second; }, 20000)) << "the other board's layer was never let go after its save";
    QFile late(BoardSurface::drawingFile(other));
    ASSERT_TRUE(late.open(QIODevice::ReadOnly));
    EXPECT_TRUE(late.readAll().contains("late"));
    // The editor asked for meanwhile is made now, on the board's file, and takes the call once
    // mounted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ink() != nullptr; }, 20000)) << "the drawing layer was never mounted";
    EXPECT_EQ(ink()->file(), BoardSurface::drawingFile(other));
    EXPECT_FALSE(editorRan);
    post({{"type", "mounted"}});
    EXPECT_TRUE(editorRan);
}

TEST_F(BoardSurfaceTest, TheSpotlightAndTheSpawnGhostFollowThePointer)
{
    // A dot 75 points from the pointer is lit at 0.08; at 150 points or more it is not.
    const auto lit = Spotlight::litDots(QPointF(24 + 75, 24), QPointF(0, 0), 1);
    const auto dot = std::find_if(lit.begin(), lit.end(), [](const auto& d) { return d.first == QPointF(24, 24); });
    ASSERT_NE(dot, lit.end());
    EXPECT_NEAR(dot->second, 0.08, 1e-9);
    for (const auto& [p, alpha] : lit)
        EXPECT_LT(std::hypot(p.x() - 99, p.y() - 24), 150);
    EXPECT_TRUE(Spotlight::litDots(QPointF(100, 100), QPointF(0, 0), 0.34).empty());

    // The grid lies under the tiles: a dot over tile A is not lit, one beside it is.
    ASSERT_TRUE(surface->spotlight()->covered);
    EXPECT_TRUE(surface->spotlight()->covered(QPointF(at(QPointF(250, 200)))));
    EXPECT_FALSE(surface->spotlight()->covered(QPointF(at(QPointF(450, 200)))));
    EXPECT_FALSE(surface->spotlight()->covered(QPointF(at(QPointF(250, 400)))));

    Spawner::Armed armed;
    armed.agent = Agent::shell();
    armed.title = QStringLiteral("Shell");
    armed.size = QSizeF(640, 400);
    state.spawner.setArmed(armed);
    view->setViewport(view->origin(), 0.5);
    surface->moveSpotlight(QPointF(500, 300));
    ASSERT_TRUE(surface->ghost()->isVisible());
    EXPECT_EQ(surface->ghost()->geometry(), QRectF(340, 291.5, 320, 200).toRect());
    EXPECT_EQ(surface->ghost()->title(), QStringLiteral("Shell"));
    surface->moveSpotlight(std::nullopt);
    EXPECT_FALSE(surface->ghost()->isVisible());
    surface->moveSpotlight(QPointF(500, 300));
    state.spawner.setArmed(std::nullopt);
    EXPECT_FALSE(surface->ghost()->isVisible());
}

// The spotlight lies over the board only round the pointer: a frame of the board elsewhere
// does not paint it too, and with the pointer away it is not there at all.
TEST_F(BoardSurfaceTest, TheSpotlightIsPaintedOnlyWithTheBoardRoundThePointer)
{
    // Every paint of the window, by frame: the frames in which the spotlight was painted, and
    // those in which something else was painted in the square round the pointer (the drawing
    // layer's page, say, which draws when it likes), which paints the spotlight over it too.
    struct Paints : QObject {
        QWidget* top = nullptr;
        QWidget* spotlight = nullptr;
        QRect square;
        int frame = 0;
        QHash<QObject*, int> count;
        QSet<int> lit, under;
        QHash<int, QStringList> who;  // what each frame painted, for the message
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == top && event->type() == QEvent::UpdateRequest)
                ++frame;
            if (event->type() != QEvent::Paint || !watched->isWidgetType())
                return false;
            auto* w = static_cast<QWidget*>(watched);
            if (w->window() != top)
                return false;
            ++count[watched];
            who[frame] << QString::fromLatin1(w->metaObject()->className());
            if (w == spotlight)
                lit.insert(frame);
            else if (static_cast<QPaintEvent*>(event)->region().translated(w->mapTo(top, QPoint())).intersects(square))
                under.insert(frame);
            return false;
        }
        // What the frames from `from` on that painted the spotlight with nothing below it round
        // the pointer painted.
        QStringList alone(int from) const
        {
            QStringList out;
            for (int f : lit)
                if (f >= from && !under.contains(f))
                    out.append(who.value(f).join(u'+'));
            return out;
        }
    } paints;
    Spotlight* spotlight = surface->spotlight();
    QWidget* board = view->viewport();
    paints.top = surface->window();
    paints.spotlight = spotlight;
    paints.square = QRect(surface->mapTo(paints.top, QPoint(48, 48)), QSize(304, 304));
    qApp->installEventFilter(&paints);

    surface->moveSpotlight(QPointF(200, 200));
    ASSERT_TRUE(spotlight->isVisible());
    EXPECT_TRUE(spotlight->geometry().contains(QRect(50, 50, 300, 300)));
    ASSERT_TRUE(waitFor([&] { return paints.count.value(spotlight) > 0; }, 20000)) << "the spotlight was never painted";

    // The board changes far from the pointer (twice: the first frame takes along whatever was
    // still to paint), then near it.
    const auto farFrame = [&] {
        const int frames = paints.count.value(board);
        board->update(QRect(board->mapFrom(surface.get(), QPoint(800, 600)), QSize(60, 60)));
        return waitFor([&] { return paints.count.value(board) > frames; }, 20000);
    };
    ASSERT_TRUE(farFrame()) << "the board was never painted";
    const int far = paints.frame;
    const int lit = paints.count.value(spotlight);
    ASSERT_TRUE(farFrame()) << "the board was never painted";
    EXPECT_EQ(paints.alone(far + 1), QStringList()) << "painted with the board far from it";
    board->update(QRect(board->mapFrom(surface.get(), QPoint(180, 180)), QSize(40, 40)));
    ASSERT_TRUE(waitFor([&] { return paints.count.value(spotlight) > lit; }, 20000))
        << "the spotlight was not painted over the board it lies on";
    qApp->removeEventFilter(&paints);

    surface->moveSpotlight(std::nullopt);
    EXPECT_FALSE(spotlight->isVisible());
}

TEST_F(BoardSurfaceTest, TheSpotlightFollowsThePointerOverWhatFloatsAboveTheBoardAndLeavesWithIt)
{
    // The window holds the surface from x 100 on, and a bar over both its left edge and the
    // space beside it, as the rails and menus float over the board.
    QWidget window;
    window.resize(1100, 800);
    surface->setParent(&window);
    surface->move(100, 0);
    QWidget bar(&window);
    bar.setGeometry(0, 300, 400, 60);
    bar.setMouseTracking(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto moveOnBar = [&](QPoint local) {
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(bar.mapToGlobal(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
    };
    surface->moveSpotlight(QPointF(700, 100));
    moveOnBar(QPoint(250, 30));  // over the board
    EXPECT_EQ(surface->spotlight()->pointer(), std::optional(QPointF(150, 330)));
    moveOnBar(QPoint(50, 30));   // beside it
    EXPECT_EQ(surface->spotlight()->pointer(), std::nullopt);

    surface->setParent(nullptr);
}

} // namespace
} // namespace vesk::test
