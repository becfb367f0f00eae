/*
 * Paints a rounded panel from a stored fill, outline and radius; the fill and outline setters
 * change that state and ask for a repaint, and paintEvent reads it.
 */
#include "orders/ui/surface.h"

#include "ui_kit/panel_picture.h"
#include "ui_kit/shadow_effect.h"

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
    // Installing an effect deletes the one before, so repeated calls don't stack shadows.
    setGraphicsEffect(new ShadowEffect(QColor(0, 0, 0, int(opacity * 255)), radius, QPointF(0, dy), this));
}

void Surface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintRoundedPanel(p, QRectF(rect()), m_radius, m_fill, m_outline);
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha already there: 0.5 at opacity 0.5 gives 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace vesk

#include "moc_surface.cpp"
