/*
 * Draws and sizes the text button from one set of rules. look() turns the primary flag and the
 * enabled and pressed states into colours and an opacity, paint() draws with them, and sizeFor()
 * measures in the same font that paint() uses. VeskButton holds one style and hands it the
 * widget's current state on each paint, so a state change needs only a repaint.
 */
#include "app/ui/vesk_button_style.h"

#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

VeskButtonStyle::Look VeskButtonStyle::look(bool enabled, bool pressed) const
{
    Look l;
    l.foreground = primary ? Theme::canvas() : Theme::text();
    l.fill = primary ? Theme::accent() : Theme::surface3();
    l.outline = primary ? QColor(Qt::transparent) : Theme::border();
    // Disabled wins over pressed: a button that is both gets 0.4, not 0.8.
    l.opacity = !enabled ? 0.4 : (pressed ? 0.8 : 1.0);
    return l;
}

QFont VeskButtonStyle::font() { return Theme::systemFont(12.5, QFont::DemiBold); }

// A label 60 px wide gives 60 + 2 * 12 = 84 by 28 px.
QSize VeskButtonStyle::sizeFor(const QString& text) const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text) + 2 * horizontalPadding, height};
}

void VeskButtonStyle::paint(QPainter& p, const QRectF& rect, const QString& text, bool enabled, bool pressed) const
{
    const Look l = look(enabled, pressed);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's own opacity: a caller fading at 0.5 gets 0.4 for a pressed
    // button.
    p.setOpacity(p.opacity() * l.opacity);
    // The outline is a 1 px line centred on the shape's edge, so the shape is inset by half.
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    p.fillPath(path, l.fill);
    if (l.outline.alpha() > 0) {
        p.setPen(QPen(l.outline, 1));
        p.drawPath(path);
    }
    p.setFont(font());
    p.setPen(l.foreground);
    p.drawText(rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter, text);
    p.restore();
}

VeskButton::VeskButton(const QString& text, bool primary, QWidget* parent)
    : QPushButton(text, parent)
{
    m_style.primary = primary;
    setFont(VeskButtonStyle::font());
    setFixedHeight(VeskButtonStyle::height);
    setCursor(Qt::ArrowCursor);
}

void VeskButton::setPrimary(bool primary)
{
    if (m_style.primary == primary)
        return;
    m_style.primary = primary;
    update();
}

VeskButtonStyle::Look VeskButton::currentLook() const { return m_style.look(isEnabled(), isDown()); }

QSize VeskButton::sizeHint() const { return m_style.sizeFor(text()); }

// The full hint is also the minimum, so a layout does not squeeze the label.
QSize VeskButton::minimumSizeHint() const { return sizeHint(); }

void VeskButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_style.paint(p, QRectF(rect()), text(), isEnabled(), isDown());
}

// The corners miss: (0, 0) is about 11.3 px from the arc's centre (8, 8), beyond the radius of 8.
bool VeskButton::hitButton(const QPoint& pos) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), VeskButtonStyle::cornerRadius, VeskButtonStyle::cornerRadius);
    return path.contains(QPointF(pos));
}

} // namespace vesk
