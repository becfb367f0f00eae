#pragma once
// The kanban card's editor of one card.
#include "planning/kanban_card.h"
#include "records/kanban.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QUuid>

#include <functional>

class QDateEdit;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace vesk {

class Dot;
class KanbanCardView;
namespace KanbanCardParts {
class Chip;
}

// The editor of one card: name, notes, assignee, priority and due date. Every change lands in
// the tile at once; a card that vanished shows blank and drops the edits.
class KanbanCardEditor : public QFrame {
    Q_OBJECT
public:
    KanbanCardEditor(KanbanCardView* card, const QUuid& id, QWidget* parent = nullptr);
    const QUuid& card() const { return m_id; }
    // The card as the editor reads it now (a blank one when it is gone).
    Kanban::Card value() const;
    void refresh();

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QToolButton* assigneeButton() const { return m_assignee; }
    QMenu* assigneeMenu();
    // The chips: priority 0..3 and the due choices "Today", "Tomorrow", "Next week".
    KanbanCardParts::Chip* priorityChip(int priority) const;
    KanbanCardParts::Chip* dueChip(const QString& label) const;
    // The circle in the title row, in the colour of the card's priority.
    Dot* priorityDot() const { return m_dot; }
    QToolButton* clearDueButton() const { return m_clearDue; }

private:
    void write(const std::function<void(Kanban::Card&)>& fn);

    KanbanCardView* m_view;
    QUuid m_id;
    Dot* m_dot = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QToolButton* m_assignee = nullptr;
    QMenu* m_menu = nullptr;
    QList<KanbanCardParts::Chip*> m_priority;
    QHash<QString, KanbanCardParts::Chip*> m_due;
    QDateEdit* m_date = nullptr;
    QToolButton* m_clearDue = nullptr;
    bool m_loading = false;
};

} // namespace vesk
