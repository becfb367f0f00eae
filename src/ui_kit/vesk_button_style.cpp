/*
 * Draws the application's text buttons from theme colours. VeskButtonStyle turns the enabled and
 * pressed state into a look and paints it; ShapedButton routes Qt's size, paint and hit-test hooks
 * to virtual methods, which VeskButton answers from its style. The look is worked out anew for
 * each paint, so a change of state needs no more than a repaint.
 */
#include "ui_kit/vesk_button_style.h"

#include "ui_kit/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

void paintButtonShape(QPainter& p, const QPainterPath& shape, const ButtonLook& look)
{
    p.fillPath(shape, look.fill);
    if (look.outline.alpha() > 0) {
        p.setPen(QPen(look.outline, 1));
        // drawPath() also fills with the painter's current brush, so the caller must leave the
        // brush unset or it would cover the fill.
        p.drawPath(shape);
    }
}

ShapedButton::ShapedButton(const QString& text, const QFont& font, QWidget* parent) : QPushButton(text, parent)
{
    setFont(font);
    setFixedHeight(VeskButtonStyle::height);
    setCursor(Qt::ArrowCursor);
}

void ShapedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintButton(p);
}

bool ShapedButton::hitButton(const QPoint& pos) const
{
    // Tests the widget's full rectangle with its corners rounded off: with radius 8, the point (0,
    // 0) lies about 11.3 from the corner's centre (8, 8) and is no hit.
    return shape(QRectF(rect())).contains(QPointF(pos));
}

VeskButtonStyle::Look VeskButtonStyle::look(bool enabled, bool pressed) const
{
    Look l;
    l.foreground = primary ? Theme::canvas() : Theme::text();
    l.fill = primary ? Theme::accent() : Theme::surface3();
    l.outline = primary ? QColor(Qt::transparent) : Theme::border();
    // Disabled wins over pressed.
    l.opacity = !enabled ? 0.4 : (pressed ? 0.8 : 1.0);
    return l;
}

QFont VeskButtonStyle::font() { return Theme::systemFont(12.5, QFont::DemiBold); }

QSize VeskButtonStyle::sizeFor(const QString& text) const
{
    const QFontMetrics fm(font());
    // A text 40 px wide gives 40 + 2 * 12 = 64 px by 28 px.
    return {fm.horizontalAdvance(text) + 2 * horizontalPadding, height};
}

void VeskButtonStyle::paint(QPainter& p, const QRectF& rect, const QString& text, bool enabled, bool pressed) const
{
    const Look l = look(enabled, pressed);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied, so a painter already at 0.5 draws a pressed button at 0.4.
    p.setOpacity(p.opacity() * l.opacity);
    // A 1 px pen is centred on its path: inset by 0.5, the outline covers whole pixels and is not
    // clipped at the edge.
    paintButtonShape(p, rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius), l);
    p.setFont(font());
    p.setPen(l.foreground);
    p.drawText(rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter, text);
    p.restore();
}

VeskButton::VeskButton(const QString& text, bool primary, QWidget* parent)
    : ShapedButton(text, VeskButtonStyle::font(), parent)
{
    m_style.primary = primary;
}

void VeskButton::setPrimary(bool primary)
{
    // Both kinds share font and padding, so the size stays and a repaint is enough.
    if (m_style.primary == primary)
        return;
    m_style.primary = primary;
    update();
}

VeskButtonStyle::Look VeskButton::currentLook() const { return m_style.look(isEnabled(), isDown()); }

QSize VeskButton::sizeFor() const { return m_style.sizeFor(text()); }

QPainterPath VeskButton::shape(const QRectF& rect) const { return rounded(rect, VeskButtonStyle::cornerRadius); }

void VeskButton::paintButton(QPainter& p) { m_style.paint(p, QRectF(rect()), text(), isEnabled(), isDown()); }

} // namespace vesk

#include "moc_vesk_button_style.cpp"
