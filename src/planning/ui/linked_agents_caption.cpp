/*
 * Shows a shortened line of agent names and a ring of progress. setAgents() builds the full
 * caption and keeps it in m_full; elide() cuts it to the current width, again on each resize, so
 * the label's own text is never the source. The ring repaints when its progress changes, and
 * paintCheck() takes the place of the track and arc from 1 upwards.
 */
#include "planning/ui/linked_agents_caption.h"

#include "ui_kit/look.h"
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
    Look::setTextColor(this, Theme::textTertiary());
    // The width the text asks for is ignored, so a long caption cannot widen the card and eliding
    // does not feed back into the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    hide();
}

void LinkedAgentsCaption::setAgents(const std::vector<Tile>& agents)
{
    QString full = LinkedAgents::caption(agents);
    // isHidden() is the label's own flag, so the comparison also holds while the card around it is
    // not on screen.
    if (full == m_full && isHidden() == m_full.isEmpty())
        return;
    m_full = std::move(full);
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

void DoneRing::paintCheck(QPainter& p, const QRectF& box)
{
    // Drawn for a 24-point circle and scaled to the box.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24, box.height() / 24);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::accent());
    p.drawEllipse(QRectF(0, 0, 24, 24));
    p.setPen(QPen(Theme::canvas(), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(6.5, 12.5);
    path.lineTo(10.5, 16.5);
    path.lineTo(17.5, 8);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void DoneRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (m_progress >= 1) {
        paintCheck(p, QRectF(rect()).adjusted(1, 1, -1, -1));
        return;
    }
    p.setPen(QPen(Theme::border(), 4, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(r);
    if (m_progress > 0) {
        p.setPen(QPen(Theme::accent(), 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, clockwise when negative: 0.25 gives -1440, a
        // quarter turn from the top.
        p.drawArc(r, 90 * 16, -int(m_progress * 360 * 16));
    }
}

} // namespace vesk

#include "moc_linked_agents_caption.cpp"
