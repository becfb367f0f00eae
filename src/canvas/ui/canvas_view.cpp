#include "canvas/ui/canvas_view.h"

#include "ui_kit/theme.h"
#include "canvas/canvas_geometry.h"
#include "common/clock.h"
#include "canvas/ui/tile_view.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace vesk {

namespace G = CanvasGeometry;

namespace {

// The file URLs a drag carries, in its order.
QList<QUrl> fileUrls(const QMimeData* mime)
{
    QList<QUrl> out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            out.push_back(url);
    return out;
}

} // namespace

CanvasView::CanvasView(QWidget* parent)
    : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("canvas"));
    m_scene = new QGraphicsScene(G::boardRect(), this);
    m_scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::NoDrag);
    // The viewport stays a plain raster widget repainting only what changed: an OpenGL one
    // (software rendering under a bare X server) drew a printing console ten times slower
    // (bench_terminal_path --gl).
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    // No SmoothPixmapTransform: with it the raster engine copies no pixmap straight, not even
    // at a whole-pixel offset, and every item's cached picture (tiles, cards, wires, halos) went
    // through its scanline filler, handed out to helper threads, on every frame. Items that
    // scale pixmaps ask for the filter themselves (TileView, TileProxy).
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->grabGesture(Qt::PinchGesture);

    // Cards and zoomed-out tiles keep screen-sized pixmaps of themselves: room for a screenful.
    QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), 96 * 1024));

    m_marquee = new QGraphicsRectItem;
    QColor fill = Theme::accent();
    fill.setAlphaF(0.08);
    QPen pen(Theme::accent(), 1);
    pen.setCosmetic(true);
    m_marquee->setPen(pen);
    m_marquee->setBrush(fill);
    m_marquee->setZValue(1e9);
    m_marquee->setAcceptedMouseButtons(Qt::NoButton);
    m_marquee->setVisible(false);
    m_scene->addItem(m_marquee);
    m_background.insert(m_marquee);

    m_zoomRefresh.setSingleShot(true);
    m_zoomRefresh.setInterval(kZoomRefreshMs);
    connect(&m_zoomRefresh, &QTimer::timeout, this, &CanvasView::refreshZoom);

    m_coverEdges.setSingleShot(true);
    m_coverEdges.setInterval(kCoverEdgeMs);
    connect(&m_coverEdges, &QTimer::timeout, this, [this] {
        viewport()->update(m_heldEdges);
        m_heldEdges = QRegion();
    });

    m_origin = QPointF(12000, 12000);
    applyViewport();
}

void CanvasView::addCover(QWidget* cover, std::function<QRegion()> solid)
{
    m_covers.push_back({cover, std::move(solid)});
}

void CanvasView::updateUnderCovers(const QRectF& sceneRect)
{
    // As the view's own repaint of an item: a margin for antialiased edges.
    const QRect area = mapFromScene(sceneRect).boundingRect().adjusted(-2, -2, 2, 2) & viewport()->rect();
    if (area.isEmpty())
        return;
    QRegion now(area);
    QWidget* top = viewport()->window();
    std::erase_if(m_covers, [](const Cover& c) { return c.widget.isNull(); });
    for (const Cover& c : m_covers) {
        QWidget* w = c.widget;
        if (!w->isVisible() || w->window() != top)
            continue;
        const QRect r(viewport()->mapFrom(top, w->mapTo(top, QPoint())), w->size());
        if (!r.intersects(area))
            continue;
        const QRegion solid = c.solid ? c.solid().translated(r.topLeft()) & r : QRegion();
        if (solid.isEmpty())
            continue;
        // Nothing under the solid part shows; the cover's edge is what needs the board again.
        now -= r;
        m_heldEdges += (QRegion(r) - solid) & area;
    }
    viewport()->update(now);
    if (!m_heldEdges.isEmpty() && !m_coverEdges.isActive())
        m_coverEdges.start();
}

CanvasView::~CanvasView()
{
    // A view that goes while a gesture holds cursors leaves the application's stack as it was.
    while (m_pushedCursors > 0)
        popCursor();
}

void CanvasView::applyZoom(const QString& how)
{
    if (how == QLatin1String("in"))
        zoomIn();
    else if (how == QLatin1String("out"))
        zoomOut();
    else if (how == QLatin1String("fit"))
        fitAll();
    else
        zoomReset();
}

void CanvasView::ungroupSelected()
{
    if (!window() || !isVisible())
        return;
    const std::optional<QUuid> group = selectedGroupHook ? selectedGroupHook() : std::nullopt;
    if (!group) {
        QApplication::beep();
        return;
    }
    Q_EMIT ungroupRequested(*group);
}

// --- Viewport -------------------------------------------------------------------------------

QRectF CanvasView::visibleRect() const
{
    return G::visibleRect(m_origin, QSizeF(viewport()->size()), m_zoom);
}

void CanvasView::applyViewport()
{
    setTransform(QTransform::fromScale(m_zoom, m_zoom));
    // The view's scene rectangle is the visible part of the board, a hair smaller than the
    // view so that it always fits and sits at the top left. The view scrolls by whole pixels:
    // the origin is shown rounded to the nearest pixel (nudged so that the view's truncation
    // lands on that pixel); the origin itself stays exact.
    const QRectF visible = visibleRect();
    const QPointF pixel(std::round(m_origin.x() * m_zoom) + 1e-6, std::round(m_origin.y() * m_zoom) + 1e-6);
    setSceneRect(QRectF(pixel / m_zoom, visible.size() * (1 - 1e-9)));
}

void CanvasView::setViewport(QPointF origin, double zoom)
{
    const double z = G::clampZoom(zoom);
    const QSizeF view(viewport()->size());
    const QPointF o = G::constrainOrigin(origin, QSizeF(view.width() / z, view.height() / z));
    if (o == m_origin && z == m_zoom)
        return;
    const bool zoomed = z != m_zoom;
    m_origin = o;
    m_zoom = z;
    applyViewport();
    if (zoomed)
        zoomMaybeChanged();
    followPointer();
    Q_EMIT viewportChanged(m_origin, m_zoom);
}

void CanvasView::followPointer()
{
    // Only a pointer at rest over the view: an item holding the mouse (a drag under way) or a pan
    // moves with the pointer itself, and the scene hands such an item every move.
    if (!m_scene || m_panning || m_scene->mouseGrabberItem() || QApplication::mouseButtons() != Qt::NoButton
        || !isVisible())
        return;
    const QPoint screen = QCursor::pos();
    const QPoint at = viewport()->mapFromGlobal(screen);
    if (!viewport()->rect().contains(at))
        return;
    // A move without buttons and no item holding the mouse: the scene only works out what is
    // under the pointer now and hands out the hover enters, moves and leaves.
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setWidget(viewport());
    move.setScenePos(mapToScene(at));
    move.setScreenPos(screen);
    move.setLastScenePos(move.scenePos());
    move.setLastScreenPos(screen);
    move.setButtons(Qt::NoButton);
    move.setModifiers(QApplication::keyboardModifiers());
    move.setAccepted(false);
    QCoreApplication::sendEvent(m_scene, &move);
}

void CanvasView::restoreViewport(QPointF origin, double zoom)
{
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    const double z = G::restoredZoom(zoom);
    const QSizeF view(viewport()->size());
    m_zoom = z;
    m_zoomTarget = z;
    m_origin = G::constrainOrigin(origin, QSizeF(view.width() / z, view.height() / z));
    applyViewport();
    zoomMaybeChanged();
    followPointer();
    Q_EMIT viewportChanged(m_origin, m_zoom);
}

void CanvasView::animateScrollTo(QPointF origin, int ms)
{
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { scrollTo(v.toPointF()); });
    }
    m_scrollAnimation->stop();
    m_scrollAnimation->setDuration(ms);
    m_scrollAnimation->setStartValue(m_origin);
    m_scrollAnimation->setEndValue(origin);
    m_scrollAnimation->start();
}

void CanvasView::zoomAbout(double next, QPointF anchor)
{
    next = G::clampZoom(next);
    setViewport(G::zoomedOrigin(m_origin, m_zoom, next, anchor), next);
}

double CanvasView::targetZoom() const
{
    if (m_zoomAnimation && m_zoomAnimation->state() == QAbstractAnimation::Running)
        return m_zoomTarget;
    return m_zoom;
}

void CanvasView::zoomBy(double factor, bool animated)
{
    zoomTo(targetZoom() * factor, animated);
}

void CanvasView::zoomTo(double zoom, bool animated)
{
    const double from = m_zoom;
    const double to = G::clampZoom(zoom);
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    m_zoomTarget = to;
    const QPointF centre(viewport()->width() / 2.0, viewport()->height() / 2.0);
    if (!animated || from == to) {
        zoomAbout(to, centre);
        return;
    }
    if (!m_zoomAnimation) {
        m_zoomAnimation = new QVariantAnimation(this);
        m_zoomAnimation->setDuration(kZoomAnimationMs);
        m_zoomAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_zoomAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            zoomAbout(v.toDouble(), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
        });
        connect(m_zoomAnimation, &QVariantAnimation::finished, this, [this] {
            zoomAbout(m_zoomTarget, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
        });
    }
    m_zoomAnimation->setStartValue(from);
    m_zoomAnimation->setEndValue(to);
    m_zoomAnimation->start();
    // The first frame is already one step in: the paint after the request shows the new zoom.
    m_zoomAnimation->setCurrentTime(std::min(kZoomFirstFrameMs, kZoomAnimationMs));
}

void CanvasView::zoomReset()
{
    zoomTo(1.0);
}

void CanvasView::fit(const QRectF& r)
{
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    // A fit decides the viewport: a reveal still gliding (new tiles placed just before) ends here.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    const G::View v = G::fit(r, QSizeF(viewport()->size()));
    m_zoomTarget = v.zoom;
    setViewport(v.origin, v.zoom);
}

void CanvasView::fitAll()
{
    QList<QRectF> frames;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        frames.push_back(tileFrame(it.key()));
    if (frames.isEmpty())
        return;
    QRectF u = frames.first();
    for (const QRectF& f : frames)
        u = u.united(f);
    fit(u);
}

void CanvasView::frameTiles(const QList<QUuid>& ids)
{
    QList<QRectF> frames;
    for (const QUuid& id : ids)
        if (m_tiles.contains(id))
            frames.push_back(tileFrame(id));
    if (const auto r = G::framed(frames))
        fit(*r);
}

void CanvasView::centreOn(QPointF boardPoint)
{
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    scrollTo(G::centredOn(boardPoint, visibleRect().size()));
}

void CanvasView::focusTile(const QUuid& id)
{
    if (!m_tiles.contains(id))
        return;
    centreOn(tileFrame(id).center());
    bringToFront(id);
    if (window() && focusContentHook && focusContentHook(id))
        return;
}

void CanvasView::stampZoomGesture()
{
    const QDateTime now = Clock::system().now();
    if (!m_lastZoomGesture.isValid() || now > m_lastZoomGesture)
        m_lastZoomGesture = now;
}

void CanvasView::zoomMaybeChanged()
{
    // Back at the zoom the tiles show: nothing to refresh.
    if (m_zoom == m_hostZoom) {
        m_zoomRefresh.stop();
        return;
    }
    m_zoomRefresh.start();
}

void CanvasView::refreshZoom()
{
    m_hostZoom = m_zoom;
    Q_EMIT zoomRefreshed(m_zoom);
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QPointF before = m_origin;
    // The origin stays; a larger view may have to move it back onto the board.
    const QSizeF view(viewport()->size());
    m_origin = G::constrainOrigin(m_origin, QSizeF(view.width() / m_zoom, view.height() / m_zoom));
    applyViewport();
    Q_EMIT viewSizeChanged(view);
    if (m_origin != before)
        Q_EMIT viewportChanged(m_origin, m_zoom);
}

void CanvasView::paintEvent(QPaintEvent* event)
{
    QGraphicsView::paintEvent(event);
    m_painted = true;
    Q_EMIT framePainted();
}

void CanvasView::drawBackground(QPainter* painter, const QRectF& rect)
{
    // A dot grid every 24 board points; left out when the dots would crowd together.
    const double step = 24;
    const QTransform t = painter->worldTransform();
    if (m_zoom < 0.35) {
        painter->fillRect(rect, Theme::canvas());
        return;
    }
    if (t.type() > QTransform::TxScale) {
        // Not a plain scroll and zoom: one dot at a time.
        painter->fillRect(rect, Theme::canvas());
        painter->save();
        painter->setPen(QPen(Theme::gridDot(), 1.5 / m_zoom));
        const double x0 = std::floor(rect.left() / step) * step;
        const double y0 = std::floor(rect.top() / step) * step;
        QVector<QPointF> points;
        for (double y = y0; y <= rect.bottom(); y += step)
            for (double x = x0; x <= rect.right(); x += step)
                points.push_back(QPointF(x, y));
        painter->drawPoints(points.constData(), int(points.size()));
        painter->restore();
        return;
    }
    // The dots repeat: a tile of k x k steps whose side is (nearly) a whole number of pixels is
    // painted once per magnification, on the canvas colour, and copied over the background.
    // Each dot lands within a small fraction of a pixel of its exact place.
    const double cell = step * t.m11();
    if (cell != m_dotsCell || m_dots.isNull()) {
        int best = 1;
        for (int k = 1; k <= 16; ++k) {
            const double err = std::abs(cell * k - std::round(cell * k));
            if (err < std::abs(cell * best - std::round(cell * best)) - 1e-9)
                best = k;
            if (err < 0.02)
                break;
        }
        const int side = std::max(1, int(std::lround(cell * best)));
        QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Theme::canvas());
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::gridDot(), 1.5));
        const double pitch = double(side) / best;
        for (int j = 0; j < best; ++j)
            for (int i = 0; i < best; ++i)
                p.drawPoint(QPointF((i + 0.5) * pitch, (j + 0.5) * pitch));
        p.end();
        m_dots = QPixmap::fromImage(tile);
        m_dotsCell = cell;
        m_dotsCells = best;
    }
    const int side = m_dots.width();
    const double pitch = double(side) / m_dotsCells;
    const QPointF origin = t.map(QPointF(0, 0));
    const QRect area = t.mapRect(rect).toAlignedRect();
    // The tile pixel shown at the area's top left: the tile's first dot sits on the origin.
    auto phase = [side, pitch](double from) {
        const double u = std::fmod(from + pitch / 2, double(side));
        return u < 0 ? u + side : u;
    };
    painter->save();
    painter->resetTransform();
    painter->drawTiledPixmap(area, m_dots, QPointF(phase(area.left() - origin.x()), phase(area.top() - origin.y())));
    painter->restore();
}

// --- Tiles ----------------------------------------------------------------------------------

void CanvasView::addTile(const QUuid& id, QGraphicsItem* item)
{
    if (!item)
        return;
    removeTile(id);
    if (item->scene() != m_scene)
        m_scene->addItem(item);
    m_tiles.insert(id, item);
    m_tileOf.insert(item, id);
    item->setZValue(++m_topZ);
    if (auto* tile = dynamic_cast<TileView*>(item))
        connect(tile, &TileView::contentRectChanged, this, &CanvasView::tilesRestacked, Qt::UniqueConnection);
    Q_EMIT tilesRestacked();
}

void CanvasView::removeTile(const QUuid& id)
{
    QGraphicsItem* item = m_tiles.take(id);
    if (!item)
        return;
    m_tileOf.remove(item);
    m_selected.remove(id);
    if (auto* tile = dynamic_cast<TileView*>(item))
        disconnect(tile, &TileView::contentRectChanged, this, &CanvasView::tilesRestacked);
    Q_EMIT tilesRestacked();
}

std::optional<QUuid> CanvasView::tileAt(QGraphicsItem* item) const
{
    for (QGraphicsItem* i = item; i; i = i->parentItem()) {
        auto it = m_tileOf.constFind(i);
        if (it != m_tileOf.cend())
            return it.value();
    }
    return std::nullopt;
}

void CanvasView::bringToFront(const QUuid& id)
{
    QGraphicsItem* item = m_tiles.value(id);
    if (!item || item->zValue() == m_topZ)
        return;
    item->setZValue(++m_topZ);
    Q_EMIT tilesRestacked();
}

QRectF CanvasView::tileFrame(const QUuid& id) const
{
    const QGraphicsItem* item = m_tiles.value(id);
    if (!item)
        return {};
    return item->mapRectToScene(item->boundingRect());
}

void CanvasView::addBackgroundItem(QGraphicsItem* item)
{
    if (item)
        m_background.insert(item);
}

void CanvasView::selectIn(const QRectF& r, const QSet<QUuid>& base)
{
    QSet<QUuid> next = base;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it)
        if (tileFrame(it.key()).intersects(r))
            next.insert(it.key());
    if (next != m_selected) {
        m_selected = next;
        Q_EMIT selectRequested(next);
    }
}

QGraphicsItem* CanvasView::itemUnder(QPoint viewPos) const
{
    for (QGraphicsItem* item : items(viewPos)) {
        if (!item->isVisible())
            continue;
        // A background layer's own parts (the wires' packets) are background too.
        bool background = false;
        for (QGraphicsItem* up = item; up && !background; up = up->parentItem())
            background = m_background.contains(up);
        if (background)
            continue;
        return item;
    }
    return nullptr;
}

// --- Keyboard -------------------------------------------------------------------------------

bool CanvasView::hasCanvasFocus() const
{
    if (!hasFocus())
        return false;
    QGraphicsItem* focus = m_scene->focusItem();
    // A tile's own chrome may hold the scene focus; a terminal, a card's field or anything
    // else inside a tile keeps the keys for itself.
    return !focus || m_tileOf.contains(focus);
}

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    if (hasCanvasFocus() && event->matches(QKeySequence::Paste)) {
        Q_EMIT pasteRequested(std::nullopt);
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void CanvasView::setSpaceHeld(bool held)
{
    if (!held) {
        releaseSpace();
        return;
    }
    if (m_spaceHeld)
        return;
    m_spaceHeld = true;
    pushCursor(Qt::OpenHandCursor);
}

void CanvasView::releaseSpace()
{
    if (!m_spaceHeld)
        return;
    m_spaceHeld = false;
    // A pan under way keeps its own cursor until the button goes up.
    popCursor();
}

void CanvasView::focusOutEvent(QFocusEvent* event)
{
    // The key-up of a held Space goes to whoever has the focus now: let go of it here.
    if (m_spaceHeld && !m_panning)
        releaseSpace();
    QGraphicsView::focusOutEvent(event);
}

void CanvasView::pushCursor(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(QCursor(shape));
    ++m_pushedCursors;
}

void CanvasView::popCursor()
{
    if (m_pushedCursors <= 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    --m_pushedCursors;
}

// --- Pointer --------------------------------------------------------------------------------

void CanvasView::startPan(QPoint viewPos)
{
    m_panLast = viewPos;
    if (!m_panning) {
        m_panning = true;
        pushCursor(Qt::ClosedHandCursor);
    }
}

void CanvasView::endPan()
{
    m_panLast.reset();
    if (m_panning) {
        m_panning = false;
        popCursor();
        // Space was let go during the pan (its key-up went elsewhere or came first).
        if (m_spaceHeld && !hasFocus())
            releaseSpace();
    }
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        startPan(pos);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    if (m_spaceHeld) {
        setFocus(Qt::MouseFocusReason);
        startPan(pos);
        event->accept();
        return;
    }

    QGraphicsItem* item = itemUnder(pos);
    if (item) {
        // A press on a tile brings it to the front and selects it alone, unless it is selected
        // already (so several selected tiles stay selected) or Shift is held (the tile toggles
        // itself). The press then goes on to the tile.
        if (const auto id = tileAt(item)) {
            if (!(event->modifiers() & Qt::ShiftModifier)) {
                bringToFront(*id);
                if (!m_selected.contains(*id)) {
                    m_selected = {*id};
                    Q_EMIT selectRequested(m_selected);
                }
            }
        }
        QGraphicsView::mousePressEvent(event);
        return;
    }

    // The empty board.
    setFocus(Qt::MouseFocusReason);
    m_scene->clearFocus();
    const QPointF board = mapToScene(pos);
    if (placeHook && placeHook(board)) {
        event->accept();
        return;
    }
    if (unselectHalosHook)
        unselectHalosHook();
    Q_EMIT backgroundClicked();
    m_panLast.reset();
    m_marqueeStart = board;
    m_dragged = false;
    m_marqueeBase = (event->modifiers() & Qt::ShiftModifier) ? m_selected : QSet<QUuid>{};
    event->accept();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_panLast) {
        const QPoint delta = pos - *m_panLast;
        m_panLast = pos;
        scrollTo(G::pannedOrigin(m_origin, QPointF(delta), m_zoom));
        event->accept();
        return;
    }
    if (m_marqueeStart) {
        const QRectF r = G::marquee(*m_marqueeStart, mapToScene(pos));
        if (!m_dragged) {
            m_dragged = true;
            m_marquee->setVisible(true);
        }
        m_marquee->setRect(r);
        selectIn(r, m_marqueeBase);
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panLast || m_panning) {
        if (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton) {
            endPan();
            event->accept();
            return;
        }
    }
    if (m_marqueeStart && event->button() == Qt::LeftButton) {
        // A plain click on the empty board clears the selection.
        if (!m_dragged && !(event->modifiers() & Qt::ShiftModifier)) {
            m_selected.clear();
            Q_EMIT selectRequested({});
        }
        m_marquee->setVisible(false);
        m_marqueeStart.reset();
        m_dragged = false;
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on the empty board is two clicks; on a tile it is the tile's.
    if (itemUnder(event->position().toPoint()) || event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    mousePressEvent(event);
}

void CanvasView::contextMenuEvent(QContextMenuEvent* event)
{
    if (itemUnder(event->pos())) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    Q_EMIT backgroundMenuRequested(mapToScene(event->pos()), event->globalPos());
    event->accept();
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    const QPointF pos = event->position();
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl + wheel zooms about the pointer, as a pinch does.
        stampZoomGesture();
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0) {
            if (m_zoomAnimation)
                m_zoomAnimation->stop();
            const double next = G::clampZoom(m_zoom * std::pow(1.2, steps));
            m_zoomTarget = next;
            zoomAbout(next, pos);
        }
        event->accept();
        return;
    }
    // A tile's content that scrolls (a terminal, a card's list) takes the wheel first.
    if (itemUnder(pos.toPoint())) {
        QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
        wheel.setWidget(viewport());
        wheel.setScenePos(mapToScene(pos.toPoint()));
        wheel.setScreenPos(event->globalPosition().toPoint());
        wheel.setButtons(event->buttons());
        wheel.setModifiers(event->modifiers());
        const bool horizontal = qAbs(event->angleDelta().x()) > qAbs(event->angleDelta().y());
        wheel.setDelta(horizontal ? event->angleDelta().x() : event->angleDelta().y());
        wheel.setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
        wheel.setPixelDelta(event->pixelDelta());
        wheel.setPhase(event->phase());
        wheel.setInverted(event->isInverted());
        wheel.setAccepted(false);
        QCoreApplication::sendEvent(m_scene, &wheel);
        if (wheel.isAccepted()) {
            event->accept();
            return;
        }
    }
    // Otherwise the wheel (or two fingers on a touchpad) scrolls the board.
    QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 3.0 : QPointF(event->pixelDelta());
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    scrollTo(G::pannedOrigin(m_origin, delta, m_zoom));
    event->accept();
}

bool CanvasView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // The viewport never has the keys itself (the view has them for the scene): a key that
        // reaches it comes from a widget laid over the board, a web page that left it or handed
        // it back once its engine was done with it, which may be some time later. It is not the
        // cards': the tile or card field holding the scene's focus by then (one clicked since)
        // would take a key typed into the page. It goes on past the view to the view's parent,
        // as any key a widget leaves goes on to the widgets that hold it.
        if (QWidget* up = parentWidget())
            QCoreApplication::sendEvent(up, event);
        event->accept();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        const QPointF pos = viewport()->mapFromGlobal(g->globalPosition());
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            stampZoomGesture();
            if (m_zoomAnimation)
                m_zoomAnimation->stop();
            const double next = G::clampZoom(m_zoom * (1.0 + g->value()));
            m_zoomTarget = next;
            zoomAbout(next, pos);
            return true;
        }
        if (g->gestureType() == Qt::SmartZoomNativeGesture) {
            // A double tap: back to 100 %, or from 100 % to fit the board's tiles.
            stampZoomGesture();
            if (m_zoom != 1) {
                m_zoomTarget = 1;
                zoomAbout(1, pos);
            } else {
                fitAll();
            }
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

// --- Drops ----------------------------------------------------------------------------------

bool CanvasView::dropsOnItem(QPoint viewPos) const
{
    for (QGraphicsItem* i = itemUnder(viewPos); i; i = i->parentItem())
        if (i->acceptDrops())
            return true;
    return false;
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropsOnItem(event->position().toPoint())) {
        QGraphicsView::dragEnterEvent(event);
        return;
    }
    if (!fileUrls(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropsOnItem(event->position().toPoint())) {
        QGraphicsView::dragMoveEvent(event);
        return;
    }
    if (!fileUrls(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasView::dropEvent(QDropEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (dropsOnItem(pos)) {
        QGraphicsView::dropEvent(event);
        return;
    }
    const QList<QUrl> urls = fileUrls(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT dropRequested(urls, mapToScene(pos));
}

} // namespace vesk

#include "moc_canvas_view.cpp"
