/*
 * Makes flat text buttons, turns a priority number into a theme colour and draws the capsule chip
 * by hand. The chip leaves clicking to QToolButton but replaces its size and its painting. Both
 * use the same paddings, dot size and gap, so a change to one has to be matched in the other.
 */
#include "planning/ui/kanban_card_parts.h"

#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "planning/kanban_card.h"

#include <QPainter>

namespace vesk::KanbanCardParts {

QToolButton* flatButton(const QString& text, const QColor& color, double size, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::systemFont(size));
    Look::setBareButton(b, color);
    return b;
}

QColor priorityColor(std::int64_t priority)
{
    switch (KanbanCardOps::clampPriority(priority)) {
    case 1: return Theme::green();
    case 2: return Theme::amber();
    case 3: return Theme::red();
    default: return Theme::textTertiary();
    }
}

namespace {

constexpr int kChipHeight = 24;
constexpr int kChipPad = 9;
constexpr int kChipDot = 5;
constexpr int kChipGap = 5;

} // namespace

Chip::Chip(const QString& title, std::optional<QColor> dot, QWidget* parent) : QToolButton(parent), m_dot(std::move(dot))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Chip::titleFont() const { return Theme::systemFont(12, m_selected ? QFont::DemiBold : QFont::Normal); }

void Chip::setSelected(bool on)
{
    if (on == m_selected)
        return;
    m_selected = on;
    // A repaint is enough: the size hint does not depend on the selection.
    update();
}

QSize Chip::sizeHint() const
{
    // As wide as the semibold title, so a chip keeps its width when it is selected.
    const QFontMetrics fm(Theme::systemFont(12, QFont::DemiBold));
    // A title 40 pixels wide gives 2 * 9 + 40 = 58, and with a dot 58 + 5 + 5 = 68.
    int w = 2 * kChipPad + fm.horizontalAdvance(text());
    if (m_dot)
        w += kChipDot + kChipGap;
    return QSize(w, kChipHeight);
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline, which is centred on its path, inside the
    // widget instead of cut off at the edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        p.setPen(QPen(Theme::borderStrong(), 1));
        p.setBrush(Theme::surface3());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    double x = kChipPad;
    if (m_dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*m_dot);
        p.drawEllipse(QRectF(x, (height() - kChipDot) / 2.0, kChipDot, kChipDot));
        x += kChipDot + kChipGap;
    }
    p.setFont(titleFont());
    p.setPen(m_selected ? Theme::text() : Theme::textSecondary());
    // The text box is one pixel wider than the space sizeHint measured, so rounding does not clip
    // the title.
    p.drawText(QRectF(x, 0, width() - x - kChipPad + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace vesk::KanbanCardParts
