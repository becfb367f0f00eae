#pragma once
// The planning payloads kept inside planning tiles: kanban boards, checklists, agent
// questions and calendar events. Plain values, compared field by field, stored in the board
// file as JSON objects keyed by their field names (planning/planning_json.h).
#include "common/date.h"

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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
        std::vector<Card> cards;
        friend bool operator==(const Column&, const Column&) = default;
    };

    std::vector<Column> columns;

    // The default board: "Backlog", "To do", "In progress", "Done" with colours 0 to 3,
    // fresh ids, no cards.
    Kanban();
    explicit Kanban(std::vector<Column> columns) : columns(std::move(columns)) {}

    friend bool operator==(const Kanban&, const Kanban&) = default;
};

struct Checklist {
    struct Item {
        QUuid id = QUuid::createUuid();
        QString text;
        bool done = false;
        std::optional<bool> byAgent;  // added by an agent through its tools
        friend bool operator==(const Item&, const Item&) = default;
    };

    std::vector<Item> items;

    friend bool operator==(const Checklist&, const Checklist&) = default;
};

struct AgentQuestion {
    QUuid id = QUuid::createUuid();
    QUuid from;          // the asking console tile
    QString fromTitle;   // its title when it asked
    QString text;
    std::optional<std::vector<QString>> options;
    Date asked;
    std::optional<QString> answer;
    std::optional<Date> answeredAt;

    friend bool operator==(const AgentQuestion&, const AgentQuestion&) = default;
};

struct CalendarEvent {
    // Raw values "daily", "weekdays", "weekly".
    enum class Repeat { daily, weekdays, weekly };

    QUuid id = QUuid::createUuid();
    QString title;
    Date day;                           // local midnight of the (first) day
    std::optional<std::int64_t> minutes;  // time of day; absent for an all-day event
    QString notes;
    std::int64_t color = 0;
    std::optional<QString> order;
    std::optional<Repeat> repeats;
    std::optional<Date> firedAt;
    std::optional<bool> pendingApproval;
    std::optional<Date> missed;
    std::optional<bool> byAgent;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

// "daily", "weekdays", "weekly"; exact and case-sensitive.
QString rawValue(CalendarEvent::Repeat repeat);
std::optional<CalendarEvent::Repeat> repeatFromRawValue(const QString& raw);

// The canonical 36-character upper-case form of a UUID, as written in files.
std::string uuidText(const QUuid& id);

// The UTF-8 bytes of a text.
std::string utf8(const QString& text);

} // namespace vesk
