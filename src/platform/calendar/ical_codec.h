#pragma once
// The iCalendar form of the system calendars' files, read and written with libical: the
// VEVENTs of a file as plain values (times in seconds since 1970, series kept as their rule),
// the occurrences of a series in a span, and the edits made here (a new event, titles and
// notes, times, an exception date, a removed event). Any thread, but libical is not safe
// for two threads at once: callers take turns (see IcsFolderCache::lock()).
#include "platform/calendar/system_calendars.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTimeZone>

#include <libical/ical.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vesk::IcalCodec {

struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
// A parsed file's root component, freed with the object.
using Component = std::unique_ptr<icalcomponent, IcalFree>;

// How a component's times are read: the time zone they name, UTC, or floating local time.
struct TimeForm {
    enum Kind { date, utc, zoned, floating } kind = floating;
    QTimeZone zone;
    int fixedOffset = 0;  // for a zone that QTimeZone does not know: its offset at the start
};

// One VEVENT of a file, read once.
struct Parsed {
    QString uid, title, notes, organizer;
    std::vector<SystemEvent::Attendee> attendees;
    bool allDay = false;
    icaltimetype localStart{};  // zone dropped: read through `form`
    TimeForm form;
    qint64 start = 0;
    qint64 duration = 0;
    std::string rule;  // RRULE text; empty for a single event
    bool expands = true;  // the rule is one whose occurrences are looked for (see `expandable`)
    std::set<qint64> exdates;
    std::optional<qint64> recurrenceId;
};

// An address as compared: trimmed, lower case, without "mailto:".
QString address(const char* raw);

// The root component of the iCalendar text `bytes`; null when it does not parse.
Component parse(const QByteArray& bytes);
// The most of a calendar file that is read.
inline constexpr qint64 kFileLimit = 16'000'000;
// The root component of the file at `path`; null when it cannot be read or parsed, is not a
// regular file or holds more than kFileLimit bytes.
Component parseFile(const QString& path);
// The iCalendar text of `root`.
QByteArray serialise(icalcomponent* root);

// The VEVENTs of `root` (itself one, or a calendar holding them).
std::vector<Parsed> events(icalcomponent* root);

// Whether the occurrences of the rule `rule` starting at `start` are looked for. Calendar files
// come from other people, and libical walks a rule step by step (a second at a time for a
// SECONDLY rule) until the next step that passes all its parts, up to centuries ahead. So a
// rule is not followed when its parts can hold no day at all (BYMONTHDAY=31 with BYMONTH=4,
// for instance), nor when it repeats more often than daily and a part other than those of
// its time of day may leave long runs of steps empty. Such a series shows its first
// occurrence only.
bool expandable(const std::string& rule, icaltimetype start);

// What one read may spend on series: steps of libical per series, occurrences it keeps.
struct Budget {
    int stepsPerSeries = 20000;
    int occurrences = 1000;
};

// The starts of the occurrences of the series `p` that overlap [lo, hi), in order, without
// its exception dates and the starts in `replaced` (exceptions given as events of their own).
// A series without COUNT that repeats by a fixed span begins at the window rather than at its
// first occurrence. Each kept start is taken from `budget.occurrences`; the walk stops when
// that runs out or after `budget.stepsPerSeries` steps.
std::vector<qint64> occurrences(const Parsed& p, qint64 lo, qint64 hi, const std::set<qint64>& replaced, Budget& budget);

// A new calendar holding one event: all day (the local days that [start, end) covers) or
// [start, end) in UTC; stamped `stamp` (seconds since 1970, UTC).
Component newCalendar(const QString& uid, const QString& title, const QString& notes, bool allDay, qint64 start,
                      qint64 end, qint64 stamp);

// The VEVENT of `uid` that is not an exception of a series; null when there is none.
icalcomponent* master(icalcomponent* root, const QString& uid);
// How many VEVENTs `root` holds (one when it is a VEVENT itself).
int eventCount(icalcomponent* root);
// Takes the VEVENT `ev` out of `root` and frees it.
void removeEvent(icalcomponent* root, icalcomponent* ev);
// Replaces the event's title (SUMMARY) and notes (DESCRIPTION; none when empty).
void setTitleAndNotes(icalcomponent* ev, const QString& title, const QString& notes);
// Replaces the event's times as newCalendar() writes them.
void setTimes(icalcomponent* ev, bool allDay, qint64 start, qint64 end);
// Adds an exception date for the occurrence starting at `at` (its local day for an all-day
// series).
void exclude(icalcomponent* ev, bool allDay, qint64 at);

} // namespace vesk::IcalCodec
