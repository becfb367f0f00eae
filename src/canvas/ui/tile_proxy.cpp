#include "canvas/ui/tile_proxy.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace vesk {

TileProxy::TileProxy(QGraphicsItem* tile, QGraphicsItem* parent) : QGraphicsProxyWidget(parent), m_tile(tile) {}

std::optional<QPainterPath> TileProxy::cornerClip(const QRectF& r) const
{
    if (!m_tile)
        return std::nullopt;
    const QPainterPath outline = mapFromItem(m_tile, m_tile->shape());
    // The outline's own rectangle less its corners: a rectangle of it that reaches no corner
    // lies inside once it lies inside the outline.
    if (outline.contains(r))
        return std::nullopt;
    return outline;
}

void TileProxy::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF exposed = option ? option->exposedRect & boundingRect() : boundingRect();
    const std::optional<QPainterPath> clip = cornerClip(exposed);
    if (clip) {
        painter->save();
        painter->setClipPath(*clip, Qt::IntersectClip);
    }
    QGraphicsProxyWidget::paint(painter, option, widget);
    if (clip)
        painter->restore();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace vesk
