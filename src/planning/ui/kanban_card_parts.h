#pragma once
// What the kanban card's own widgets share: the flat text button of its headers, columns and
// editor.
#include <QColor>
#include <QString>

class QToolButton;
class QWidget;

namespace vesk::KanbanCardParts {

// A borderless button showing `text` in `color` at `size` points, without a menu arrow.
QToolButton* flatButton(const QString& text, const QColor& color, double size, QWidget* parent);

} // namespace vesk::KanbanCardParts
