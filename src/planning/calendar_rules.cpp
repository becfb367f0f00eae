/*
 * Decides on which days a calendar event occurs and when its order should fire. CalendarSystem
 * turns instants into days and back in its zone, remembering the answers; due and missed walk
 * candidate days, filter them with occursOn, and test the resulting instant against the clock and
 * the event's firedAt. Nothing here writes firedAt, so until the caller records a firing, due can
 * return the same instant again.
 */
#include "planning/calendar_rules.h"

#include "platform/calendar/local_time.h"
#include "records/calendar_event.h"

#include <QLocale>

#include <cmath>

namespace vesk {

CalendarSystem CalendarSystem::current()
{
    CalendarSystem cal;
    const QLocale locale;
    cal.zone = QTimeZone::systemTimeZone();
    cal.firstDay = locale.firstDayOfWeek();
    const QList<Qt::DayOfWeek> days = locale.weekdays();
    if (!days.isEmpty())
        cal.workdays = days;
    return cal;
}

namespace {

template <class Map, class Make>
auto remembered(Map& map, qint64 key, Make make)
{
    if (const auto it = map.constFind(key); it != map.constEnd())
        return it.value();
    if (map.size() > 4096)
        map.clear();
    const auto value = make();
    map.insert(key, value);
    return value;
}

} // namespace

QDate CalendarSystem::dayOf(Date date) const
{
    // Floor, since a plain cast would move -0.5 to second 0 instead of -1.
    const qint64 s = static_cast<qint64>(std::floor(date.unixSeconds()));
    return remembered(m_days, s, [&] { return LocalTime::dayOf(zone, s); });
}

Date CalendarSystem::startOfDay(QDate day) const
{
    return remembered(m_starts, day.toJulianDay(),
                      [&] { return Date::fromUnix(static_cast<double>(LocalTime::startOfDay(zone, day))); });
}

std::optional<Date> CalendarSystem::at(QDate day, std::int64_t minutes) const
{
    const auto hour = minutes / 60;
    const auto minute = minutes % 60;
    // Minus 30 minutes divides to hour 0, so the minute needs its own sign check.
    if (hour < 0 || hour > 23 || minute < 0 || !day.isValid())
        return std::nullopt;
    // With minutes held to 0..1439, the key is unique for each day and minute; a failed lookup is
    // remembered too.
    return remembered(m_times, day.toJulianDay() * 1440 + minutes, [&]() -> std::optional<Date> {
        if (auto s = LocalTime::instant(zone, day, static_cast<int>(hour), static_cast<int>(minute)))
            return Date::fromUnix(static_cast<double>(*s));
        return std::nullopt;
    });
}

namespace CalendarRules {

namespace {

std::optional<Date> fireInstant(const CalendarEvent& event, QDate day, const CalendarSystem& cal)
{
    return cal.at(day, event.minutes.value_or(allDayMinutes));
}

bool laterThanFired(const CalendarEvent& event, Date f)
{
    // Strictly later, so an instant already recorded as fired isn't returned twice.
    return !event.firedAt || f > *event.firedAt;
}

} // namespace

bool hasLiveOrder(const CalendarEvent& event)
{
    if (!event.order || event.pendingApproval == true)
        return false;
    for (QChar c : *event.order)
        if (!c.isSpace())
            return true;
    return false;
}

bool occursOn(const CalendarEvent& event, QDate day, const CalendarSystem& cal)
{
    const QDate first = cal.dayOf(event.day);
    if (!day.isValid() || day < first)
        return false;
    if (!event.repeats)
        return day == first;
    switch (*event.repeats) {
    case CalendarEvent::Repeat::daily:
        return true;
    case CalendarEvent::Repeat::weekdays:
        // The first day gets no exception: a series begun on a weekend day first occurs on the
        // next workday.
        return !cal.isWeekend(day);
    case CalendarEvent::Repeat::weekly:
        return day.dayOfWeek() == first.dayOfWeek();
    }
    return false;
}

std::optional<Date> due(const CalendarEvent& event, Date now, const CalendarSystem& cal)
{
    if (!hasLiveOrder(event))
        return std::nullopt;
    const QDate today = cal.dayOf(now);
    // Yesterday counts for orders late in the evening: one set for 23:55 is still due at 00:03,
    // 480 seconds on.
    for (int offset : {0, -1}) {
        const QDate day = today.addDays(offset);
        if (!occursOn(event, day, cal))
            continue;
        const auto f = fireInstant(event, day, cal);
        if (!f || *f > now || now.seconds - f->seconds >= 600 || !laterThanFired(event, *f))
            continue;
        return f;
    }
    return std::nullopt;
}

std::optional<Date> missed(const CalendarEvent& event, Date after, Date before, const CalendarSystem& cal)
{
    if (!hasLiveOrder(event) || !(after < before))
        return std::nullopt;
    const Date weekBack{before.seconds - 604800};
    // The week's cap limits the days walked, not the instants: on the lowest day, one slightly
    // over a week old still passes if it is later than `after`.
    const Date low = weekBack < after ? after : weekBack;
    const QDate lowest = cal.dayOf(low);
    // Newest day first, so several missed occurrences yield just the latest.
    for (QDate day = cal.dayOf(before); day.isValid() && day >= lowest; day = day.addDays(-1)) {
        if (!occursOn(event, day, cal))
            continue;
        const auto f = fireInstant(event, day, cal);
        if (f && *f > after && *f <= before && laterThanFired(event, *f))
            return f;
    }
    return std::nullopt;
}

} // namespace CalendarRules

} // namespace vesk
