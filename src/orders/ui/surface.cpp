#include "orders/ui/surface.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

Surface::Surface(QBrush fill, QColor outline, double radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_outline(std::move(outline)), m_radius(radius)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void Surface::setFill(const QBrush& fill)
{
    m_fill = fill;
    update();
}

void Surface::setOutline(const QColor& outline)
{
    if (m_outline == outline)
        return;
    m_outline = outline;
    update();
}

void Surface::setShadow(double opacity, double radius, double dy)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(opacity * 255)));
    shadow->setBlurRadius(radius);
    shadow->setOffset(0, dy);
    setGraphicsEffect(shadow);
}

void Surface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    p.fillPath(path, m_fill);
    if (m_outline.alpha() > 0) {
        p.setPen(QPen(m_outline, 1));
        p.drawPath(path);
    }
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace vesk
