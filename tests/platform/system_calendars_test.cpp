// The system calendars over a generated vdir: consent, enumeration and order, reading events
// (time zones, all-day spans, series with exceptions, invitations), adding, editing and
// removing them, and a round trip with khal, which reads what Vesk wrote and writes what Vesk
// reads.
#include "platform/calendar/system_calendars.h"

#include "common/settings.h"
#include "platform/calendar/ical_codec.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace vesk {
namespace {

// Creates the parent folders too, so a test can name a calendar folder and its file in one call.
// The ASSERT needs a void function and leaves only this helper when it fails; the calling test
// goes on. The file is closed when f goes out of scope, so the bytes are on disk once the call
// returns.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that can't be opened reads as empty. A check that something is absent would then pass by
// itself, so pair it with a check that something is present.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The closing line is appended directly, so body must end with its own CRLF.
QByteArray ics(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Someone else//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// A moment in the machine's own time zone, with months counted from 1. All-day events and day
// windows are compared through this; events written with a Z suffix are compared in UTC instead.
Date local(int y, int m, int d, int h = 0, int min = 0)
{
    return Date::fromDateTime(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::systemTimeZone()));
}

// Keeps the order of the events, so comparing with a list checks order and count as well as the
// names.
QStringList titles(const std::vector<SystemEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.title;
    return out;
}

// The calendars and the settings are process-wide singletons, so SetUp has to put back whatever an
// earlier test left in them. The folder belongs to the fixture object, which googletest creates
// anew for each test.
class SystemCalendarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(dir.file("Calendars"));
        QDir().mkpath(root);
        sc().setRoot(root);
        // Drops the stored answer; otherwise consent given in one test would carry over, and the
        // first test needs to start at notDetermined.
        Settings::shared().setValue(QStringLiteral("calendarAccess"), QString());
        // The user's own address, which the invitation checks compare with the attendees.
        Settings::shared().setValue(QStringLiteral("calendarAddresses"), QStringLiteral("me@example.org"));
    }

    static SystemCalendars& sc() { return SystemCalendars::shared(); }
    // Sets the status directly, without going through requestAccess and an asker.
    void grant() { sc().setStatus(SystemCalendars::Status::granted); }

    test::TempDir dir;
    QString root;
};

TEST_F(SystemCalendarsTest, NothingWithoutConsentWhichIsAskedOnce)
{
    // The file exists before consent is given, so the empty results below come from the missing
    // consent and not from missing data. The last check of the test reads this same event.
    write(root + "/work/a.ics", ics("BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20261214T090000Z\r\nSUMMARY:A\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(sc().status(), SystemCalendars::Status::notDetermined);
    EXPECT_TRUE(sc().calendars().empty());
    EXPECT_TRUE(sc().events({"work"}, local(2026, 12, 1), local(2027, 1, 1)).empty());
    EXPECT_FALSE(sc().add("X", QDate(2026, 12, 14), std::nullopt, {}, "work"));
    // Still only a.ics: the refused add left no file behind.
    EXPECT_EQ(QDir(root + "/work").entryList(QDir::Files).size(), 1);

    // Without a way to ask, a request changes nothing.
    int version = sc().version();
    sc().requestAccess({});
    EXPECT_EQ(sc().status(), SystemCalendars::Status::notDetermined);
    EXPECT_EQ(sc().version(), version);

    int asked = 0;
    // Answers before it returns, so the status can be checked right after requestAccess without an
    // event loop.
    const SystemCalendars::Asker asker = [&](std::function<void(bool)> granted) {
        ++asked;
        granted(false);
    };
    sc().requestAccess(asker);
    EXPECT_EQ(sc().status(), SystemCalendars::Status::denied);
    EXPECT_GT(sc().version(), version);
    // Taken again so that the next comparison measures the second request alone.
    version = sc().version();
    sc().requestAccess(asker);
    EXPECT_EQ(asked, 1) << "the answer is kept";
    EXPECT_GT(sc().version(), version) << "every completed request raises the version";
    EXPECT_TRUE(sc().calendars().empty());

    grant();
    EXPECT_EQ(titles(sc().events({"work"}, local(2026, 12, 1), local(2027, 1, 1))), QStringList{"A"});
}

TEST_F(SystemCalendarsTest, CalendarsAreFoldersSortedBySourceThenTitle)
{
    // Created out of order, so the expected order must come from sorting. A folder two levels down
    // takes its source from its parent; one directly under the root, such as "Local One", is
    // listed under the source "Local".
    for (const char* path : {"/iCloud/Work", "/iCloud/Home", "/Exchange/Team", "/apple/B", "/Zeta/A", "/Local One"})
        QDir().mkpath(root + path);
    // Both values end in a newline, which must not reach the result: the color is expected as
    // exactly "#3366cc".
    write(root + "/iCloud/Home/displayname", "Home\n");
    write(root + "/iCloud/Home/color", "#3366cc\n");
    // The file is empty: its presence alone makes the calendar read-only.
    write(root + "/Zeta/A/read-only", "");
    grant();
    QStringList got;
    for (const SystemCalendar& c : sc().calendars())
        got << c.fullName() + (c.writable ? "" : " (read-only)");
    // Uppercase sorts before lowercase, which is why "Zeta" comes ahead of "apple" and "iCloud".
    EXPECT_EQ(got, QStringList({"Exchange \u00B7 Team", "Local \u00B7 Local One", "Zeta \u00B7 A (read-only)", "apple \u00B7 B",
                                "iCloud \u00B7 Home", "iCloud \u00B7 Work"}));
    EXPECT_EQ(sc().calendar("iCloud/Home")->color, "#3366cc");
    // Identifiers are looked up, never used as paths.
    for (const char* id : {"../Calendars/iCloud/Home", "iCloud/../iCloud/Home", "/iCloud/Home", "iCloud", ""})
        EXPECT_FALSE(sc().calendar(id)) << id;
}

TEST_F(SystemCalendarsTest, ReadsZonesSpansSeriesAndInvitations)
{
    // The zone is defined in the file itself. In December its standard offset of +0100 applies, so
    // 10:00 in Berlin is 09:00 UTC, and ending at 11:30 makes the event 90 minutes, or 5400
    // seconds, long.
    write(root + "/work/zoned.ics", ics("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                                        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                                        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                                        "BEGIN:VEVENT\r\nUID:z\r\nDTSTART;TZID=Europe/Berlin:20261214T100000\r\n"
                                        "DTEND;TZID=Europe/Berlin:20261214T113000\r\nSUMMARY:Zoned\r\nEND:VEVENT\r\n"));
    // DTEND of an all-day event is exclusive: the trip covers the 15th, 16th and 17th.
    write(root + "/work/trip.ics", ics("BEGIN:VEVENT\r\nUID:t\r\nDTSTART;VALUE=DATE:20261215\r\nDTEND;VALUE=DATE:20261218\r\n"
                                       "SUMMARY:Trip\r\nEND:VEVENT\r\n"));
    // The second VEVENT shares the UID, and its RECURRENCE-ID names the original start, 08:00 on
    // the 22nd. It therefore replaces that occurrence with one at 12:00 instead of adding another.
    write(root + "/work/weekly.ics", ics("BEGIN:VEVENT\r\nUID:w\r\nDTSTART:20261201T080000Z\r\nDURATION:PT30M\r\n"
                                         "RRULE:FREQ=WEEKLY\r\nEXDATE:20261208T080000Z\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n"
                                         "BEGIN:VEVENT\r\nUID:w\r\nRECURRENCE-ID:20261222T080000Z\r\nDTSTART:20261222T120000Z\r\n"
                                         "DURATION:PT30M\r\nSUMMARY:Weekly moved\r\nEND:VEVENT\r\n"));
    // Three invitations that differ in who is listed and how they replied: the user declined, the
    // user accepted, and only someone else accepted.
    write(root + "/work/invite.ics", ics("BEGIN:VEVENT\r\nUID:i\r\nDTSTART:20261216T150000Z\r\nSUMMARY:Declined\r\n"
                                         "ORGANIZER:mailto:boss@example.org\r\n"
                                         "ATTENDEE;PARTSTAT=DECLINED:mailto:Me@Example.org\r\nEND:VEVENT\r\n"
                                         "BEGIN:VEVENT\r\nUID:j\r\nDTSTART:20261216T160000Z\r\nSUMMARY:Accepted\r\n"
                                         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org\r\nEND:VEVENT\r\n"
                                         "BEGIN:VEVENT\r\nUID:k\r\nDTSTART:20261216T170000Z\r\nSUMMARY:Others only\r\n"
                                         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:you@example.org\r\nEND:VEVENT\r\n"));
    // A file that can't be parsed must not keep the others in the folder from being read.
    write(root + "/work/broken.ics", "this is not a calendar");
    grant();

    // The unknown identifier "missing" is passed over and doesn't spoil the result for "work".
    const auto all = sc().events({"work", "missing"}, local(2026, 12, 1), local(2027, 1, 1));
    // Returns a default event when no title matches, so the end iterator is never dereferenced.
    const auto find = [&](const QString& title) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const SystemEvent& e) { return e.title == title; });
        return it == all.end() ? SystemEvent{} : *it;
    };
    const SystemEvent zoned = find("Zoned");
    EXPECT_EQ(zoned.start, Date::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC)));
    EXPECT_EQ(zoned.end.seconds - zoned.start.seconds, 5400);
    const SystemEvent trip = find("Trip");
    EXPECT_TRUE(trip.allDay);
    // All-day dates carry no zone and are expected at local midnight, hence local() and not UTC.
    EXPECT_EQ(trip.start, local(2026, 12, 15));
    EXPECT_EQ(trip.end, local(2026, 12, 18));
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const SystemEvent& e) { return e.title == "Weekly"; }), 3)
        << "Dec 1, 15, 29: the 8th is excluded and the 22nd replaced";
    EXPECT_EQ(find("Weekly moved").start, Date::fromDateTime(QDateTime(QDate(2026, 12, 22), QTime(12, 0), Qt::UTC)));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; }));

    EXPECT_FALSE(sc().trusted(find("Declined")));
    EXPECT_TRUE(sc().trusted(find("Accepted")));
    EXPECT_FALSE(sc().trusted(find("Others only")));
    // An event without attendees isn't an invitation, so no reply is needed for it to count as
    // trusted.
    EXPECT_TRUE(sc().trusted(trip));

    // A range holds what overlaps it; no known calendar reads nothing.
    EXPECT_EQ(titles(sc().events({"work"}, local(2026, 12, 17), local(2026, 12, 18))), QStringList{"Trip"});
    EXPECT_TRUE(sc().events({}, local(2026, 12, 1), local(2027, 1, 1)).empty());
    EXPECT_TRUE(sc().events({"nope"}, local(2026, 12, 1), local(2027, 1, 1)).empty());
}

// Calendar files are written by others: whatever their rules, a read keeps a bounded number
// of occurrences, follows a series from the window on, and shows a rule that libical would
// walk for centuries (no day can match, or steps finer than a day with parts of the date)
// by its first occurrence.
TEST_F(SystemCalendarsTest, SeriesFromOthersAreReadWithinBounds)
{
    grant();
    // The window is a UTC day because the series start in UTC; the expected counts then don't
    // depend on the machine's zone.
    const Date from = Date::fromDateTime(QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC));
    const Date to = Date::fromDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0), Qt::UTC));
    // One second-by-second series has 86400 occurrences in the window, so a hundred of them run
    // into the occurrence budget. The next three rules give one event per series, 3 in all. Every
    // quarter hour gives 24 * 4 = 96, and the daily series from 1990 gives just the one at 08:00.
    const struct {
        const char* name;
        QByteArray start;
        QByteArray rule;
        // How many VEVENTs with this rule go into the one file; their UIDs differ, so they are
        // separate series.
        int series;
        // The total over all the series in the file, not per series.
        std::size_t expected;
    } cases[] = {
        {"every second", "20261201T000000Z", "FREQ=SECONDLY", 100, static_cast<std::size_t>(IcalCodec::Budget().occurrences)},
        {"the 31st of short months", "20261201T090000Z", "FREQ=MONTHLY;BYMONTHDAY=31;BYMONTH=4,6,9,11", 3, 3},
        {"the 30th of February, daily", "20261201T090000Z", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", 3, 3},
        {"every second of December", "20261201T090000Z", "FREQ=SECONDLY;BYMONTH=12", 3, 3},
        {"every quarter hour since 2020", "20200101T000000Z", "FREQ=MINUTELY;INTERVAL=15", 1, 96},
        {"daily since 1990", "19900101T080000Z", "FREQ=DAILY", 1, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("c%1").arg(n++);
        QByteArray body;
        // Each occurrence lasts one second, so the one at 23:45 on the day before ends well ahead
        // of the window and the 96 stays exact.
        for (int i = 0; i < c.series; ++i)
            body += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nDTSTART:" + c.start + "\r\nDURATION:PT1S\r\nRRULE:"
                    + c.rule + "\r\nSUMMARY:S\r\nEND:VEVENT\r\n";
        write(root + "/" + name + "/s.ics", ics(body));
    }
    // The limit is expected to be reached exactly, so these files have to offer more than one read
    // may return: 8 files with 100 second-by-second series each.
    QByteArray busy;
    for (int i = 0; i < 100; ++i)
        busy += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "\r\nDTSTART:20261201T000000Z\r\nRRULE:FREQ=SECONDLY\r\n"
                "SUMMARY:S\r\nEND:VEVENT\r\n";
    for (int f = 0; f < 8; ++f)
        write(root + "/busy/" + QString::number(f) + ".ics", ics(busy));
    sc().setRoot(root);

    // Counts from zero again so that each case meets the folder written for it, c0 to c5.
    n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(sc().events({QStringLiteral("c%1").arg(n++)}, from, to).size(), c.expected) << c.name;

    // Many such files: one read returns at most so many events.
    EXPECT_EQ(sc().events({"busy"}, from, to).size(), SystemCalendars::maxEventsPerRead);
}

TEST_F(SystemCalendarsTest, AddsEditsAndRemovesOnlyWhatItIsAskedTo)
{
    QDir().mkpath(root + "/work");
    QDir().mkpath(root + "/subscribed");
    write(root + "/subscribed/read-only", "");
    // Kept as bytes to compare with the file later. The X- property stands for data that another
    // program stored and that an edit has to carry along.
    const QByteArray theirs = ics("BEGIN:VEVENT\r\nUID:theirs\r\nDTSTART;VALUE=DATE:20261214\r\nDTEND;VALUE=DATE:20261217\r\n"
                                  "SUMMARY:Holiday\r\nX-SOMEONE-ELSE:keep me\r\nEND:VEVENT\r\n");
    write(root + "/work/theirs.ics", theirs);
    grant();

    // No minutes means an all-day event.
    const auto allDay = sc().add("Review", QDate(2026, 12, 14), std::nullopt, {}, "work");
    ASSERT_TRUE(allDay);
    EXPECT_TRUE(allDay->allDay);
    EXPECT_EQ(allDay->start, local(2026, 12, 14));
    // 570 minutes after midnight is 09:30; with no end given, the event lasts one hour.
    const auto timed = sc().add("Call", QDate(2026, 12, 14), 570, "agenda", "work");
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->start, local(2026, 12, 14, 9, 30));
    EXPECT_EQ(timed->end, local(2026, 12, 14, 10, 30));
    EXPECT_EQ(read(root + "/work/theirs.ics"), theirs) << "adding leaves other files alone";
    // Finding the UID also proves that the file was read, which gives the missing DESCRIPTION
    // below its meaning.
    EXPECT_TRUE(read(root + "/work/" + allDay->file).contains(QByteArray("UID:" + allDay->uid.toUtf8())));
    EXPECT_FALSE(read(root + "/work/" + allDay->file).contains("DESCRIPTION")) << "empty notes are no notes";

    QString error;
    EXPECT_FALSE(sc().add("X", QDate(2026, 12, 14), std::nullopt, {}, "subscribed", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(root + "/subscribed").entryList({"*.ics"}, QDir::Files).isEmpty());
    EXPECT_FALSE(sc().add("X", QDate(2026, 12, 14), std::nullopt, {}, "../work"));

    // Editing the title keeps the span and every other property of someone else's file.
    auto events = sc().events({"work"}, local(2026, 12, 14), local(2026, 12, 15));
    auto holiday = std::find_if(events.begin(), events.end(), [](const SystemEvent& e) { return e.title == "Holiday"; });
    ASSERT_NE(holiday, events.end());
    // A copy of the event as read, so the title is the only field that differs when it is saved.
    SystemEvent renamed = *holiday;
    renamed.title = "Long holiday";
    const int version = sc().version();
    ASSERT_TRUE(sc().save(renamed, false));
    EXPECT_GT(sc().version(), version);
    // Read from disk and not through events(), because the raw properties are what must survive.
    const QByteArray after = read(root + "/work/theirs.ics");
    EXPECT_TRUE(after.contains("X-SOMEONE-ELSE:keep me"));
    EXPECT_TRUE(after.contains("DTSTART;VALUE=DATE:20261214"));
    EXPECT_TRUE(after.contains("DTEND;VALUE=DATE:20261217"));
    EXPECT_TRUE(after.contains("SUMMARY:Long holiday"));

    // Removing a single event removes its file; a forged file name removes nothing.
    SystemEvent forged = *timed;
    forged.file = "../theirs.ics";
    EXPECT_FALSE(sc().remove(forged));
    // This succeeds only if the forged attempt left the real file in place.
    ASSERT_TRUE(sc().remove(*timed));
    EXPECT_FALSE(QFile::exists(root + "/work/" + timed->file));
    EXPECT_TRUE(QFile::exists(root + "/work/theirs.ics"));
}

TEST_F(SystemCalendarsTest, RemovingAnOccurrenceExcludesOnlyThatDay)
{
    // COUNT=3 yields the 14th, 15th and 16th at 08:00 UTC.
    write(root + "/work/daily.ics", ics("BEGIN:VEVENT\r\nUID:d\r\nDTSTART:20261214T080000Z\r\nDTEND:20261214T083000Z\r\n"
                                        "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n"));
    grant();
    auto events = sc().events({"work"}, local(2026, 12, 1), local(2027, 1, 1));
    ASSERT_EQ(events.size(), 3u);
    ASSERT_TRUE(events[1].recurring);
    // Index 1 is the 15th, since events come sorted by start. The series must not grow a day to
    // make up for it: the 14th and 16th remain.
    ASSERT_TRUE(sc().remove(events[1]));
    events = sc().events({"work"}, local(2026, 12, 1), local(2027, 1, 1));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].start, Date::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC)));
    EXPECT_EQ(events[1].start, Date::fromDateTime(QDateTime(QDate(2026, 12, 16), QTime(8, 0), Qt::UTC)));
}

// khal reads what Vesk wrote, and Vesk reads what `khal new` wrote.
TEST_F(SystemCalendarsTest, KhalRoundTrip)
{
    const QString khal = QStandardPaths::findExecutable("khal");
    if (khal.isEmpty())
        GTEST_SKIP() << "khal is not installed (scripts/setup installs it)";
    QDir().mkpath(root + "/work");
    grant();
    // The configuration and khal's database lie beside the calendar root, not in it, and passing
    // the file with -c keeps the user's own khal setup out of the test.
    const QString config = QString::fromStdString(dir.file("khal.conf"));
    // arg() replaces only a percent sign followed by a digit, so the %H and %Y formats pass
    // through unchanged.
    write(config, QStringLiteral("[calendars]\n[[work]]\npath = %1/work\ntype = calendar\n"
                                 "[sqlite]\npath = %2\n"
                                 "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                 "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n")
                      .arg(root, QString::fromStdString(dir.file("khal.db")))
                      .toUtf8());
    auto run = [&](const QStringList& args) {
        QProcess p;
        // Error output is merged in, so a failed check on the listing prints khal's complaint too.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(khal, QStringList{"-c", config} + args);
        // EXPECT and not ASSERT, because the lambda returns a value and a fatal assertion needs a
        // void function.
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAll());
    };

    ASSERT_TRUE(sc().add("Written by Vesk", QDate(2026, 12, 14), 570, "notes", "work"));
    ASSERT_TRUE(sc().add("All day by Vesk", QDate(2026, 12, 15), std::nullopt, {}, "work"));
    // Three days from the 14th take in both events; 09:30 is again minute 570.
    const QString listed = run({"list", "--format", "{start} {title}", "2026-12-14", "3d"});
    EXPECT_TRUE(listed.contains("2026-12-14 09:30 Written by Vesk")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("All day by Vesk")) << listed.toStdString();

    run({"new", "-a", "work", "2026-12-16", "10:00", "11:30", "Written by khal"});
    // The all-day event of the 15th ends at midnight, exactly where this window begins, and must
    // not count as overlapping. Only khal's event is left.
    const auto events = sc().events({"work"}, local(2026, 12, 16), local(2026, 12, 17));
    ASSERT_EQ(titles(events), QStringList{"Written by khal"});
    EXPECT_EQ(events[0].start, local(2026, 12, 16, 10, 0));
    EXPECT_EQ(events[0].end, local(2026, 12, 16, 11, 30));
}

} // namespace
} // namespace vesk
