#include "planning/ui/kanban_card_parts.h"

#include "ui_kit/theme.h"

#include <QToolButton>

namespace vesk::KanbanCardParts {

QToolButton* flatButton(const QString& text, const QColor& color, double size, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::systemFont(size));
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; } "
                                    "QToolButton::menu-indicator { image: none; }")
                         .arg(Theme::css(color)));
    return b;
}

} // namespace vesk::KanbanCardParts
