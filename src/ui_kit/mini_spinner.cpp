/*
 * Drives a turning arc from a timer that showEvent starts and hideEvent kills. m_timer is also the
 * running flag: 0 means stopped, so a second show starts no second timer.
 */
#include "ui_kit/mini_spinner.h"

#include "ui_kit/theme.h"

#include <QPainter>
#include <QTimerEvent>

namespace vesk {

MiniSpinner::MiniSpinner(QWidget* parent, int size)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Checking"));
}

void MiniSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_timer)
        m_timer = startTimer(80);
}

void MiniSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void MiniSpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Twelve steps of 80 ms make a full turn, about 960 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

void MiniSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::textSecondary(), 2, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // drawArc counts sixteenths of a degree counter-clockwise, so the negated angle turns
    // clockwise: 30 starts at -480.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

} // namespace vesk

#include "moc_mini_spinner.cpp"
