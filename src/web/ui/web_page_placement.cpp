#include "web/ui/web_page_placement.h"

#include "canvas/ui/live_page.h"
#include "canvas/ui/tile_view.h"
#include "web/ui/web_view_host.h"
#include "web/web_page_rules.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QTransform>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The web engine's page zoom range.
constexpr double kMinPageZoom = 0.25;
constexpr double kMaxPageZoom = 5.0;
// The largest side of a page's window, in pixels. Tiles are bounded (kMaxTileSide at the
// largest zoom stays below it); past it, the web engine would be asked for gigabytes of shared
// memory for one page, and the page shows its still instead.
constexpr int kMaxPageSide = 8192;

} // namespace

WebPagePlacement::WebPagePlacement(QWidget* card, QWidget* pageArea)
    : QObject(card), m_card(card), m_pageArea(pageArea)
{
}

void WebPagePlacement::attachToCanvas()
{
    if (m_canvas)
        return;
    QGraphicsProxyWidget* proxy = m_card->graphicsProxyWidget();
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty())
        return;
    auto* view = qobject_cast<CanvasView*>(proxy->scene()->views().first());
    if (!view)
        return;
    m_canvas = view;
    connect(view, &CanvasView::viewportChanged, this, &WebPagePlacement::moved);
    connect(view, &CanvasView::viewSizeChanged, this, &WebPagePlacement::moved);
    // Its own tile moving or resizing is among these.
    connect(view, &CanvasView::tilesRestacked, this, &WebPagePlacement::moved);
    m_tile = dynamic_cast<TileView*>(proxy->parentItem());
}

QWidget* WebPagePlacement::viewParent() const
{
    return m_canvas ? m_canvas->viewport() : m_pageArea;
}

void WebPagePlacement::adopt(QWebEngineView* view)
{
    if (m_canvas)
        m_mapped = new MappedChild(m_canvas, view, m_card);
}

void WebPagePlacement::drop()
{
    delete m_mapped;
    m_still = QImage();
}

QPoint WebPagePlacement::toGlobal(QPoint local) const
{
    QGraphicsProxyWidget* proxy = m_card->graphicsProxyWidget();
    if (m_canvas && proxy)
        return m_canvas->viewport()->mapToGlobal(m_canvas->mapFromScene(proxy->mapToScene(QPointF(local))));
    return m_card->mapToGlobal(local);
}

void WebPagePlacement::place(WebViewHost& host, const Page& page)
{
    QWebEngineView* view = host.view();
    const QRectF shown = page.shown;
    const auto f = WebPageRules::fit(page.viewport, shown.size().isEmpty() ? QSizeF(1, 1) : shown.size());
    const double display = shown.width() > 0 && f.layout.width() > 0 ? shown.width() / f.layout.width() : 1;
    const double radius = !page.viewport ? 0 : (page.phone ? 28 : 6);
    bool wanted = page.wanted;
    double screen = 1;
    QRect geometry;
    QTransform toView;
    if (m_mapped) {
        QGraphicsProxyWidget* proxy = m_card->graphicsProxyWidget();
        const QPointF topLeft = m_pageArea->mapTo(m_card, QPoint(0, 0)) + shown.topLeft();
        const QRectF sceneRect = proxy ? proxy->mapRectToScene(QRectF(topLeft, shown.size())) : QRectF();
        m_mapped->setSceneRect(sceneRect);
        toView = m_mapped->view()->viewportTransform();
        screen = std::hypot(toView.m11(), toView.m12());
        geometry = toView.mapRect(sceneRect).toAlignedRect();
        // Tiles show a picture when zoomed out this far; the page shows its still with them.
        if (screen < TileView::pictureZoom)
            wanted = false;
    } else {
        geometry = shown.toAlignedRect();
    }
    const double zoom = page.zoom * display * screen;
    if (zoom < kMinPageZoom || geometry.width() > kMaxPageSide || geometry.height() > kMaxPageSide)
        wanted = false;
    m_effectiveZoom = std::clamp(zoom, kMinPageZoom, kMaxPageZoom);

    // The part of the page's rectangle it shows, in its own coordinates; none: all of it.
    std::optional<QPainterPath> keep;
    if (radius > 0 && !geometry.isEmpty()) {
        const double r = radius * screen;
        keep.emplace();
        keep->addRoundedRect(QRectF(QPointF(0, 0), QSizeF(geometry.size())), r, r);
    }
    if (m_mapped && m_tile && !geometry.isEmpty()) {
        const QPainterPath bare = LivePage::uncovered(*m_tile, toView).translated(-QPointF(geometry.topLeft()));
        keep = keep ? keep->intersected(bare) : bare;
    }
    // Covered whole by the tiles above, the page shows its still, which the board stacks with
    // the tiles like any other content.
    if (keep && keep->isEmpty())
        wanted = false;

    if (!wanted && view->isVisible())
        takeStill(view);
    host.update({page.url, page.phone, m_effectiveZoom});
    if (!keep || !keep->isEmpty()) {
        const QRegion mask = keep ? QRegion(keep->toFillPolygon().toPolygon()) : QRegion();
        if (mask != m_pageMask) {
            m_pageMask = mask;
            if (mask.isEmpty())
                view->clearMask();
            else
                view->setMask(mask);
        }
    }
    if (m_mapped) {
        m_mapped->setWanted(wanted);
        m_mapped->refresh();
    } else {
        if (wanted)
            view->setGeometry(geometry);
        view->setVisible(wanted);
    }
}

void WebPagePlacement::takeStill(QWebEngineView* view)
{
    const QPixmap shot = view->grab();
    if (!shot.isNull())
        m_still = shot.toImage();
}

} // namespace vesk

#include "moc_web_page_placement.cpp"
