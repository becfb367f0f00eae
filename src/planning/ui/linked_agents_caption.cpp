#include "planning/ui/linked_agents_caption.h"

#include "ui_kit/theme.h"
#include "planning/linked_agents.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

QString menuText(const QString& name)
{
    QString out = name;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

LinkedAgentsCaption::LinkedAgentsCaption(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(Theme::systemFont(11));
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(Theme::textTertiary())));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    hide();
}

void LinkedAgentsCaption::setAgents(const std::vector<Tile>& agents)
{
    m_full = LinkedAgents::caption(agents);
    setVisible(!m_full.isEmpty());
    setToolTip(m_full);
    elide();
}

void LinkedAgentsCaption::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void LinkedAgentsCaption::elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(width(), 1))); }

DoneRing::DoneRing(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }

void DoneRing::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void DoneRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (m_progress >= 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accent());
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QPen tick(Theme::canvas(), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        QPainterPath path;
        path.moveTo(7.5, 13.5);
        path.lineTo(11.5, 17.5);
        path.lineTo(18.5, 9);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        return;
    }
    p.setPen(QPen(Theme::border(), 4, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(r);
    if (m_progress > 0) {
        p.setPen(QPen(Theme::accent(), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(r, 90 * 16, -int(m_progress * 360 * 16));
    }
}

} // namespace vesk
