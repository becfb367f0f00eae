#pragma once
// Dates and times as the views show them, in the user's locale, with two rules every locale
// keeps: a short time shows hours and minutes (no seconds), and a weekday shows its name. The
// C locale (common on servers and in containers) would give "09:00:00" and "1".."7"; there the
// English forms stand in.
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

} // namespace vesk
