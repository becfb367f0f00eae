// The firing rules of calendar orders: when an order is due, which firing was missed, what the
// repeat rules mean, and how wall-clock times behave across daylight-saving changes.
#include "planning/calendar_rules.h"
#include "records/calendar_event.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

CalendarSystem berlin()
{
    CalendarSystem cal;
    cal.zone = QTimeZone("Europe/Berlin");
    cal.firstDay = Qt::Monday;
    cal.workdays = {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday};
    return cal;
}

const CalendarSystem cal = berlin();

// A local wall-clock moment in Berlin.
Date at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s), cal.zone));
}

// 2026-12-16 is a Wednesday.
CalendarEvent event(std::optional<std::int64_t> minutes, std::optional<CalendarEvent::Repeat> repeats = std::nullopt,
                    QDate day = QDate(2026, 12, 16))
{
    CalendarEvent e;
    e.title = QStringLiteral("Standup");
    e.day = cal.startOfDay(day);
    e.minutes = minutes;
    e.order = QStringLiteral("run the tests");
    e.repeats = repeats;
    return e;
}

std::optional<Date> none() { return std::nullopt; }

TEST(CalendarRules, DueDuringTheTenMinutesAfterTheScheduledInstant)
{
    using R = CalendarEvent::Repeat;
    const CalendarEvent once = event(870);  // 14:30
    CalendarEvent allDay = event(std::nullopt);
    CalendarEvent blank = event(870);
    blank.order = QStringLiteral(" \t\n\u2028 ");
    CalendarEvent noOrder = event(870);
    noOrder.order.reset();
    CalendarEvent pending = event(870);
    pending.pendingApproval = true;
    CalendarEvent approved = event(870);
    approved.pendingApproval = false;
    CalendarEvent firedThere = event(870);
    firedThere.firedAt = at(2026, 12, 16, 14, 30);
    CalendarEvent firedJustBefore = event(870);
    firedJustBefore.firedAt = at(2026, 12, 16, 14, 29, 59);
    const CalendarEvent lateNight = event(23 * 60 + 55);
    const CalendarEvent daily = event(540, R::daily);
    const CalendarEvent weekly = event(540, R::weekly);
    const CalendarEvent weekdays = event(540, R::weekdays);
    const CalendarEvent future = event(540, R::daily, QDate(2026, 12, 20));

    const struct {
        const char* name;
        const CalendarEvent& e;
        Date now;
        std::optional<Date> due;
    } cases[] = {
        {"at the instant", once, at(2026, 12, 16, 14, 30), at(2026, 12, 16, 14, 30)},
        {"last second", once, at(2026, 12, 16, 14, 39, 59), at(2026, 12, 16, 14, 30)},
        {"ten minutes later", once, at(2026, 12, 16, 14, 40), none()},
        {"a second early", once, at(2026, 12, 16, 14, 29, 59), none()},
        {"once, another day", once, at(2026, 12, 17, 14, 31), none()},
        {"all day fires at nine", allDay, at(2026, 12, 16, 9, 0, 5), at(2026, 12, 16, 9)},
        {"blank order", blank, at(2026, 12, 16, 14, 31), none()},
        {"no order", noOrder, at(2026, 12, 16, 14, 31), none()},
        {"waiting for approval", pending, at(2026, 12, 16, 14, 31), none()},
        {"approval false", approved, at(2026, 12, 16, 14, 31), at(2026, 12, 16, 14, 30)},
        {"fired at the instant", firedThere, at(2026, 12, 16, 14, 31), none()},
        {"fired a second before", firedJustBefore, at(2026, 12, 16, 14, 31), at(2026, 12, 16, 14, 30)},
        {"23:55 found after midnight", lateNight, at(2026, 12, 17, 0, 3), at(2026, 12, 16, 23, 55)},
        {"23:55 gone at 00:06", lateNight, at(2026, 12, 17, 0, 6), none()},
        {"daily, first day", daily, at(2026, 12, 16, 9, 1), at(2026, 12, 16, 9)},
        {"daily, a later day", daily, at(2026, 12, 29, 9, 1), at(2026, 12, 29, 9)},
        {"daily, the day before it starts", daily, at(2026, 12, 15, 9, 1), none()},
        {"future daily", future, at(2026, 12, 19, 9, 1), none()},
        {"weekly on the next Wednesday", weekly, at(2026, 12, 23, 9, 1), at(2026, 12, 23, 9)},
        {"weekly on a Thursday", weekly, at(2026, 12, 24, 9, 1), none()},
        {"weekdays on Friday", weekdays, at(2026, 12, 18, 9, 1), at(2026, 12, 18, 9)},
        {"weekdays on Saturday", weekdays, at(2026, 12, 19, 9, 1), none()},
        {"weekdays on Sunday", weekdays, at(2026, 12, 20, 9, 1), none()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarRules::due(c.e, c.now, cal), c.due) << c.name;
}

TEST(CalendarRules, AWorkweekOfTheCalendarDecidesTheWeekend)
{
    CalendarSystem sundayToThursday = cal;
    sundayToThursday.workdays = {Qt::Sunday, Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday};
    const CalendarEvent e = event(540, CalendarEvent::Repeat::weekdays);
    EXPECT_FALSE(CalendarRules::due(e, at(2026, 12, 18, 9, 1), sundayToThursday));  // Friday
    EXPECT_TRUE(CalendarRules::due(e, at(2026, 12, 20, 9, 1), sundayToThursday));   // Sunday
}

TEST(CalendarRules, DaylightSavingGapsAndRepeatedHours)
{
    // 2026-03-29: 02:00 becomes 03:00 in Berlin. 02:30 does not exist: the next existing time
    // is 03:00 local, 01:00 UTC.
    const CalendarEvent spring = event(150, CalendarEvent::Repeat::daily, QDate(2026, 3, 1));
    const Date three = Date::fromDateTime(QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(CalendarRules::due(spring, Date{three.seconds + 60}, cal), three);
    EXPECT_EQ(cal.at(QDate(2026, 3, 28), 150), at(2026, 3, 28, 2, 30));

    // 2026-10-25: 03:00 goes back to 02:00. 02:30 happens twice: the first one counts, and
    // the second one is not due again.
    const CalendarEvent autumn = event(150, CalendarEvent::Repeat::daily, QDate(2026, 10, 1));
    const Date first = Date::fromDateTime(QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC));
    EXPECT_EQ(CalendarRules::due(autumn, Date{first.seconds + 30}, cal), first);
    CalendarEvent fired = autumn;
    fired.firedAt = first;
    EXPECT_EQ(CalendarRules::due(fired, Date{first.seconds + 3600 + 30}, cal), none());
}

TEST(CalendarRules, MissedGivesTheLatestUnfiredFiringOfTheLastWeek)
{
    const CalendarEvent daily = event(540, CalendarEvent::Repeat::daily, QDate(2026, 10, 1));
    // A thirty-day gap: only the latest 09:00 is reported.
    EXPECT_EQ(CalendarRules::missed(daily, at(2026, 11, 1, 8), at(2026, 12, 1, 11), cal), at(2026, 12, 1, 9));
    // Three days closed: the most recent 09:00 only.
    EXPECT_EQ(CalendarRules::missed(daily, at(2026, 11, 28, 8), at(2026, 12, 1, 8), cal), at(2026, 11, 30, 9));
    // Never `after` itself; `before` itself may be.
    EXPECT_EQ(CalendarRules::missed(daily, at(2026, 12, 1, 9), at(2026, 12, 1, 12), cal), none());
    EXPECT_EQ(CalendarRules::missed(daily, at(2026, 12, 1, 8), at(2026, 12, 1, 9), cal), at(2026, 12, 1, 9));
    // An empty or reversed interval.
    EXPECT_EQ(CalendarRules::missed(daily, at(2026, 12, 1, 8), at(2026, 12, 1, 8), cal), none());
    EXPECT_EQ(CalendarRules::missed(daily, at(2026, 12, 2, 8), at(2026, 12, 1, 8), cal), none());
    // Firings at or before `firedAt` are settled.
    CalendarEvent settled = daily;
    settled.firedAt = at(2026, 12, 1, 9);
    EXPECT_EQ(CalendarRules::missed(settled, at(2026, 11, 28, 8), at(2026, 12, 1, 12), cal), none());

    // The oldest of the eight days counts as a whole day: a firing on it a little more than
    // seven days before `before` is still found when it is later than `after`.
    const CalendarEvent weekAgo = event(540, std::nullopt, QDate(2026, 12, 2));
    EXPECT_EQ(CalendarRules::missed(weekAgo, at(2026, 11, 20), at(2026, 12, 9, 10), cal), at(2026, 12, 2, 9));
    // Nothing on an older day.
    const CalendarEvent older = event(540, std::nullopt, QDate(2026, 12, 1));
    EXPECT_EQ(CalendarRules::missed(older, at(2026, 11, 20), at(2026, 12, 9, 10), cal), none());

    CalendarEvent pending = daily;
    pending.pendingApproval = true;
    EXPECT_EQ(CalendarRules::missed(pending, at(2026, 11, 28, 8), at(2026, 12, 1, 12), cal), none());
}

} // namespace
} // namespace vesk
