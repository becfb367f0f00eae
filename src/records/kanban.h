#pragma once
// A kanban board kept in a kanban tile: columns of cards. A plain value, compared field by
// field, stored in the board file as a JSON object keyed by its field names
// (records/planning_json.h).
#include "common/chunked_list.h"
#include "common/date.h"

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

struct Kanban {
    // The roles a column can play, in this order. Never stored: a column's role comes from
    // its name.
    enum class Role { backlog, todo, progress, done };
    static constexpr std::array<Role, 4> allRoles{Role::backlog, Role::todo, Role::progress, Role::done};

    struct Card {
        QUuid id = QUuid::createUuid();
        QString title;
        QString notes;
        std::optional<Date> due;
        std::int64_t priority = 0;  // 0 None, 1 Low, 2 Med, 3 High; stored as given
        bool done = false;
        std::optional<QUuid> assignee;   // console tile or group
        std::optional<bool> agentNotes;  // an agent wrote the notes
        friend bool operator==(const Card&, const Card&) = default;
    };

    struct Column {
        QUuid id = QUuid::createUuid();
        QString name;
        std::int64_t color = 0;  // palette index, taken modulo six where drawn
        ChunkedList<Card> cards;
        friend bool operator==(const Column&, const Column&) = default;
    };

    std::vector<Column> columns;

    // The default board: "Backlog", "To do", "In progress", "Done" with colours 0 to 3,
    // fresh ids, no cards.
    Kanban();
    explicit Kanban(std::vector<Column> columns) : columns(std::move(columns)) {}

    friend bool operator==(const Kanban&, const Kanban&) = default;
};

} // namespace vesk
