#pragma once
// Wall-clock arithmetic in a time zone: the instant a local day and time of day stand for,
// with the rule the calendar uses everywhere: a time that falls into a skipped daylight-saving
// hour means the next existing time (the end of the gap), and a time that occurs twice means
// its first occurrence.
#include <QDate>
#include <QTimeZone>

#include <optional>

namespace vesk::LocalTime {

// Seconds since 1970-01-01 UTC of `hour`:`minute`:00 on `day` in `zone`; nothing for an
// invalid day or an hour outside 0..23 or a minute outside 0..59.
std::optional<qint64> instant(const QTimeZone& zone, QDate day, int hour, int minute);

// The start of `day` in `zone` (the first existing instant of that day).
qint64 startOfDay(const QTimeZone& zone, QDate day);

// The calendar day of an instant in `zone`.
QDate dayOf(const QTimeZone& zone, qint64 unixSeconds);

} // namespace vesk::LocalTime
