/*
 * Paints a ring of 13 points as a full track in the border colour with a green arc over it,
 * repainting when the value changes.
 */
#include "orchestration/ui/progress_ring.h"

#include "ui_kit/theme.h"

#include <QPainter>

#include <algorithm>

namespace vesk {

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(13, 13); }

void ProgressRing::setValue(double value)
{
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(Theme::border(), 2, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(r);
    const double v = std::clamp(m_value, 0.0, 1.0);
    // drawArc() counts in sixteenths of a degree, negative being clockwise: 0.25 sweeps -1440, a
    // quarter turn.
    p.setPen(QPen(Theme::green(), 2, Qt::SolidLine, Qt::RoundCap));
    // From the top, clockwise.
    p.drawArc(r, 90 * 16, -int(v * 360 * 16));
}

} // namespace vesk

#include "moc_progress_ring.cpp"
