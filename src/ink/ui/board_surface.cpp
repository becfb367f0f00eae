#include "ink/ui/board_surface.h"

#include "board/board_document.h"
#include "shell/window_state.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "common/clock.h"
#include "ink/agent_diagram.h"
#include "ink/ink_protocol.h"
#include "orders/orders.h"
#include "ink/ink_state.h"
#include "ink/ui/board_keys_monitor.h"
#include "ink/ink_files.h"
#include "ink/ui/board_surface_layers.h"
#include "ink/ui/drawing_still.h"
#include "ink/ui/ink_layer.h"
#include "ui_kit/web_composition.h"
#include "ui_kit/web_views.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSet>
#include <QThreadPool>

namespace vesk {

namespace {

// Writes the layer's last strokes, waiting at most about a second for the editor's answer. A
// layer whose editor never mounted has nothing to write. Only when the surface is torn down, as
// the application quits: its own event loop has ended, so the answer is waited for here.
void flushLayer(InkLayer* ink)
{
    if (!ink || !ink->mounted())
        return;
    QEventLoop loop;
    bool written = false;
    QObject::connect(ink, &InkLayer::saved, &loop, [&] {
        written = true;
        loop.quit();
    });
    ink->flush();
    if (written)
        return;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QString BoardSurface::drawingFile(const QUuid& board)
{
    return ink::drawingFilePath(BoardStore::dir(), board);
}

BoardSurface::BoardSurface(WindowState& windowState, RadialMenu& radial, Orders& orders, BoardCanvas* bridge, Ink& state,
                           std::optional<QString> pageFolder, QWidget* parent)
    : QWidget(parent), m_spawner(windowState.spawner), m_orders(orders), m_bridge(bridge), m_state(state),
      m_pageFolder(std::move(pageFolder)), m_canvas(bridge ? bridge->view() : nullptr)
{
    setObjectName(QStringLiteral("board-surface"));
    setFocusPolicy(Qt::NoFocus);
    if (m_canvas) {
        m_canvas->setParent(this);
        m_canvas->show();
        connect(m_canvas, &CanvasView::viewportChanged, this, [this] { viewportChanged(); });
        connect(m_canvas, &CanvasView::backgroundClicked, this, [this] {
            if (m_ink)
                m_ink->deselect();
        });

        // The raster that stands in for the drawing while the board moves: above every tile,
        // never in the way of a click.
        // Its parent clips it to the board round the live layer while that shows, so that
        // drawings beside the chrome stay in sight; the clip is off while the raster stands in
        // for the whole layer.
        m_rasterClip = new QGraphicsPathItem;
        m_rasterClip->setZValue(1e9 - 1);
        m_rasterClip->setPen(Qt::NoPen);
        m_rasterClip->setFlag(QGraphicsItem::ItemHasNoContents);
        m_rasterClip->setAcceptedMouseButtons(Qt::NoButton);
        m_canvas->scene()->addItem(m_rasterClip);
        m_canvas->addBackgroundItem(m_rasterClip);
        m_raster = new QGraphicsPixmapItem(m_rasterClip);
        m_raster->setAcceptedMouseButtons(Qt::NoButton);
        m_raster->setTransformationMode(Qt::SmoothTransformation);
        m_raster->setVisible(false);
        m_canvas->addBackgroundItem(m_raster);
    }
    m_spotlight = new Spotlight(this);
    m_spotlight->view = [this]() -> std::pair<QPointF, double> {
        return m_canvas ? std::pair(m_canvas->origin(), m_canvas->zoom()) : std::pair(QPointF(), 1.0);
    };
    m_spotlight->covered = [this](QPointF at) {
        if (!m_canvas)
            return false;
        const QPoint onView = m_canvas->viewport()->mapFrom(this, at.toPoint());
        for (QGraphicsItem* item : m_canvas->items(onView))
            if (dynamic_cast<TileView*>(item->topLevelItem()))
                return true;
        return false;
    };
    m_spotlight->tilesIn = [this](const QRectF& area) {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        if (!m_canvas || area.isEmpty())
            return outline;
        const QPoint offset = m_canvas->viewport()->mapTo(this, QPoint());
        const QRect onView = area.toAlignedRect().translated(-offset);
        QSet<const TileView*> seen;
        for (QGraphicsItem* item : m_canvas->items(onView, Qt::IntersectsItemBoundingRect)) {
            const auto* tile = dynamic_cast<const TileView*>(item->topLevelItem());
            if (!tile || seen.contains(tile))
                continue;
            seen.insert(tile);
            outline.addPath(m_canvas->mapFromScene(tile->mapToScene(tile->shape())).translated(offset));
        }
        return outline;
    };
    m_ghost = new SpawnGhost(this);

    if (bridge) {
        m_keys = new BoardKeysMonitor(windowState, radial, bridge, state, this);
        m_keys->deselectDrawing = [this] {
            if (m_ink)
                m_ink->deselect();
        };
    }

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &BoardSurface::endMotion);
    m_snapshotPending.setSingleShot(true);
    connect(&m_snapshotPending, &QTimer::timeout, this, [this] {
        if (!m_ink || !m_canvas)
            return;
        const double backing = window() && window()->windowHandle() ? window()->devicePixelRatioF() : 2.0;
        m_ink->requestRaster(m_canvas->zoom() * backing);
    });
    m_watcher.setInterval(1000);
    connect(&m_watcher, &QTimer::timeout, this, &BoardSurface::checkDrawings);
    connect(&m_state, &Ink::drawingsChanged, this, &BoardSurface::followDiagrams);

    observe();
    qApp->installEventFilter(this);
    placeLayers();
}

BoardSurface::~BoardSurface()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

CanvasView* BoardSurface::canvas() const { return m_canvas; }
BoardCanvas* BoardSurface::bridge() const { return m_bridge; }
InkLayer* BoardSurface::ink() const { return m_ink; }

void BoardSurface::exportDrawing()
{
    if (!m_tornDown)
        withEditor([](InkLayer& ink) { ink.exportPNG(); });
}

void BoardSurface::exportSelection()
{
    if (m_ink && !m_tornDown)
        m_ink->exportSelection();
}

void BoardSurface::observe()
{
    connect(&m_state, &Ink::toolChosen, this, [this](const QString& tool) {
        if (m_tornDown)
            return;
        // A drawing tool needs the editor; the selection tool does not. Where no editor can be
        // made, the board stays with the selection tool, and the rail shows that.
        if (!m_ink && tool != QLatin1String("selection"))
            wake();
        if (!m_ink) {
            if (!WebViews::available() && tool != QLatin1String("selection"))
                m_state.setTool(QStringLiteral("selection"));
            return;
        }
        if (m_toolSent)
            m_toolSent = tool;
        m_ink->tool = tool;
        m_ink->setTool(tool);
    });
    connect(&m_state, &Ink::markupRequested, this, [this](const QString& fn, const QVariantList& args) {
        if (!m_ink || m_tornDown || !ink::isMarkupFunction(fn))
            return;
        m_ink->js(fn, QJsonArray::fromVariantList(args));
    });
    connect(&m_spawner, &Spawner::armedChanged, this, &BoardSurface::updateGhost);
}

void BoardSurface::placeLayers()
{
    const QRect r = rect();
    if (m_canvas) {
        m_canvas->setGeometry(r);
        m_canvas->lower();
    }
    m_spotlight->setArea(r);
    m_spotlight->raise();
    if (m_ink) {
        // Out of sight rather than hidden: a hidden page stops drawing frames, and the view it
        // is given while it stands aside must still be drawn.
        const QRect live = liveArea();
        m_ink->setGeometry(m_live ? live : live.translated(r.right() + 64 - live.left(), 0));
        m_ink->raise();
    }
    m_ghost->raise();
    clipRaster();
}

void BoardSurface::clipRaster()
{
    if (!m_raster || !m_rasterClip || !m_canvas)
        return;
    if (!m_live) {
        m_rasterClip->setFlag(QGraphicsItem::ItemClipsChildrenToShape, false);
        if (m_snapshot)
            showRaster();
        return;
    }
    const QRect live = liveArea();
    if (!m_snapshot || live == rect()) {
        m_raster->setVisible(false);
        return;
    }
    const auto toBoard = [this](const QRect& r) {
        return QRectF(m_canvas->origin() + QPointF(r.topLeft()) / m_canvas->zoom(), QSizeF(r.size()) / m_canvas->zoom());
    };
    QPainterPath round;
    round.addRect(toBoard(rect()));
    QPainterPath inside;
    inside.addRect(toBoard(live));
    m_rasterClip->setPath(round.subtracted(inside));
    m_rasterClip->setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
    showRaster();
}

bool BoardSurface::rasterShownAt(QPointF surfacePoint) const
{
    if (!m_raster || !m_raster->isVisible() || m_raster->pixmap().isNull() || !m_canvas)
        return false;
    const QPointF board = m_canvas->origin() + surfacePoint / m_canvas->zoom();
    if (!m_raster->sceneBoundingRect().contains(board))
        return false;
    return !(m_rasterClip->flags() & QGraphicsItem::ItemClipsChildrenToShape) || m_rasterClip->shape().contains(board);
}

void BoardSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

// ---- Boards ----------------------------------------------------------------------------------

void BoardSurface::showBoard(const std::optional<QUuid>& board, bool saved)
{
    if (board == m_board && (m_showing || !board))
        return;
    // The layer of the board before writes its last strokes out of sight while this board shows.
    if (m_ink)
        retire(m_ink.data());
    m_ink = nullptr;
    ++m_shown;
    m_awaited = nullptr;
    m_wakeWanted = false;
    m_composing = false;
    m_board = board;
    m_file.reset();
    m_showing = false;
    m_shapes.clear();
    m_pending.clear();
    m_toolSent.reset();
    ++m_stillToken;
    m_snapshot.reset();
    m_snapshotPending.stop();
    m_settle.stop();
    m_moving = false;
    m_motionHidden = false;
    m_waking = false;
    m_live = false;
    if (m_raster)
        m_raster->setVisible(false);
    if (m_bridge && m_bridge->document())
        m_bridge->document()->setDrawings({});
    followDiagrams();
    if (!board || m_tornDown) {
        placeLayers();
        return;
    }
    m_showing = true;
    if (saved)
        m_file = drawingFile(*board);
    // Back to a board whose layer still writes: its strokes are on file before they are read.
    // The still and the editor wait for that layer (at most about a second); the switch does not.
    if (m_file)
        awaitRetiring(*m_file);
    if (!m_awaited)
        loadStill();
    placeLayers();
}

void BoardSurface::loadStill()
{
    // A board that is never saved has its drawing in its layer only: nothing to show before.
    if (!m_file)
        return;
    const int token = m_stillToken;
    const double backing = window() && window()->windowHandle() ? window()->devicePixelRatioF() : 1.0;
    const double scale = backing * std::clamp(m_canvas ? m_canvas->zoom() : 1.0, 0.25, 2.0);
    QPointer<BoardSurface> self(this);
    QThreadPool::globalInstance()->start([self, token, file = *m_file, scale] {
        DrawingStill::Still still = DrawingStill::make(InkFiles::readDrawing(file), scale);
        QMetaObject::invokeMethod(qApp, [self, token, still = std::move(still)] {
            if (self)
                self->takeStill(token, still.shapes, still.picture);
        }, Qt::QueuedConnection);
    });
}

void BoardSurface::takeStill(int token, const QList<QRectF>& shapes,
                             const std::optional<std::pair<QImage, QRectF>>& picture)
{
    // Another board, or the editor came first: it reports the drawing itself.
    if (token != m_stillToken || m_ink || m_tornDown)
        return;
    m_shapes = shapes;
    if (m_bridge && m_bridge->document())
        m_bridge->document()->setDrawings(std::vector<QRectF>(shapes.begin(), shapes.end()));
    m_snapshot = picture;
    if (!picture && m_raster)
        m_raster->setVisible(false);
    clipRaster();
}

InkLayer* BoardSurface::wake()
{
    if (m_ink)
        return m_ink;
    // The editor is a web page: where web views are off the board keeps its still.
    if (!m_board || !m_showing || m_tornDown || !WebViews::available())
        return nullptr;
    // Made once the layer left on this board has written the drawing it will read.
    if (m_awaited) {
        m_wakeWanted = true;
        return nullptr;
    }
    // The editor is a web view: a window drawn without the GPU is composed for it first, under
    // a still of itself, and the layer made right after (at once where no still is needed). The
    // tool chosen meanwhile is the one the layer starts with, and calls for the editor wait.
    if (!WebComposition::prepared(*this)) {
        if (!m_composing) {
            m_composing = true;
            WebComposition::whenPrepared(*this, *this, [this, shown = m_shown] {
                if (shown != m_shown)
                    return;
                m_composing = false;
                wake();
            });
        }
        return m_ink;
    }
    // A still on its way is not wanted any more: the editor reports the drawing.
    ++m_stillToken;
    m_ink = new InkLayer(m_file, m_state, m_orders.delivery(), m_pageFolder, this);
    if (m_ink->parent() != this)
        m_ink->setParent(this);
    m_ink->tool = m_state.tool();
    m_ink->shapes = m_shapes;
    connectLayer();
    // The still stays in sight until the editor has drawn the board's view.
    m_waking = m_snapshot.has_value();
    applyLive();
    m_ink->show();
    placeLayers();
    viewportChanged();
    return m_ink;
}

bool BoardSurface::withEditor(std::function<void(InkLayer&)> fn)
{
    InkLayer* ink = wake();
    if (!ink && !m_awaited && !m_composing)
        return false;
    if (ink && ink->mounted())
        fn(*ink);
    else
        m_pending.push_back(std::move(fn));
    return true;
}

bool BoardSurface::overShape(QPointF surfacePoint) const
{
    if (m_shapes.isEmpty() || !m_canvas)
        return false;
    const QRect live = liveArea();
    ink::HitInput in;
    in.layerPoint = surfacePoint - QPointF(live.topLeft());
    in.layerSize = QSizeF(live.size());
    in.tool = QStringLiteral("selection");
    in.shapes = m_shapes;
    const QPointF origin = m_canvas->origin();
    const double zoom = m_canvas->zoom();
    in.toDocument = [origin, zoom, corner = QPointF(live.topLeft())](QPointF p) { return (p + corner) / zoom + origin; };
    return ink::takesClick(in);
}

void BoardSurface::connectLayer()
{
    InkLayer* ink = m_ink;
    QPointer<BoardSurface> self(this);
    connect(ink, &InkLayer::attached, this, [self](const QUuid& tile) {
        if (self && self->m_canvas)
            self->m_canvas->focusTile(tile);
    });
    ink->toDocument = [self](QPointF p) {
        if (!self || !self->m_canvas)
            return p;
        return (p + QPointF(self->liveArea().topLeft())) / self->m_canvas->zoom() + self->m_canvas->origin();
    };
    ink->onBounds = [self](const QList<QRectF>& rects) {
        if (!self || !self->m_ink)
            return;
        self->m_ink->shapes = rects;
        self->m_shapes = rects;
        if (self->m_bridge && self->m_bridge->document())
            self->m_bridge->document()->setDrawings(std::vector<QRectF>(rects.begin(), rects.end()));
        self->refreshSnapshot(kRasterAfterShapesMs);
    };
    ink->onRaster = [self](const std::optional<std::pair<QImage, QRectF>>& raster) {
        if (!self)
            return;
        self->m_snapshot = raster;
        if (!self->m_raster)
            return;
        if (!raster && !self->m_live)
            self->m_raster->setPixmap(QPixmap());
        else
            self->clipRaster();
    };
    ink->onTool = [self](const QString& tool) {
        if (!self || !self->m_ink)
            return;
        // The page's own first report may come before it took the tool chosen while it loaded.
        if (self->m_toolSent) {
            if (tool != *self->m_toolSent)
                return;
            self->m_toolSent.reset();
        }
        self->m_ink->tool = tool;
        // Mirrored without a post: the editor knows it already.
        self->m_state.setTool(tool);
    };
    ink->onReady = [self] {
        if (!self || !self->m_ink)
            return;
        self->viewportChanged();
        // A tool chosen while the page loaded, and the calls that waited for the editor.
        if (self->m_ink->tool != QLatin1String("selection")) {
            self->m_toolSent = self->m_ink->tool;
            self->m_ink->setTool(self->m_ink->tool);
        }
        auto pending = std::exchange(self->m_pending, {});
        for (auto& fn : pending)
            if (self && self->m_ink)
                fn(*self->m_ink);
    };
    ink->onFirstView = [self] {
        if (self)
            self->refreshSnapshot(kRasterAfterShapesMs);
    };
    ink->onInserted = [self](const QRectF& r) {
        if (self)
            self->reveal(r);
    };
    ink->onDrop = [self](const QList<QUrl>& urls, QPointF at) {
        if (self)
            self->dropFiles(urls, at);
    };
}

void BoardSurface::teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    m_pending.clear();
    ++m_stillToken;
    if (m_ink) {
        flushLayer(m_ink);
        // Gone at once: a page left for later could outlive the web engine's profile.
        delete m_ink.data();
    }
    finishRetiring();
    delete m_keys;
    m_keys = nullptr;
    m_watcher.stop();
    m_settle.stop();
    m_snapshotPending.stop();
}

void BoardSurface::retire(InkLayer* ink)
{
    std::erase_if(m_retiring, [](const QPointer<InkLayer>& l) { return !l; });
    // A layer whose editor never mounted has nothing to write; the drawing of a board that is
    // never saved goes with its layer.
    if (!ink->mounted() || !ink->file() || m_tornDown) {
        delete ink;
        return;
    }
    ink->hide();
    ink->setEnabled(false);
    // Gone once written, or after about a second; the surface's teardown takes any left, so no
    // page outlives the web engine's profile.
    connect(ink, &InkLayer::saved, ink, [ink] {
        ink->setProperty("vesk.inkWritten", true);
        ink->deleteLater();
    });
    QTimer::singleShot(1000, ink, &QObject::deleteLater);
    ink->flush();
    m_retiring.emplace_back(ink);
}

void BoardSurface::awaitRetiring(const QString& file)
{
    std::erase_if(m_retiring, [](const QPointer<InkLayer>& l) { return !l; });
    for (const QPointer<InkLayer>& ink : m_retiring) {
        if (ink->file() != file || ink->property("vesk.inkWritten").toBool())
            continue;
        // It goes once written, or after about a second (retire).
        m_awaited = ink.data();
        connect(ink.data(), &QObject::destroyed, this, [this, shown = m_shown] {
            if (shown != m_shown || m_tornDown)
                return;
            m_awaited = nullptr;
            if (std::exchange(m_wakeWanted, false))
                wake();
            else
                loadStill();
        });
        return;
    }
}

void BoardSurface::finishRetiring()
{
    for (QPointer<InkLayer>& ink : m_retiring) {
        if (!ink)
            continue;
        if (!ink->property("vesk.inkWritten").toBool()) {
            QEventLoop loop;
            connect(ink.data(), &InkLayer::saved, &loop, &QEventLoop::quit);
            connect(ink.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        delete ink.data();
    }
    m_retiring.clear();
}

// ---- The view and the raster -----------------------------------------------------------------

void BoardSurface::viewportChanged()
{
    if (m_mouse)
        m_spotlight->update();
    ++m_motion;
    if (!m_moving)
        beginMotion();
    if (m_live)
        clipRaster();
    m_settle.start();
}

void BoardSurface::beginMotion()
{
    m_moving = true;
    m_snapshotPending.stop();
    if (!m_snapshot || !m_ink)
        return;
    m_motionHidden = true;
    applyLive();
}

void BoardSurface::showRaster()
{
    if (!m_raster || !m_snapshot)
        return;
    const auto& [image, r] = *m_snapshot;
    m_raster->setPixmap(QPixmap::fromImage(image));
    m_raster->setPos(r.topLeft());
    const double w = image.width() > 0 ? r.width() / image.width() : 1;
    const double h = image.height() > 0 ? r.height() / image.height() : 1;
    m_raster->setTransform(QTransform::fromScale(w, h));
    m_raster->setVisible(true);
}

void BoardSurface::endMotion()
{
    if (!m_ink || !m_canvas) {
        m_moving = false;
        return;
    }
    const int m = m_motion;
    const double zoom = m_canvas->zoom();
    m_viewCorner = liveArea().topLeft();
    // The board point at the live layer's top left.
    const QPointF o = m_canvas->origin() + QPointF(liveArea().topLeft()) / zoom;
    QPointer<BoardSurface> self(this);
    m_ink->setView(-o.x(), -o.y(), zoom, [self, m] {
        // A newer motion ends by itself.
        if (!self || self->m_motion != m)
            return;
        self->m_moving = false;
        self->m_motionHidden = false;
        if (self->m_ink && self->m_ink->mounted())
            self->m_waking = false;
        self->applyLive();
        self->refreshSnapshot(0);
    });
}

void BoardSurface::refreshSnapshot(int afterMs)
{
    m_snapshotPending.start(afterMs);
}

void BoardSurface::applyLive()
{
    const bool live = m_ink && !m_covered && !m_motionHidden && !m_waking;
    const bool changes = live != m_live;
    m_live = live;
    placeLayers();
    // Keys typed into whatever covers the board are not the editor's.
    if (changes && !live && m_ink) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == m_ink || m_ink->isAncestorOf(focus)))
            focus->clearFocus();
    }
}

void BoardSurface::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    applyLive();
    followCorner();
}

QRect BoardSurface::liveArea() const
{
    const QRect area = m_liveArea & rect();
    return area.isEmpty() ? rect() : area;
}

void BoardSurface::setLiveArea(const QRect& area)
{
    if (area == m_liveArea)
        return;
    m_liveArea = area;
    placeLayers();
    followCorner();
}

void BoardSurface::followCorner()
{
    // The editor's view is relative to the layer's corner: when that moved, the editor gets the
    // view again, as after a motion (the raster standing in meanwhile). Not while covered: the
    // chrome comes and goes with what covers the board, and only where it ends up counts.
    if (m_ink && !m_covered && liveArea().topLeft() != m_viewCorner)
        viewportChanged();
}

void BoardSurface::reveal(const QRectF& r)
{
    if (m_canvas)
        m_canvas->centreOn(r.center());
}

// ---- Diagrams and drops ----------------------------------------------------------------------

void BoardSurface::checkDrawings()
{
    // A layer being made takes diagrams once its editor is mounted; without a layer a finished
    // diagram makes one.
    if (!m_board || m_tornDown || (m_ink && !m_ink->mounted())) {
        followDiagrams();
        return;
    }
    QPointer<BoardSurface> self(this);
    m_state.diagrams().check(m_orders, *m_board, [self](const QString& diagram, const QString& path, QPointF at) {
        if (self)
            self->withEditor([diagram, path, at](InkLayer& ink) { ink.insertDiagram(diagram, path, at); });
    }, m_orders.clock().now());
    followDiagrams();
}

void BoardSurface::followDiagrams()
{
    // The watcher runs only while there is something to watch for.
    const bool wanted = m_board && !m_tornDown && m_state.diagrams().watching();
    if (wanted && !m_watcher.isActive())
        m_watcher.start();
    else if (!wanted)
        m_watcher.stop();
}

void BoardSurface::dropFiles(const QList<QUrl>& urls, QPointF boardPoint)
{
    if (m_bridge)
        m_bridge->drop(urls, boardPoint);
}

// ---- The pointer -----------------------------------------------------------------------------

void BoardSurface::moveSpotlight(std::optional<QPointF> at)
{
    m_mouse = at;
    m_spotlight->setPointer(at);
    updateGhost();
}

void BoardSurface::updateGhost()
{
    const auto& armed = m_spawner.armed();
    if (!armed || !m_mouse || !m_canvas) {
        m_ghost->hide();
        return;
    }
    const double z = m_canvas->zoom();
    const QSizeF size = armed->size * z;
    m_ghost->setGeometry(QRectF(QPointF(m_mouse->x() - size.width() / 2, m_mouse->y() - 17 * z), size).toRect());
    m_ghost->show(armed->agent.id, armed->title);
    m_ghost->raise();
}

bool BoardSurface::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // The pointer is followed over the whole surface, the rails, bars and menus that float
        // over it included, and let go once it is off the surface.
        if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window())
            break;
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPointF at = mapFromGlobal(e->globalPosition());
        if (rect().contains(at.toPoint())) {
            moveSpotlight(at);
            // Over a drawn shape the editor is made, ready for the click that selects it.
            if (!m_ink && !m_covered && e->buttons() == Qt::NoButton && overShape(at))
                wake();
        } else if (m_mouse) {
            moveSpotlight(std::nullopt);
        }
        break;
    }
    case QEvent::Leave:
        if (m_mouse && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window()
            && !rect().contains(mapFromGlobal(QCursor::pos())))
            moveSpotlight(std::nullopt);
        break;
    default:
        break;
    }
    return false;
}

} // namespace vesk

#include "moc_board_surface.cpp"
