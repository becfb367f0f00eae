/*
 * Paints a flat button from an icon or, failing that, a short text, both scaled from one size
 * number. The setters change what is shown but not the size hint, so a new symbol needs a repaint
 * and no new layout.
 */
#include "web/ui/tool_button.h"

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

#include <QFontDatabase>
#include <QPainter>

namespace vesk {

ToolButton::ToolButton(const QString& symbol, const QString& title, const QString& tip, double size, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_size(size)
{
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it is, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
    setTip(tip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolButton::setSymbol(const QString& symbol)
{
    // Setting the same symbol again costs no repaint, so callers may do it freely.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void ToolButton::setTip(const QString& tip)
{
    setToolTip(tip);
    setAccessibleName(tip);
}

QSize ToolButton::sizeHint() const
{
    // A size of 10.5 gives 11 + 8 = 19 on each side.
    const int side = int(std::ceil(m_size)) + 8;
    return {side, side};
}

void ToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity() * (isDown() ? 0.6 : 1.0));
    const QRectF r = rect();
    if (!m_symbol.isEmpty()) {
        const QIcon icon = Icons::icon(m_symbol, Theme::textSecondary());
        const double side = m_size * 1.15;
        const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        const qreal dpr = devicePixelRatioF();
        // At size 12 the side is 13.8; a ratio of 2 makes that 27.6, so 28 pixels are requested.
        const int px = std::max(1, int(std::ceil(side * dpr)));
        QPixmap pm = icon.pixmap(QSize(px, px));
        p.drawPixmap(box, pm, QRectF(pm.rect()));
        return;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, int(std::lround(m_size))));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(Theme::textSecondary());
    p.drawText(r, Qt::AlignCenter, m_title);
}

} // namespace vesk

#include "moc_tool_button.cpp"
