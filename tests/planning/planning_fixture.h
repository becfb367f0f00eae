#pragma once
// What the planning tests make their cards and checklists from, and read them back as.
#include "records/checklist.h"
#include "records/kanban.h"

#include <QStringList>

#include <initializer_list>
#include <optional>

namespace vesk::test {

inline Kanban::Card card(const char* title, std::int64_t priority = 0, bool done = false,
                         std::optional<QUuid> assignee = std::nullopt)
{
    Kanban::Card c;
    c.title = QString::fromUtf8(title);
    c.priority = priority;
    c.done = done;
    c.assignee = assignee;
    return c;
}

// The titles of a column's cards, in order.
inline QStringList titles(const Kanban::Column& column)
{
    QStringList out;
    for (const auto& c : column.cards)
        out << c.title;
    return out;
}

inline Checklist checklistOf(std::initializer_list<const char*> texts)
{
    Checklist c;
    for (const char* t : texts) {
        Checklist::Item i;
        i.text = QString::fromUtf8(t);
        c.items.push_back(i);
    }
    return c;
}

// The texts of a checklist's items, in order.
inline QStringList texts(const Checklist& list)
{
    QStringList out;
    for (const auto& i : list.items)
        out << i.text;
    return out;
}

} // namespace vesk::test
