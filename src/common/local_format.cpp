#include "common/local_format.h"

#include <QRegularExpression>

namespace vesk {

namespace {

// The locale whose names and formats stand: the C locale has neither names nor a short time.
QLocale named(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

QString shortTimeFormat(const QLocale& locale)
{
    QString format = named(locale).timeFormat(QLocale::ShortFormat);
    // Seconds go with the separator before them ("HH:mm:ss" → "HH:mm", "H.mm.ss" → "H.mm").
    static const QRegularExpression seconds(QStringLiteral("[^A-Za-z']?s{1,2}"));
    format.remove(seconds);
    return format.trimmed();
}

QString shortTime(const QTime& time, const QLocale& locale)
{
    return named(locale).toString(time, shortTimeFormat(locale));
}

QString weekdayName(int day, QLocale::FormatType format, const QLocale& locale)
{
    return named(locale).dayName(day, format);
}

} // namespace vesk
