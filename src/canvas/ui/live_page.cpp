#include "canvas/ui/live_page.h"

#include "canvas/tile_chrome.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/mapped_child.h"
#include "canvas/ui/tile_view.h"
#include "ui_kit/web_composition.h"
#include "ui_kit/web_views.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QMetaProperty>
#include <QPixmap>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace vesk {

LivePage::LivePage(QWidget* card, QWidget* area, Make make)
    : QObject(card), m_card(card), m_area(area), m_make(std::move(make)), m_cardClass(card->metaObject())
{
    m_release.setSingleShot(true);
    m_release.setInterval(kReleaseMs);
    connect(&m_release, &QTimer::timeout, this, &LivePage::release);
    m_card->installEventFilter(this);
    if (m_area != m_card)
        m_area->installEventFilter(this);
}

LivePage::~LivePage()
{
    setHidden(false);
    delete m_mapped;
    delete m_view;
}

void LivePage::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    refresh();
}

bool LivePage::eventFilter(QObject* watched, QEvent* event)
{
    if (m_card->metaObject() != m_cardClass)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == m_card || watched == m_area)
            refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

CanvasView* LivePage::canvas() const
{
    return qobject_cast<CanvasView*>(m_canvas.data());
}

void LivePage::attach()
{
    if (m_canvas)
        return;
    QGraphicsProxyWidget* proxy = m_card->graphicsProxyWidget();
    if (!proxy)
        return;
    if (!proxy->scene() || proxy->scene()->views().isEmpty()) {
        // The tile is not on a scene yet; look again once it is placed.
        if (!m_attachPending) {
            m_attachPending = true;
            QTimer::singleShot(0, this, [this] {
                m_attachPending = false;
                refresh();
            });
        }
        return;
    }
    auto* view = qobject_cast<CanvasView*>(proxy->scene()->views().first());
    if (!view)
        return;
    m_canvas = view;
    m_tile = dynamic_cast<TileView*>(proxy->parentItem());
    connect(view, &CanvasView::viewportChanged, this, &LivePage::refresh);
    connect(view, &CanvasView::viewSizeChanged, this, &LivePage::refresh);
    // Its own tile moving or resizing is among these.
    connect(view, &CanvasView::tilesRestacked, this, &LivePage::refresh);
}

void LivePage::refresh()
{
    // Showing or hiding the view sends events that lead back here.
    if (m_refreshing)
        return;
    if (!m_area)
        return;
    m_refreshing = true;
    attach();
    QGraphicsProxyWidget* proxy = m_card->graphicsProxyWidget();
    CanvasView* const view = canvas();
    const bool onCanvas = view && proxy;
    // Where web views are off no view is ever made: the card keeps its light rendering.
    bool wanted = m_available && m_card->isVisible() && WebViews::available();
    bool away = false;
    QRectF sceneRect;
    QRect geometry;
    double scale = 1;
    std::optional<QPainterPath> keep;
    if (onCanvas) {
        const QRectF local(QPointF(m_area->mapTo(m_card, QPoint(0, 0))), QSizeF(m_area->size()));
        sceneRect = proxy->mapRectToScene(local);
        const QTransform toView = view->viewportTransform();
        scale = std::hypot(toView.m11(), toView.m12());
        geometry = toView.mapRect(sceneRect).toAlignedRect();
        const bool onScreen = m_card->isVisible() && proxy->scene() && !sceneRect.isEmpty()
                              && geometry.intersects(view->viewport()->rect());
        away = !onScreen;
        wanted = wanted && onScreen && scale >= TileView::pictureZoom && geometry.width() >= kMinSide
                 && geometry.height() >= kMinSide;
        if (wanted && !view->hasPainted()) {
            // Nothing the first frame does not show is made before it.
            wanted = false;
            if (!m_waitingForFrame) {
                m_waitingForFrame = true;
                connect(
                    view, &CanvasView::framePainted, this,
                    [this] {
                        // The frame is handed to the screen once this turn of the loop ends.
                        QTimer::singleShot(0, this, [this] {
                            m_waitingForFrame = false;
                            refresh();
                        });
                    },
                    Qt::SingleShotConnection);
            }
        }
        if (wanted && !m_view && !WebComposition::prepared(*view)) {
            // The window is composed for the view first, under a still of itself, and the view
            // made right after; where that needs no still it is done now and the view made at once.
            if (!m_waitingForWindow) {
                m_waitingForWindow = true;
                WebComposition::whenPrepared(*view, *this, [this] {
                    m_waitingForWindow = false;
                    // From inside this refresh (done at once) this returns: it goes on below.
                    refresh();
                });
            }
            wanted = WebComposition::prepared(*view);
        }
        if (wanted && m_tile) {
            keep = uncovered(*m_tile, toView).translated(-QPointF(geometry.topLeft()));
            // Covered whole by the tiles above: the card shows its still, stacked with the tiles.
            if (keep->isEmpty())
                wanted = false;
        }
    } else {
        geometry = m_area->rect();
        // Inside a proxy that is not on a canvas yet, the view waits for the canvas.
        wanted = wanted && !proxy && geometry.width() >= kMinSide && geometry.height() >= kMinSide;
    }

    if (wanted && !m_view)
        make();
    if (m_view && onCanvas)
        followZoom(*m_view, scale);
    // A view whose page is not ready yet stays hidden; the card shows what it showed before.
    const bool shown = wanted && m_ready;
    if (m_view) {
        if (!shown && m_view->isVisible()) {
            const QPixmap shot = m_view->grab();
            if (!shot.isNull())
                m_still = shot.toImage();
        }
        if (m_mapped) {
            if (keep) {
                const QRegion mask(keep->toFillPolygon().toPolygon());
                if (mask != m_mask) {
                    m_mask = mask;
                    m_view->setMask(mask);
                }
            }
            m_mapped->setSceneRect(sceneRect);
            m_mapped->setWanted(shown);
            m_mapped->refresh();
        } else {
            if (wanted && m_view->geometry() != geometry)
                m_view->setGeometry(geometry);
            m_view->setVisible(shown);
        }
        setHidden(!wanted);
    }
    m_refreshing = false;

    const bool live = m_view && m_view->isVisible();
    if (live != m_live) {
        m_live = live;
        Q_EMIT liveChanged(live);
    }
    if (away != m_away) {
        m_away = away;
        Q_EMIT awayChanged(away);
    }
}

void LivePage::followZoom(QWidget& view, double scale)
{
    // The page is drawn at the board's zoom as the tile around it is: a web view's page zoom is
    // the canvas's scale, within what the engine takes.
    const QMetaObject* meta = view.metaObject();
    const int index = meta->indexOfProperty("zoomFactor");
    if (index < 0)
        return;
    const QMetaProperty zoom = meta->property(index);
    const double wanted = std::clamp(scale, kMinPageZoom, kMaxPageZoom);
    if (!qFuzzyCompare(zoom.read(&view).toDouble(), wanted))
        zoom.write(&view, wanted);
}

void LivePage::pageReady()
{
    if (m_ready)
        return;
    m_ready = true;
    // Called from `make` the view is not placed yet; refresh() places it on its way out.
    if (m_view)
        refresh();
}

void LivePage::make()
{
    m_ready = !m_waitsForPage;
    if (CanvasView* view = canvas()) {
        m_view = m_make(view->viewport());
        m_mapped = new MappedChild(view, m_view, this);
    } else {
        m_view = m_make(m_area);
        m_view->hide();
    }
    m_mask = QRegion();
}

void LivePage::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    if (!hidden) {
        m_release.stop();
        // Off the list of the canvas it was hidden over (gone with a canvas being destroyed).
        if (auto* over = qobject_cast<CanvasView*>(m_hiddenOver.data())) {
            auto& pages = over->hiddenPages();
            pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        }
        m_hiddenOver = nullptr;
        return;
    }
    m_release.start();
    // A canvas keeps a few hidden views; the oldest go first, this one is the newest. Off a
    // canvas a hidden view only waits for its time.
    CanvasView* over = canvas();
    m_hiddenOver = over;
    if (!over)
        return;
    auto& pages = over->hiddenPages();
    pages.push_back(this);
    while (int(pages.size()) > kKeptHidden)
        pages.front()->release();
}

void LivePage::release()
{
    if (!m_view)
        return;
    if (m_view->isVisible()) {
        const QPixmap shot = m_view->grab();
        if (!shot.isNull())
            m_still = shot.toImage();
    }
    setHidden(false);
    delete m_mapped;
    m_mapped = nullptr;
    delete m_view;
    if (m_live) {
        m_live = false;
        Q_EMIT liveChanged(false);
    }
}

QPainterPath LivePage::uncovered(const TileView& tile, const QTransform& toView)
{
    // A view laid over the canvas is a widget of its own: it keeps inside the tile's border and
    // rounded corners and clear of the grip, which stay the tile's to draw and to drag, and it
    // leaves the tiles stacked above this one their part of the board.
    const QRectF frame = tile.sceneBoundingRect();
    const double b = TileView::widestBorder;
    const double r = TileView::cornerRadius - b;
    QPainterPath inside;
    inside.addRoundedRect(frame.adjusted(b, b, -b, -b), r, r);
    QPainterPath hidden;
    hidden.addRect(QRectF(frame.right() - TileChrome::gripSize, frame.bottom() - TileChrome::gripSize,
                          TileChrome::gripSize, TileChrome::gripSize));
    if (QGraphicsScene* scene = tile.scene()) {
        for (QGraphicsItem* item : scene->items(frame, Qt::IntersectsItemBoundingRect)) {
            if (item == &tile || item->parentItem() || !item->isVisible() || item->zValue() <= tile.zValue()
                || !dynamic_cast<TileView*>(item))
                continue;
            QPainterPath above;
            above.addRoundedRect(item->sceneBoundingRect(), TileView::cornerRadius, TileView::cornerRadius);
            hidden = hidden.united(above);
        }
    }
    return toView.map(inside.subtracted(hidden));
}

} // namespace vesk

#include "moc_live_page.cpp"
