#pragma once
// Dates and times as the views show them, in the user's locale, with two rules every locale
// keeps: a short time shows hours and minutes (no seconds), and a weekday shows its name. The
// C locale (common on servers and in containers) would give "09:00:00" and "1".."7"; there the
// English forms stand in.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace vesk {

// `time` in `locale`'s short time format, seconds left out.
QString shortTime(const QTime& time, const QLocale& locale = QLocale());
// The format `shortTime` uses.
QString shortTimeFormat(const QLocale& locale = QLocale());
// The name of weekday `day` (1 = Monday .. 7 = Sunday) in `format`.
QString weekdayName(int day, QLocale::FormatType format, const QLocale& locale = QLocale());

// Dates in the forms the views use, each in the locale's own order and punctuation, taken from
// its long date format ("Dec 16, 2026" / "16. Dez. 2026"; "Dec 16" / "16. Dez.";
// "Wednesday, December 16" / "Mittwoch, 16. Dezember"). The C locale keeps fixed English forms:
// "Dec 16, 2026", "16 Dec", "Wednesday 16 December".
QString abbreviatedDate(const QDate& date, const QLocale& locale = QLocale());
QString dayAndMonth(const QDate& date, const QLocale& locale = QLocale());
QString weekdayDayAndMonth(const QDate& date, const QLocale& locale = QLocale());
// The formats behind the three above.
QString abbreviatedDateFormat(const QLocale& locale = QLocale());
QString dayAndMonthFormat(const QLocale& locale = QLocale());
QString weekdayDayAndMonthFormat(const QLocale& locale = QLocale());

} // namespace vesk
