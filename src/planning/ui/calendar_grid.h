#pragma once
// The rules of the calendar card's month grid: which days it shows and which events fall on
// each of them. No widgets: the grid and the day list both read them.
#include "planning/calendar_rules.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"

#include <QDate>
#include <QStringList>

#include <vector>

namespace vesk::CalendarGrid {

// The first instant's day of the month holding `day`.
QDate monthOf(QDate day);
// The grid days of `month`: whole weeks from the calendar's first weekday, 4 to 6 of them.
std::vector<QDate> days(QDate month, const CalendarSystem& cal);
// The own events of `day`: all-day first in stored order, then by time of day (stable).
std::vector<CalendarEvent> ownOn(const std::vector<CalendarEvent>& events, QDate day, const CalendarSystem& cal);
// The system events of `day`: all-day ones on every day they cover, timed ones on the day they
// start; by start (stable).
std::vector<SystemEvent> externalOn(const std::vector<SystemEvent>& events, QDate day, const CalendarSystem& cal);
// "Mon".."Sun" from the calendar's first weekday: the weekday row.
QStringList weekdaySymbols(const CalendarSystem& cal);

} // namespace vesk::CalendarGrid
