/*
 * Checks the time, weekday and date helpers against fixed strings for a table of locales. Each
 * call is given its locale explicitly, so the expected text does not hang on the locale of the
 * machine running the tests. One test covers short times and weekday names, the other three forms
 * of a single date.
 */
#include "common/local_format.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(LocalFormat, ShortTimesShowHoursAndMinutesAndWeekdaysTheirNamesInEveryLocale)
{
    struct Case {
        QLocale locale;
        QString nine;     // 09:05:07 as a short time
        QString monday;   // weekday 1, long form
    };
    const Case cases[] = {
        {QLocale(QLocale::C), QStringLiteral("9:05\u202fAM"), QStringLiteral("Monday")},
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("9:05\u202fAM"), QStringLiteral("Monday")},
        {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("09:05"), QStringLiteral("Montag")},
        {QLocale(QLocale::French, QLocale::France), QStringLiteral("09:05"), QStringLiteral("lundi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The seconds are 7 so that they would show up as "07", which no expected hour or minute
        // contains; the check for "07" below relies on this.
        const QString time = shortTime(QTime(9, 5, 7), c.locale);
        // Some Qt versions write a plain space before AM.
        EXPECT_EQ(QString(time).replace(QLatin1Char(' '), QChar(0x202f)), c.nine);
        EXPECT_FALSE(time.contains(QLatin1String("07")));
        EXPECT_EQ(weekdayName(1, QLocale::LongFormat, c.locale), c.monday);
        for (int day = 1; day <= 7; ++day) {
            const QString narrow = weekdayName(day, QLocale::NarrowFormat, c.locale);
            // Must stop the test on an empty name, because at(0) below needs at least one
            // character.
            ASSERT_FALSE(narrow.isEmpty());
            // A digit in front would mean a number stood in for the day's name.
            EXPECT_FALSE(narrow.at(0).isDigit()) << narrow.toStdString();
        }
    }
}

TEST(LocalFormat, DatesTakeTheLocalesOwnOrderAndPunctuationAndTheCLocaleKeepsItsForms)
{
    struct Case {
        const char* locale;
        const char* abbreviated; // a snapshot's date
        const char* dayMonth;    // a card's due day
        const char* weekday;     // a day list's title
    };
    const Case cases[] = {
        {"C", "Dec 16, 2026", "16 Dec", "Wednesday 16 December"},
        {"en_US", "Dec 16, 2026", "Dec 16", "Wednesday, December 16"},
        {"de_DE", "16. Dez. 2026", "16. Dez.", "Mittwoch, 16. Dezember"},
        {"fr_FR", "16 d\u00e9c. 2026", "16 d\u00e9c.", "mercredi 16 d\u00e9cembre"},
        {"en_GB", "16 Dec 2026", "16 Dec", "Wednesday, 16 December"},
        {"ja_JP", "2026\u5e7412\u670816\u65e5", "12\u670816\u65e5", "12\u670816\u65e5\u6c34\u66dc\u65e5"},
        {"es_ES", "16 de dic de 2026", "16 de dic", "mi\u00e9rcoles, 16 de diciembre"},
        {"ru_RU", "16 \u0434\u0435\u043a. 2026 \u0433.", "16 \u0434\u0435\u043a.",
         "\u0441\u0440\u0435\u0434\u0430, 16 \u0434\u0435\u043a\u0430\u0431\u0440\u044f"},
        {"hu_HU", "2026. dec. 16.", "dec. 16.", "december 16., szerda"},
    };
    // This day is a Wednesday, as the weekday column requires; changing it means rewriting every
    // row.
    const QDate day(2026, 12, 16);
    for (const Case& c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        SCOPED_TRACE(c.locale);
        // toStdString gives UTF-8, so the escaped letters in the table are compared as UTF-8
        // bytes.
        EXPECT_EQ(abbreviatedDate(day, locale).toStdString(), c.abbreviated);
        EXPECT_EQ(dayAndMonth(day, locale).toStdString(), c.dayMonth);
        EXPECT_EQ(weekdayDayAndMonth(day, locale).toStdString(), c.weekday);
    }
}

} // namespace
} // namespace vesk
