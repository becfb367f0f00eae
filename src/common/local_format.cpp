#include "common/local_format.h"

#include <QRegularExpression>

namespace vesk {

namespace {

// The locale whose names and formats stand: the C locale has neither names nor a short time.
QLocale named(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

bool isC(const QLocale& locale)
{
    return locale.language() == QLocale::C;
}

// The long date format without its weekday: "dddd, d. MMMM yyyy" → "d. MMMM yyyy",
// "yyyy年M月d日dddd" → "yyyy年M月d日", "yyyy. MMMM d., dddd" → "yyyy. MMMM d.".
QString withoutWeekday(QString format)
{
    static const QRegularExpression leading(QStringLiteral("^dddd[,\\s]*"));
    static const QRegularExpression trailing(QStringLiteral("[,\\s]*dddd$"));
    static const QRegularExpression anywhere(QStringLiteral("\\s*dddd,?"));
    if (format.contains(leading))
        return format.remove(leading);
    if (format.contains(trailing))
        return format.remove(trailing);
    return format.remove(anywhere).trimmed();
}

// A format without its year, with the words and marks that belong to the year:
// "d 'de' MMMM 'de' yyyy" → "d 'de' MMMM", "yyyy年M月d日" → "M月d日",
// "d MMMM yyyy 'г'." → "d MMMM", "MMMM d, yyyy" → "MMMM d".
QString withoutYear(QString format)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\\s*'[^']*'\\s*y+$")),
        QRegularExpression(QStringLiteral("^y+(\\s*'[^']*'\\s*|[^\\sA-Za-z']\\s*|\\s+)")),
        QRegularExpression(QStringLiteral("[,\\s]*y+(\\s*'[^']*'\\.?)?$")),
        QRegularExpression(QStringLiteral("[,\\s]*y+")),
    };
    for (const QRegularExpression& pattern : patterns) {
        if (format.contains(pattern))
            return format.remove(pattern).trimmed();
    }
    return format;
}

// The month's full name shortened; a standalone "M" or "MM" stays.
QString abbreviatedMonth(QString format)
{
    return format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
}

} // namespace

QString abbreviatedDateFormat(const QLocale& locale)
{
    if (isC(locale))
        return QStringLiteral("MMM d, yyyy");
    return abbreviatedMonth(withoutWeekday(locale.dateFormat(QLocale::LongFormat)));
}

QString dayAndMonthFormat(const QLocale& locale)
{
    if (isC(locale))
        return QStringLiteral("d MMM");
    return abbreviatedMonth(withoutYear(withoutWeekday(locale.dateFormat(QLocale::LongFormat))));
}

QString weekdayDayAndMonthFormat(const QLocale& locale)
{
    if (isC(locale))
        return QStringLiteral("dddd d MMMM");
    return withoutYear(locale.dateFormat(QLocale::LongFormat));
}

QString abbreviatedDate(const QDate& date, const QLocale& locale)
{
    return named(locale).toString(date, abbreviatedDateFormat(locale));
}

QString dayAndMonth(const QDate& date, const QLocale& locale)
{
    return named(locale).toString(date, dayAndMonthFormat(locale));
}

QString weekdayDayAndMonth(const QDate& date, const QLocale& locale)
{
    return named(locale).toString(date, weekdayDayAndMonthFormat(locale));
}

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
