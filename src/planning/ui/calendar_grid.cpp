/*
 * Turns a month into the run of whole weeks that covers it, and picks one day's events out of the
 * lists passed in, sorted for display.
 */
#include "planning/ui/calendar_grid.h"
#include "common/local_format.h"
#include "records/calendar_event.h"

#include <QLocale>

#include <algorithm>

namespace vesk::CalendarGrid {

QDate monthOf(QDate day) { return QDate(day.year(), day.month(), 1); }

std::vector<QDate> days(QDate month, const CalendarSystem& cal)
{
    const QDate first = monthOf(month);
    // Weekdays count from Monday 1 to Sunday 7, and adding 7 keeps the remainder from going
    // negative. A month that starts on Wednesday in weeks from Sunday has (3 - 7 + 7) % 7 = 3
    // leading days.
    const int lead = (first.dayOfWeek() - static_cast<int>(cal.firstDay) + 7) % 7;
    const QDate start = first.addDays(-lead);
    // Rounds up to whole weeks: 3 leading days and 31 days give 40 / 7 = 5 rows.
    const int rows = (lead + first.daysInMonth() + 6) / 7;
    std::vector<QDate> out;
    for (int i = 0; i < rows * 7; ++i)
        out.push_back(start.addDays(i));
    return out;
}

std::vector<CalendarEvent> ownOn(const std::vector<CalendarEvent>& events, QDate day, const CalendarSystem& cal)
{
    std::vector<CalendarEvent> out;
    for (const CalendarEvent& e : events)
        if (CalendarRules::occursOn(e, day, cal))
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
        // No time counts as -1, which puts all-day events ahead of one at midnight, minute 0.
        return a.minutes.value_or(-1) < b.minutes.value_or(-1);
    });
    return out;
}

std::vector<SystemEvent> externalOn(const std::vector<SystemEvent>& events, QDate day, const CalendarSystem& cal)
{
    const Date start = cal.startOfDay(day);
    // Asked of the calendar, not reckoned as 24 hours on, since a day with a clock change is
    // shorter or longer.
    const Date next = cal.startOfDay(day.addDays(1));
    std::vector<SystemEvent> out;
    for (const SystemEvent& e : events)
        if (e.allDay ? (e.start < next && e.end > start) : (e.start >= start && e.start < next))
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    return out;
}

QStringList weekdaySymbols(const CalendarSystem& cal)
{
    const QLocale locale;
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out << weekdayName((static_cast<int>(cal.firstDay) - 1 + i) % 7 + 1, QLocale::NarrowFormat, locale);
    return out;
}

} // namespace vesk::CalendarGrid
