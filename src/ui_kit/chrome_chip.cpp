#include "ui_kit/chrome_chip.h"

#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

ChromeChip::ChromeChip(std::optional<QColor> tint, QWidget* parent) : QAbstractButton(parent), m_capsule(std::move(tint))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChromeChip::setParts(std::vector<Part> parts, int spacing)
{
    m_parts = std::move(parts);
    m_spacing = spacing;
    setText(label());
    updateGeometry();
    update();
}

void ChromeChip::setTint(std::optional<QColor> tint)
{
    m_capsule = VeskCapsule(std::move(tint));
    update();
}

void ChromeChip::setCapsule(bool on)
{
    m_drawCapsule = on;
    update();
}

void ChromeChip::setRowWidth(int width)
{
    m_rowWidth = width;
    updateGeometry();
}

void ChromeChip::setSidePadding(int padding)
{
    m_padding = padding;
    updateGeometry();
}

QString ChromeChip::label() const
{
    QStringList texts;
    for (const Part& p : m_parts)
        if (p.kind == Part::Kind::text || p.kind == Part::Kind::count)
            texts << p.text;
    return texts.join(QLatin1Char(' '));
}

int ChromeChip::partWidth(const Part& p) const
{
    switch (p.kind) {
    case Part::Kind::symbol:
    case Part::Kind::dot:
    case Part::Kind::logo:
        return p.size;
    case Part::Kind::text:
        return QFontMetrics(p.font.value_or(VeskCapsule::font())).horizontalAdvance(p.text);
    case Part::Kind::count:
        return QFontMetrics(p.font.value_or(VeskCapsule::font())).horizontalAdvance(p.text) + 12;
    }
    return 0;
}

int ChromeChip::rowWidth() const
{
    if (m_rowWidth > 0)
        return m_rowWidth;
    int w = 0;
    for (size_t i = 0; i < m_parts.size(); ++i)
        w += partWidth(m_parts[i]) + (i ? m_spacing : 0);
    return w;
}

QSize ChromeChip::sizeHint() const { return {rowWidth() + 2 * m_padding, VeskCapsule::height}; }

void ChromeChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_drawCapsule)
        m_capsule.paint(p, QRectF(rect()));
    const QColor fg = m_capsule.foreground();
    const int row = rowWidth();
    int contentWidth = 0;
    for (size_t i = 0; i < m_parts.size(); ++i)
        contentWidth += partWidth(m_parts[i]) + (i ? m_spacing : 0);
    double x = m_padding + (row - contentWidth) / 2.0;
    const double mid = height() / 2.0;
    for (const Part& part : m_parts) {
        const int w = partWidth(part);
        const QColor color = part.color.value_or(fg);
        switch (part.kind) {
        case Part::Kind::symbol:
            Icons::icon(part.text, color).paint(&p, QRect(int(x), int(mid - part.size / 2.0), part.size, part.size));
            break;
        case Part::Kind::logo:
            p.drawPixmap(QRectF(x, mid - part.size / 2.0, part.size, part.size),
                         ClaudeLogo::pixmap(part.size, std::nullopt, devicePixelRatioF()), QRectF());
            break;
        case Part::Kind::dot:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(x, mid - part.size / 2.0, part.size, part.size));
            break;
        case Part::Kind::text:
            p.setPen(color);
            p.setFont(part.font.value_or(VeskCapsule::font()));
            p.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, part.text);
            break;
        case Part::Kind::count: {
            const QFont f = part.font.value_or(VeskCapsule::font());
            const double h = QFontMetrics(f).height() + 2;
            QPainterPath pill;
            pill.addRoundedRect(QRectF(x, mid - h / 2, w, h), h / 2, h / 2);
            QColor fill = color;
            fill.setAlphaF(0.15f);
            p.fillPath(pill, fill);
            p.setPen(color);
            p.setFont(f);
            p.drawText(QRectF(x, mid - h / 2, w, h), Qt::AlignCenter, part.text);
            break;
        }
        }
        x += w + m_spacing;
    }
}

ChromeChip::Part chipSymbol(const QString& name, std::optional<QColor> color, int size)
{
    return {ChromeChip::Part::Kind::symbol, name, std::move(color), std::nullopt, size};
}

ChromeChip::Part chipText(const QString& text, std::optional<QColor> color, std::optional<QFont> font)
{
    return {ChromeChip::Part::Kind::text, text, std::move(color), std::move(font), 13};
}

void CapsulePanel::paintBackground(QPainter& p, const QRectF& rect) const
{
    VeskCapsule().paint(p, rect);
}

void CapsulePanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackground(p, QRectF(rect()));
}

void paintChromePanel(QPainter& p, const QRectF& rect, double radius, const QBrush& fill, const QColor& border)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

} // namespace vesk
