/*
 * Turns iCalendar text into plain event values and back, and edits the component tree in between.
 * events() reads each VEVENT once: formOf() works out how a time is to be read, and toUnix() turns
 * its wall-clock fields into seconds. A series keeps its rule and its local start, from which
 * occurrences() later walks the starts inside a window, converting each through the same form. The
 * editing functions change a tree in place, which serialise() then writes out. Times are compared
 * as seconds since 1970, whatever zone they were written in.
 */
#include "platform/calendar/ical_codec.h"

#include "common/text_file.h"
#include "platform/calendar/local_time.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstdlib>

namespace vesk::IcalCodec {

namespace {

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Reads the wall-clock fields of `t` by `form` and ignores t.zone. A date becomes the start of
// that day in the system's zone, whatever the form says.
qint64 toUnix(icaltimetype t, const TimeForm& form)
{
    const QDate day(t.year, t.month, t.day);
    if (t.is_date)
        return LocalTime::startOfDay(QTimeZone::systemTimeZone(), day);
    const QTime time(t.hour, t.minute, t.second);
    switch (form.kind) {
    case TimeForm::utc:
        return QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
    case TimeForm::zoned:
        if (form.zone.isValid())
            return LocalTime::instant(form.zone, day, t.hour, t.minute).value_or(QDateTime(day, time, form.zone).toSecsSinceEpoch())
                   + t.second;
        // A zone known by its offset alone: the fields are read as UTC and the offset taken off,
        // so 10:00 at +7200 becomes 08:00 UTC.
        return QDateTime(day, time, Qt::UTC).toSecsSinceEpoch() - form.fixedOffset;
    case TimeForm::date:
    case TimeForm::floating:
        break;
    }
    return LocalTime::instant(QTimeZone::systemTimeZone(), day, t.hour, t.minute).value_or(0) + t.second;
}

// Decides in order: a plain date, UTC, a named zone, and floating when neither a TZID nor a
// libical zone is there. `t` must still carry its zone, so callers clear that field only after
// this call.
TimeForm formOf(icalproperty* prop, icaltimetype t)
{
    TimeForm form;
    if (t.is_date) {
        form.kind = TimeForm::date;
        return form;
    }
    if (icaltime_is_utc(t)) {
        form.kind = TimeForm::utc;
        return form;
    }
    icalparameter* tzid = prop ? icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) : nullptr;
    if (!tzid && !t.zone)
        return form;
    form.kind = TimeForm::zoned;
    const QByteArray id = tzid ? QByteArray(icalparameter_get_tzid(tzid)) : QByteArray(icaltimezone_get_tzid(const_cast<icaltimezone*>(t.zone)));
    // Some files put a slash before the zone's name: "/Europe/Berlin" is looked up as
    // "Europe/Berlin".
    form.zone = QTimeZone(id.startsWith('/') ? id.mid(1) : id);
    if (!form.zone.isValid()) {
        if (t.zone) {
            // libical knows the zone though Qt does not. The same instant is written as UTC and as
            // bare fields, and their difference is the offset: 10:00 local against 08:00 UTC gives
            // 7200. It is taken at this one time, so a later change of summer time is not
            // followed.
            const time_t at = icaltime_as_timet_with_zone(t, t.zone);
            const icaltimetype asUtc = icaltime_from_timet_with_zone(at, 0, nullptr);
            icaltimetype naive = t;
            naive.zone = nullptr;
            form.fixedOffset = static_cast<int>(icaltime_as_timet(naive) - icaltime_as_timet(asUtc));
        } else {
            // A name that neither library can resolve leaves the system's local time as the
            // reading.
            form.kind = TimeForm::floating;
        }
    }
    return form;
}

icaltimetype dateValue(QDate d)
{
    icaltimetype t = icaltime_null_date();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.is_date = 1;
    return t;
}

icaltimetype utcValue(qint64 unix) { return icaltime_from_timet_with_zone(static_cast<time_t>(unix), 0, icaltimezone_get_utc_timezone()); }

// Removes each property of this kind before adding the new one, so duplicates in the file collapse
// into one. The search starts over each time because the property just found has been freed. An
// empty description is left out, while an empty summary is still written.
void setText(icalcomponent* ev, icalproperty_kind kind, const QString& value)
{
    while (icalproperty* p = icalcomponent_get_first_property(ev, kind)) {
        icalcomponent_remove_property(ev, p);
        icalproperty_free(p);
    }
    if (value.isEmpty() && kind == ICAL_DESCRIPTION_PROPERTY)
        return;
    const QByteArray v = value.toUtf8();
    icalcomponent_add_property(ev, kind == ICAL_SUMMARY_PROPERTY ? icalproperty_new_summary(v.constData())
                                                                 : icalproperty_new_description(v.constData()));
}

} // namespace

QString address(const char* raw)
{
    // Trimmed and lowered before the prefix is tested, so " MAILTO:Ann@x" loses its prefix too.
    QString a = text(raw).trimmed().toLower();
    if (a.startsWith(QLatin1String("mailto:")))
        a = a.mid(7);
    return a;
}

// The text is read as a C string, so it ends at the first zero byte.
Component parse(const QByteArray& bytes) { return Component(icalparser_parse_string(bytes.constData())); }

Component parseFile(const QString& path)
{
    // Calendar files are written by others: only regular files, each of one calendar's size.
    const std::optional<QByteArray> bytes = readUserFile(path, kFileLimit);
    return bytes ? parse(*bytes) : nullptr;
}

QByteArray serialise(icalcomponent* root)
{
    // The _r form hands over memory that the caller must release, hence the copy and the free().
    char* s = icalcomponent_as_ical_string_r(root);
    QByteArray out(s ? s : "");
    free(s);
    return out;
}


// Gives one Parsed for each VEVENT that has a DTSTART and skips the others; a null root, as from a
// failed parse, gives an empty list. Exceptions of a series come out as entries of their own, told
// apart by recurrenceId.
std::vector<Parsed> events(icalcomponent* root)
{
    std::vector<Parsed> out;
    if (!root)
        return out;
    auto read = [&](icalcomponent* ev) {
        icalproperty* startProp = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
        if (!startProp)
            return;
        Parsed p;
        p.uid = text(icalcomponent_get_uid(ev));
        p.title = text(icalcomponent_get_summary(ev));
        p.notes = text(icalcomponent_get_description(ev));
        const icaltimetype start = icalcomponent_get_dtstart(ev);
        p.form = formOf(startProp, start);
        p.allDay = start.is_date;
        // The rule is later walked in wall-clock time and each result converted through `form`, so
        // a series at 09:00 stays at 09:00 when summer time begins.
        p.localStart = start;
        p.localStart.zone = nullptr;
        p.start = toUnix(p.localStart, p.form);
        qint64 end = p.start + (p.allDay ? 0 : 0);
        // The end comes from DTEND, else from DURATION, else from the next local midnight for an
        // all-day event; otherwise the event has no length. DTEND gets a form of its own, since it
        // may name another zone than the start.
        if (icalproperty* endProp = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY)) {
            icaltimetype e = icalproperty_get_dtend(endProp);
            const TimeForm ef = formOf(endProp, e);
            e.zone = nullptr;
            end = toUnix(e, ef);
        } else if (icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
            end = p.start + icaldurationtype_as_int(icalcomponent_get_duration(ev));
        } else if (p.allDay) {
            const QDate d(start.year, start.month, start.day);
            // Goes through the calendar day rather than adding 86400, because a day on which the
            // clocks change is 23 or 25 hours long.
            end = LocalTime::startOfDay(QTimeZone::systemTimeZone(), d.addDays(1));
        }
        // An end before the start counts as no length, so the duration is never negative.
        p.duration = std::max<qint64>(0, end - p.start);
        if (icalproperty* rr = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY))
            if (const char* s = icalproperty_get_value_as_string(rr))
                p.rule = s;
        p.expands = p.rule.empty() || expandable(p.rule, p.localStart);
        for (icalproperty* x = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); x;
             x = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY)) {
            icaltimetype t = icalproperty_get_exdate(x);
            // Each exception date is read in its own form and kept in seconds, so one written in
            // UTC still matches an occurrence reckoned in a named zone.
            const TimeForm xf = formOf(x, t);
            t.zone = nullptr;
            p.exdates.insert(toUnix(t, xf));
        }
        if (icalproperty* rid = icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY)) {
            icaltimetype t = icalproperty_get_recurrenceid(rid);
            const TimeForm rf = formOf(rid, t);
            t.zone = nullptr;
            p.recurrenceId = toUnix(t, rf);
        }
        if (icalproperty* org = icalcomponent_get_first_property(ev, ICAL_ORGANIZER_PROPERTY))
            p.organizer = address(icalproperty_get_organizer(org));
        for (icalproperty* a = icalcomponent_get_first_property(ev, ICAL_ATTENDEE_PROPERTY); a;
             a = icalcomponent_get_next_property(ev, ICAL_ATTENDEE_PROPERTY)) {
            SystemEvent::Attendee at;
            at.address = address(icalproperty_get_attendee(a));
            if (icalparameter* ps = icalproperty_get_first_parameter(a, ICAL_PARTSTAT_PARAMETER))
                at.status = text(icalparameter_enum_to_string(icalparameter_get_partstat(ps))).toUpper();
            p.attendees.push_back(at);
        }
        out.push_back(std::move(p));
    };
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        read(root);
        return out;
    }
    for (icalcomponent* ev = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        read(ev);
    return out;
}

namespace {

// libical ends a list with ICAL_RECURRENCE_ARRAY_MAX; the size check covers a list that fills its
// array and has no end mark.
std::vector<int> values(const short* parts, int size)
{
    std::vector<int> out;
    for (int i = 0; i < size && parts[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.push_back(parts[i]);
    return out;
}

bool has(const short* parts) { return parts[0] != ICAL_RECURRENCE_ARRAY_MAX; }

// One day against a rule's parts of the date, each taken as a plain filter (positions of BYDAY,
// BYWEEKNO and BYSETPOS left out): a day that fails is never an occurrence.
struct DayParts {
    std::vector<int> months, monthDays, yearDays, weekdays;  // weekdays as QDate numbers them

    bool empty() const { return months.empty() && monthDays.empty() && yearDays.empty() && weekdays.empty(); }
    // An empty list lets any day pass; a day must pass all four.
    bool admits(QDate d) const
    {
        auto in = [](const std::vector<int>& set, int v) { return set.empty() || std::find(set.begin(), set.end(), v) != set.end(); };
        auto counted = [](const std::vector<int>& set, int v, int last) {
            if (set.empty())
                return true;
            // Negative numbers count from the end: for the 30th of a 30-day month, 30 - 30 - 1 =
            // -1, so BYMONTHDAY=-1 admits it.
            for (int x : set)
                if (x == v || x == v - last - 1)
                    return true;
            return false;
        };
        return in(months, d.month()) && in(weekdays, d.dayOfWeek()) && counted(monthDays, d.day(), d.daysInMonth())
               && counted(yearDays, d.dayOfYear(), d.daysInYear());
    }
};

// The span between two steps of a rule that steps by a fixed span of local time.
std::optional<qint64> fixedSpan(icalrecurrencetype_frequency f)
{
    // Months and years vary in length, so they have no fixed span and their series are walked from
    // the first occurrence.
    switch (f) {
    case ICAL_SECONDLY_RECURRENCE: return 1;
    case ICAL_MINUTELY_RECURRENCE: return 60;
    case ICAL_HOURLY_RECURRENCE: return 3600;
    case ICAL_DAILY_RECURRENCE: return 86400;
    case ICAL_WEEKLY_RECURRENCE: return 7 * 86400;
    default: return std::nullopt;
    }
}

} // namespace

// Turns down rules that repeat more often than daily with sparse parts, then tries days from the
// start on until one passes the rule's date parts. BYMONTHDAY=31 with BYMONTH=4 tries eight years
// of days, finds none and returns false.
bool expandable(const std::string& text, icaltimetype start)
{
    const icalrecurrencetype r = icalrecurrencetype_from_string(text.c_str());
    const bool dateParts = has(r.by_day) || has(r.by_month_day) || has(r.by_year_day) || has(r.by_week_no) || has(r.by_month);
    switch (r.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        if (dateParts || has(r.by_hour))
            return false;
        break;
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
        if (dateParts)
            return false;
        break;
    default:
        break;
    }
    DayParts parts;
    for (int m : values(r.by_month, ICAL_BY_MONTH_SIZE))
        parts.months.push_back(icalrecurrencetype_month_month(static_cast<short>(m)));
    parts.monthDays = values(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    parts.yearDays = values(r.by_year_day, ICAL_BY_YEARDAY_SIZE);
    for (int d : values(r.by_day, ICAL_BY_DAY_SIZE)) {
        // The position in a part such as 2MO is dropped here. libical's Sunday is 1 and Qt's is 7,
        // so 1 becomes 7 and Monday's 2 becomes 1.
        const int sundayFirst = icalrecurrencetype_day_day_of_week(static_cast<short>(d));  // 1 = Sunday
        if (sundayFirst >= 1 && sundayFirst <= 7)
            parts.weekdays.push_back(sundayFirst == 1 ? 7 : sundayFirst - 1);
    }
    // A monthly or yearly rule without parts of the day repeats the first occurrence's day of
    // the month.
    const bool periodic = r.freq == ICAL_MONTHLY_RECURRENCE || r.freq == ICAL_YEARLY_RECURRENCE;
    if (periodic && parts.monthDays.empty() && parts.yearDays.empty() && parts.weekdays.empty() && !has(r.by_week_no))
        parts.monthDays.push_back(start.day);
    // No date part is left to rule out a day. A rule with BYWEEKNO alone also ends here, as week
    // numbers are not tested.
    if (parts.empty())
        return true;
    // Months, days of the month and of the year repeat every 8 years (leap days included);
    // with weekdays beside them, every 28.
    QDate day(start.year, start.month, start.day);
    if (!day.isValid())
        return false;
    const QDate end = day.addYears(parts.weekdays.empty() ? 8 : 28);
    for (; day < end; day = day.addDays(1))
        if (parts.admits(day))
            return true;
    return false;
}

// Does not look at p.expands: whether to follow the rule is for the caller to decide.
// `budget.occurrences` is shared by the series read with the same budget, while the step limit
// starts anew in each call.
std::vector<qint64> occurrences(const Parsed& p, qint64 lo, qint64 hi, const std::set<qint64>& replaced, Budget& budget)
{
    std::vector<qint64> out;
    if (budget.occurrences <= 0)
        return out;
    const icalrecurrencetype rule = icalrecurrencetype_from_string(p.rule.c_str());
    icaltimetype from = p.localStart;
    // A rule with COUNT has to be walked from its first occurrence, since starting later would
    // count from the wrong place.
    if (const auto span = fixedSpan(rule.freq); span && rule.count == 0) {
        // Whole steps of the rule up to two steps before the window: the series goes on
        // the same from there.
        const qint64 step = *span * std::max<qint64>(1, rule.interval);
        // For a daily one-hour event and a window opening 100 days after its start, the division
        // gives 99 and 97 steps are skipped. Whole steps keep the rhythm of INTERVAL, and the two
        // held back leave room for clock changes between local time and seconds.
        const qint64 skipped = (lo - p.duration - p.start) / step - 2;
        if (skipped > 0) {
            const qint64 seconds = skipped * step;
            // Moves the wall-clock start by days and a remainder, so a daily 09:00 remains 09:00.
            icaltime_adjust(&from, static_cast<int>(seconds / 86400), 0, 0, static_cast<int>(seconds % 86400));
        }
    }
    icalrecur_iterator* iter = icalrecur_iterator_new(rule, from);
    if (!iter)
        return out;
    // Dropped occurrences use up steps too, which bounds the walk even if nothing is kept.
    for (int n = 0; n < budget.stepsPerSeries && budget.occurrences > 0; ++n) {
        const icaltimetype t = icalrecur_iterator_next(iter);
        if (icaltime_is_null_time(t))
            break;
        const qint64 s = toUnix(t, p.form);
        // Starts come in ascending order, so the first one at or past the window's end finishes
        // the walk.
        if (s >= hi)
            break;
        // An event without length counts as one second, so one starting exactly at `lo` is kept,
        // while an event that ends exactly at `lo` is dropped.
        if (s + std::max<qint64>(p.duration, 1) <= lo || p.exdates.count(s) || replaced.count(s))
            continue;
        out.push_back(s);
        --budget.occurrences;
    }
    icalrecur_iterator_free(iter);
    return out;
}

Component newCalendar(const QString& uid, const QString& title, const QString& notes, bool allDay, qint64 start,
                      qint64 end, qint64 stamp)
{
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Vesk//Vesk//EN"));
    icalcomponent* ev = icalcomponent_new_vevent();
    icalcomponent_add_property(ev, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(utcValue(stamp)));
    setTitleAndNotes(ev, title, notes);
    setTimes(ev, allDay, start, end);
    // From here the calendar owns the event and frees it with itself.
    icalcomponent_add_component(cal.get(), ev);
    return cal;
}

// Exceptions carry the same UID as their series, so the absence of RECURRENCE-ID marks the master.
// The result still belongs to `root` and may be `root` itself.
icalcomponent* master(icalcomponent* root, const QString& uid)
{
    auto matches = [&](icalcomponent* ev) {
        return text(icalcomponent_get_uid(ev)) == uid && !icalcomponent_get_first_property(ev, ICAL_RECURRENCEID_PROPERTY);
    };
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        return matches(root) ? root : nullptr;
    for (icalcomponent* ev = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        if (matches(ev))
            return ev;
    return nullptr;
}

int eventCount(icalcomponent* root)
{
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT)
        return 1;
    int events = 0;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        ++events;
    return events;
}

void removeEvent(icalcomponent* root, icalcomponent* ev)
{
    // Removal only detaches the component, so it must be freed as well; `ev` is invalid
    // afterwards.
    icalcomponent_remove_component(root, ev);
    icalcomponent_free(ev);
}

void setTitleAndNotes(icalcomponent* ev, const QString& title, const QString& notes)
{
    setText(ev, ICAL_SUMMARY_PROPERTY, title);
    setText(ev, ICAL_DESCRIPTION_PROPERTY, notes);
}

void setTimes(icalcomponent* ev, bool allDay, qint64 start, qint64 end)
{
    // DURATION goes too, because an event may not hold both it and the DTEND added below.
    for (icalproperty_kind k : {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY})
        while (icalproperty* p = icalcomponent_get_first_property(ev, k)) {
            icalcomponent_remove_property(ev, p);
            icalproperty_free(p);
        }
    if (allDay) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDate first = LocalTime::dayOf(zone, start);
        // `end` is exclusive, so the last day is that of the second before it; max() keeps an
        // empty span on its first day. Monday 00:00 to Tuesday 00:00 gives Monday, and DTEND,
        // exclusive as well, is written as Tuesday.
        QDate last = LocalTime::dayOf(zone, std::max(start, end - 1));
        icalcomponent_add_property(ev, icalproperty_new_dtstart(dateValue(first)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(dateValue(last.addDays(1))));
    } else {
        icalcomponent_add_property(ev, icalproperty_new_dtstart(utcValue(start)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(utcValue(end)));
    }
}

void exclude(icalcomponent* ev, bool allDay, qint64 at)
{
    // The date form is read back as the start of that local day, which is how an all-day
    // occurrence's start is reckoned, so the two match in occurrences().
    const icaltimetype x = allDay ? dateValue(LocalTime::dayOf(QTimeZone::systemTimeZone(), at)) : utcValue(at);
    icalcomponent_add_property(ev, icalproperty_new_exdate(x));
}

} // namespace vesk::IcalCodec
