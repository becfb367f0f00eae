/*
 * Fills the widget's whole rectangle on each paint event, with antialiased corners of the radius
 * given at construction.
 */
#include "web/ui/rounded_fill.h"

#include "ui_kit/theme.h"

#include <QPainter>

namespace vesk {

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::surface2());
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace vesk
