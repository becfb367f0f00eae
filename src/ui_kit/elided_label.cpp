/*
 * Works out the text that fits each time it is painted or asked for, from the present font, text
 * and width, so no shortened copy can go stale.
 */
#include "ui_kit/elided_label.h"

#include <QPainter>

namespace vesk {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Otherwise QLabel could take a text with tags for rich text and measure it differently from
    // the plain characters drawn here.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // One ellipsis is the least width, so a layout can shrink the label far below its text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const
{
    const QFontMetrics metrics = fontMetrics();
    const QString all = text();
    const int width = contentsRect().width();
    if (!m_keptEnd.isEmpty() && all.endsWith(m_keptEnd) && metrics.horizontalAdvance(all) > width) {
        // At a width of 100 a kept end of 30 leaves 70 for the head. If not even an ellipsis fits
        // there, the whole text is elided as one.
        const int room = width - metrics.horizontalAdvance(m_keptEnd);
        const QString head = all.left(all.size() - m_keptEnd.size());
        if (room >= metrics.horizontalAdvance(QStringLiteral("\u2026")))
            return metrics.elidedText(head, Qt::ElideRight, room) + m_keptEnd;
    }
    return metrics.elidedText(all, Qt::ElideRight, width);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace vesk

#include "moc_elided_label.cpp"
