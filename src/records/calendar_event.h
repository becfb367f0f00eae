#pragma once
// An event kept in a calendar tile, and its repeat rule. A plain value, compared field by
// field, stored in the board file as a JSON object keyed by its field names
// (records/planning_json.h).
#include "common/date.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vesk {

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

} // namespace vesk
