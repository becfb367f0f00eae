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
        const QString time = shortTime(QTime(9, 5, 7), c.locale);
        // Some Qt versions write a plain space before AM.
        EXPECT_EQ(QString(time).replace(QLatin1Char(' '), QChar(0x202f)), c.nine);
        EXPECT_FALSE(time.contains(QLatin1String("07")));
        EXPECT_EQ(weekdayName(1, QLocale::LongFormat, c.locale), c.monday);
        for (int day = 1; day <= 7; ++day) {
            const QString narrow = weekdayName(day, QLocale::NarrowFormat, c.locale);
            ASSERT_FALSE(narrow.isEmpty());
            EXPECT_FALSE(narrow.at(0).isDigit()) << narrow.toStdString();
        }
    }
}

} // namespace
} // namespace vesk
