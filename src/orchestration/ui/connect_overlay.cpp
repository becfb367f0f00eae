/*
 * Draws a veil and a centred pill over a tile and turns a left press into a call to onClick. The
 * linked flag drives the colours, the text and, through the text, the pill's width. The overlay
 * never changes that flag itself: the owner must call show after the link changes.
 */
#include "orchestration/ui/connect_overlay.h"

#include "ui_kit/theme.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

namespace vesk {

const QString ConnectOverlay::connectedText = QStringLiteral("\u2713 Connected");
const QString ConnectOverlay::connectText = QStringLiteral("\uFF0B Connect");

namespace {
QFont labelFont()
{
    return Theme::systemFont(14, QFont::DemiBold);
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}
} // namespace

ConnectOverlay::ConnectOverlay(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    // Other buttons have to be accepted as well, or their presses would pass to the item beneath.
    setAcceptedMouseButtons(Qt::AllButtons);
    setCursor(Qt::PointingHandCursor);
    // A press here neither reaches nor focuses the terminal beneath.
    setFlag(ItemStopsClickFocusPropagation);
    // Above the terminal and any other content of the tile.
    setZValue(1000);
}

void ConnectOverlay::setRect(const QRectF& rect)
{
    if (rect == m_rect)
        return;
    // Must run before m_rect changes, because boundingRect returns m_rect and the scene needs the
    // old bounds to erase and reindex the item.
    prepareGeometryChange();
    m_rect = rect;
}

void ConnectOverlay::setClip(const QPainterPath& outline)
{
    m_clip = outline;
    update();
}

void ConnectOverlay::show(bool linked)
{
    if (linked == m_linked)
        return;
    m_linked = linked;
    update();
}

QRectF ConnectOverlay::pillRect() const
{
    // In a 200 x 100 rectangle, text 68 wide gives a pill 100 wide at offset (50, 34).
    const double w = QFontMetricsF(labelFont()).horizontalAdvance(text()) + 32;
    return QRectF(m_rect.left() + (m_rect.width() - w) / 2, m_rect.top() + (m_rect.height() - 32) / 2, w, 32);
}

QRectF ConnectOverlay::boundingRect() const
{
    return m_rect;
}

void ConnectOverlay::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    if (!m_clip.isEmpty())
        painter->setClipPath(m_clip, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_linked ? Theme::accent() : withAlpha(Theme::textSecondary(), 0.5), 2));
    painter->setBrush(withAlpha(Theme::canvas(), m_linked ? 0.35 : 0.6));
    // The inset of 1 keeps the 2-wide outline inside boundingRect.
    painter->drawRect(m_rect.adjusted(1, 1, -1, -1));

    const QRectF pill = pillRect();
    painter->setPen(QPen(m_linked ? Theme::accent() : Theme::borderStrong(), 1));
    painter->setBrush(m_linked ? Theme::accent() : Theme::surface2());
    painter->drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    painter->setFont(labelFont());
    painter->setPen(m_linked ? Theme::canvas() : Theme::text());
    painter->drawText(pill, Qt::AlignCenter, text());
    painter->restore();
}

void ConnectOverlay::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
}

void ConnectOverlay::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
}

void ConnectOverlay::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // Qt delivers the second press of a double click here, so a fast pair toggles the link once
    // instead of undoing it.
    event->accept();
}

} // namespace vesk

#include "moc_connect_overlay.cpp"
