#pragma once
// When a calendar event's order fires. An event may carry an order that is typed into the
// agent consoles linked to its card at the event's time; these pure rules say which firing is
// due at a moment and which one was missed in an interval. They read the event and the
// calendar handed in (time zone, first weekday, working days) and change nothing.
#include "records/calendar_event.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QTimeZone>

#include <optional>

namespace vesk {

// The user's calendar as the planning cards use it: every day computation goes through it.
struct CalendarSystem {
    QTimeZone zone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstDay = Qt::Monday;
    QList<Qt::DayOfWeek> workdays{Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday};

    // The system's zone, and the first weekday and working days of the user's locale.
    static CalendarSystem current();

    QDate dayOf(Date date) const;
    Date startOfDay(QDate day) const;
    bool isWeekend(QDate day) const { return !workdays.contains(static_cast<Qt::DayOfWeek>(day.dayOfWeek())); }
    // `day` at minutes / 60 : minutes % 60 : 00, the next existing time in a skipped hour and
    // the first of a repeated time; nothing when the calendar has no such time.
    std::optional<Date> at(QDate day, std::int64_t minutes) const;

private:
    // Time-zone conversions are costly and a scheduler tick asks the same few again and again
    // (the same days, the same times of day): remembered per calendar value, a few thousand
    // at most.
    mutable QHash<qint64, QDate> m_days;
    mutable QHash<qint64, Date> m_starts;
    mutable QHash<qint64, std::optional<Date>> m_times;
};

namespace CalendarRules {

// The time of day an order fires at: the event's minutes, or 09:00 for an all-day event.
constexpr std::int64_t allDayMinutes = 540;

// An order is live when present, not blank, and not waiting for the user's approval.
bool hasLiveOrder(const CalendarEvent& event);

// Whether the event occurs on `day`: never before its first day; then by its repeat rule.
bool occursOn(const CalendarEvent& event, QDate day, const CalendarSystem& cal);

// The scheduled instant of the firing due at `now` (within ten minutes after it, later than
// `firedAt`; today's and yesterday's candidates), or nothing.
std::optional<Date> due(const CalendarEvent& event, Date now, const CalendarSystem& cal);

// The latest scheduled instant in (after, before], looked back at most seven days, later than
// `firedAt`, or nothing.
std::optional<Date> missed(const CalendarEvent& event, Date after, Date before, const CalendarSystem& cal);

} // namespace CalendarRules

} // namespace vesk
