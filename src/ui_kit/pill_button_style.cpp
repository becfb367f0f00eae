/*
 * Measures and paints a capsule-shaped choice button. PillStyle holds the selected flag and does
 * the work; PillButton keeps one PillStyle and forwards its size, shape and painting to it.
 * sizeFor and paint use the same font, padding and icon constants and have to change together, or
 * the content no longer fits the button.
 */
#include "ui_kit/pill_button_style.h"

#include "ui_kit/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// A radius of half the height turns both ends into half circles; a 28 px high button gets 14.
QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    const double radius = r.height() / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

PillStyle::Look PillStyle::look() const
{
    if (selected)
        return {Theme::canvas(), Theme::accent(), QColor(Qt::transparent)};
    return {Theme::text(), Theme::surface1(), Theme::border()};
}

QFont PillStyle::font() { return Theme::systemFont(12.5, QFont::Medium); }

// A 50 px text with 12 px padding takes 74 px, and with an icon 74 + 13 + 5 = 92. An icon alone
// takes 37, as the spacing counts only beside a text.
QSize PillStyle::sizeFor(const QString& text, bool withIcon) const
{
    const QFontMetrics fm(font());
    int width = fm.horizontalAdvance(text) + 2 * horizontalPadding;
    if (withIcon)
        width += iconSize + (text.isEmpty() ? 0 : iconSpacing);
    return {width, height};
}

void PillStyle::paint(QPainter& p, const QRectF& rect, const QString& text, const QIcon& icon) const
{
    const Look l = look();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that a 1 px edge falls on whole pixels and stays inside the rectangle.
    paintButtonShape(p, capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5)), l);
    p.setFont(font());
    p.setPen(l.foreground);
    const QRectF inner = rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    if (icon.isNull()) {
        p.drawText(inner, Qt::AlignCenter, text);
    } else {
        // Icon and text together, centred as one.
        const double textWidth = QFontMetrics(font()).horizontalAdvance(text);
        const double total = iconSize + (text.isEmpty() ? 0 : iconSpacing + textWidth);
        // In a button of the width sizeFor gives, this is just the padding: 92 px wide with 68 px
        // of content gives 46 - 34 = 12.
        const double x = inner.center().x() - total / 2;
        const QRectF iconRect(x, rect.center().y() - iconSize / 2.0, iconSize, iconSize);
        icon.paint(&p, iconRect.toAlignedRect());
        p.drawText(QRectF(iconRect.right() + iconSpacing, rect.top(), textWidth + 1, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.restore();
}

PillButton::PillButton(const QString& text, bool selected, QWidget* parent)
    : ShapedButton(text, PillStyle::font(), parent)
{
    m_style.selected = selected;
    setIconSize(QSize(PillStyle::iconSize, PillStyle::iconSize));
}

void PillButton::setSelected(bool selected)
{
    if (m_style.selected == selected)
        return;
    m_style.selected = selected;
    // A repaint is enough, since sizeFor does not depend on the selection.
    update();
}

QSize PillButton::sizeFor() const { return m_style.sizeFor(text(), !icon().isNull()); }

QPainterPath PillButton::shape(const QRectF& rect) const { return capsule(rect); }

void PillButton::paintButton(QPainter& p) { m_style.paint(p, QRectF(rect()), text(), icon()); }

} // namespace vesk

#include "moc_pill_button_style.cpp"
