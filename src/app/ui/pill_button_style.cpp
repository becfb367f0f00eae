/*
 * Draws capsule-shaped buttons with an optional icon, in a selected and an unselected look.
 * PillStyle does the measuring and painting without needing a widget, and PillButton passes it its
 * text, icon and rectangle. sizeFor() and paint() must keep using the same font, padding and icon
 * spacing, or the text no longer fits the size that was asked for.
 */
#include "app/ui/pill_button_style.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// Half the height as radius makes both ends semicircles: a 28 px high rectangle gets a radius of
// 14.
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

QSize PillStyle::sizeFor(const QString& text, bool withIcon) const
{
    const QFontMetrics fm(font());
    int width = fm.horizontalAdvance(text) + 2 * horizontalPadding;
    // The spacing counts only between an icon and a text, so an icon alone stays centred; paint()
    // follows the same rule.
    if (withIcon)
        width += iconSize + (text.isEmpty() ? 0 : iconSpacing);
    return {width, height};
}

void PillStyle::paint(QPainter& p, const QRectF& rect, const QString& text, const QIcon& icon) const
{
    const Look l = look();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px outline is centred on the shape's edge, so the shape is inset by half.
    const QPainterPath path = capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillPath(path, l.fill);
    // The selected look has a transparent outline, so it is the fill alone.
    if (l.outline.alpha() > 0) {
        p.setPen(QPen(l.outline, 1));
        p.drawPath(path);
    }
    p.setFont(font());
    p.setPen(l.foreground);
    const QRectF inner = rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    if (icon.isNull()) {
        p.drawText(inner, Qt::AlignCenter, text);
    } else {
        // Icon and text together, centred as one.
        const double textWidth = QFontMetrics(font()).horizontalAdvance(text);
        const double total = iconSize + (text.isEmpty() ? 0 : iconSpacing + textWidth);
        // With the inner centre at 60 and a total of 50, the icon starts at 35 and the pair ends
        // at 85.
        const double x = inner.center().x() - total / 2;
        const QRectF iconRect(x, rect.center().y() - iconSize / 2.0, iconSize, iconSize);
        icon.paint(&p, iconRect.toAlignedRect());
        p.drawText(QRectF(iconRect.right() + iconSpacing, rect.top(), textWidth + 1, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    p.restore();
}

PillButton::PillButton(const QString& text, bool selected, QWidget* parent)
    : QPushButton(text, parent)
{
    m_style.selected = selected;
    setFont(PillStyle::font());
    setFixedHeight(PillStyle::height);
    setIconSize(QSize(PillStyle::iconSize, PillStyle::iconSize));
    setCursor(Qt::ArrowCursor);
}

void PillButton::setSelected(bool selected)
{
    if (m_style.selected == selected)
        return;
    m_style.selected = selected;
    update();
}

QSize PillButton::sizeHint() const { return m_style.sizeFor(text(), !icon().isNull()); }

QSize PillButton::minimumSizeHint() const { return sizeHint(); }

void PillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_style.paint(p, QRectF(rect()), text(), icon());
}

// Clicks in the corners outside the rounded ends miss the button, although they lie in its
// rectangle.
bool PillButton::hitButton(const QPoint& pos) const { return capsule(QRectF(rect())).contains(QPointF(pos)); }

} // namespace vesk
