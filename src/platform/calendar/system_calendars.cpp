#include "platform/calendar/system_calendars.h"

#include "common/settings.h"
#include "platform/calendar/local_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace vesk {

namespace {

const QString rootKey = QStringLiteral("calendarsFolder");
const QString accessKey = QStringLiteral("calendarAccess");
const QString addressesKey = QStringLiteral("calendarAddresses");

struct IcalFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, IcalFree>;

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

QString address(const char* raw)
{
    QString a = text(raw).trimmed().toLower();
    if (a.startsWith(QLatin1String("mailto:")))
        a = a.mid(7);
    return a;
}

QString firstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readLine(4096)).trimmed();
}

// How a component's times are read: the time zone they name, UTC, or floating local time.
struct TimeForm {
    enum Kind { date, utc, zoned, floating } kind = floating;
    QTimeZone zone;
    int fixedOffset = 0;  // for a zone that QTimeZone does not know: its offset at the start
};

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
        return QDateTime(day, time, Qt::UTC).toSecsSinceEpoch() - form.fixedOffset;
    case TimeForm::date:
    case TimeForm::floating:
        break;
    }
    return LocalTime::instant(QTimeZone::systemTimeZone(), day, t.hour, t.minute).value_or(0) + t.second;
}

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
    form.zone = QTimeZone(id.startsWith('/') ? id.mid(1) : id);
    if (!form.zone.isValid()) {
        if (t.zone) {
            const time_t at = icaltime_as_timet_with_zone(t, t.zone);
            const icaltimetype asUtc = icaltime_from_timet_with_zone(at, 0, nullptr);
            icaltimetype naive = t;
            naive.zone = nullptr;
            form.fixedOffset = static_cast<int>(icaltime_as_timet(naive) - icaltime_as_timet(asUtc));
        } else {
            form.kind = TimeForm::floating;
        }
    }
    return form;
}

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
    std::set<qint64> exdates;
    std::optional<qint64> recurrenceId;
};

std::vector<Parsed> parseCalendar(icalcomponent* root)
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
        p.localStart = start;
        p.localStart.zone = nullptr;
        p.start = toUnix(p.localStart, p.form);
        qint64 end = p.start + (p.allDay ? 0 : 0);
        if (icalproperty* endProp = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY)) {
            icaltimetype e = icalproperty_get_dtend(endProp);
            const TimeForm ef = formOf(endProp, e);
            e.zone = nullptr;
            end = toUnix(e, ef);
        } else if (icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
            end = p.start + icaldurationtype_as_int(icalcomponent_get_duration(ev));
        } else if (p.allDay) {
            const QDate d(start.year, start.month, start.day);
            end = LocalTime::startOfDay(QTimeZone::systemTimeZone(), d.addDays(1));
        }
        p.duration = std::max<qint64>(0, end - p.start);
        if (icalproperty* rr = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY))
            if (const char* s = icalproperty_get_value_as_string(rr))
                p.rule = s;
        for (icalproperty* x = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); x;
             x = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY)) {
            icaltimetype t = icalproperty_get_exdate(x);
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

Component parseFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = f.readAll();
    return Component(icalparser_parse_string(bytes.constData()));
}

// Parsed files, kept while their size and modification time stay.
struct CachedFile {
    QDateTime modified;
    qint64 size = -1;
    std::vector<Parsed> events;
};
// The caches below and libical are used by the main thread and by reads on workers in turn.
QRecursiveMutex& fileLock()
{
    static QRecursiveMutex m;
    return m;
}

QHash<QString, CachedFile>& cache()
{
    static QHash<QString, CachedFile> c;
    return c;
}

// The .ics files of a calendar folder with their sizes and times, listed again when the
// folder changes (sync tools and Vesk replace files by renaming) and at least every 30 s (for
// files changed in place).
struct Listing {
    QDateTime folderModified;
    qint64 listedAt = 0;
    QFileInfoList files;
};
QHash<QString, Listing>& listings()
{
    static QHash<QString, Listing> l;
    return l;
}

const QFileInfoList& icsFiles(const QString& dir)
{
    Listing& l = listings()[dir];
    const QDateTime modified = QFileInfo(dir).lastModified();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (l.folderModified != modified || now - l.listedAt > 30000 || !modified.isValid()) {
        l.files = QDir(dir).entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
        for (QFileInfo& f : l.files) {
            f.setCaching(true);
            (void)f.size();
            (void)f.lastModified();
        }
        l.folderModified = modified;
        l.listedAt = now;
    }
    return l.files;
}

const std::vector<Parsed>& parsedFile(const QFileInfo& info)
{
    CachedFile& c = cache()[info.absoluteFilePath()];
    if (c.size != info.size() || c.modified != info.lastModified()) {
        Component root = parseFile(info.absoluteFilePath());
        c.events = parseCalendar(root.get());
        c.size = info.size();
        c.modified = info.lastModified();
    }
    return c.events;
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size())
        return false;
    return f.commit();
}

QByteArray serialise(icalcomponent* root)
{
    char* s = icalcomponent_as_ical_string_r(root);
    QByteArray out(s ? s : "");
    free(s);
    return out;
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

void setTimes(icalcomponent* ev, bool allDay, qint64 start, qint64 end)
{
    for (icalproperty_kind k : {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY})
        while (icalproperty* p = icalcomponent_get_first_property(ev, k)) {
            icalcomponent_remove_property(ev, p);
            icalproperty_free(p);
        }
    if (allDay) {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDate first = LocalTime::dayOf(zone, start);
        QDate last = LocalTime::dayOf(zone, std::max(start, end - 1));
        icalcomponent_add_property(ev, icalproperty_new_dtstart(dateValue(first)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(dateValue(last.addDays(1))));
    } else {
        icalcomponent_add_property(ev, icalproperty_new_dtstart(utcValue(start)));
        icalcomponent_add_property(ev, icalproperty_new_dtend(utcValue(end)));
    }
}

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

// The VEVENT of `uid` that is not an exception of a series.
icalcomponent* master(icalcomponent* root, const QString& uid)
{
    const QByteArray u = uid.toUtf8();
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

} // namespace

QString SystemCalendar::fullName() const { return source + QStringLiteral(" \u00B7 ") + title; }

SystemCalendars& SystemCalendars::shared()
{
    static SystemCalendars* instance = new SystemCalendars;
    return *instance;
}

SystemCalendars::SystemCalendars()
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watch();
        bump();
    });
    watch();
}

QString SystemCalendars::root() const
{
    if (!m_root.isEmpty())
        return m_root;
    const QString set = Settings::shared().value(rootKey).toString();
    if (!set.isEmpty())
        return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vesk/Calendars");
}

void SystemCalendars::setRoot(const QString& root)
{
    m_root = root;
    watch();
    bump();
}

void SystemCalendars::bump()
{
    m_scan.reset();
    {
        QMutexLocker lock(&fileLock());
        listings().clear();
    }
    ++m_version;
    Q_EMIT changed();
}

void SystemCalendars::watch()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (status() != Status::granted || !QFileInfo(root()).isDir())
        return;
    QStringList dirs{root()};
    for (const Scan& s : scan())
        dirs << s.dir;
    for (const QFileInfo& account : QDir(root()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        dirs << account.absoluteFilePath();
    dirs.removeDuplicates();
    m_watcher.addPaths(dirs);
}

SystemCalendars::Status SystemCalendars::status() const
{
    const QString s = Settings::shared().value(accessKey).toString();
    if (s == QLatin1String("granted"))
        return Status::granted;
    if (s == QLatin1String("denied"))
        return Status::denied;
    return Status::notDetermined;
}

void SystemCalendars::setStatus(Status status)
{
    if (status == this->status())
        return;
    Settings::shared().setValue(accessKey, status == Status::granted  ? QStringLiteral("granted")
                                           : status == Status::denied ? QStringLiteral("denied")
                                                                      : QString());
    watch();
    bump();
}

void SystemCalendars::requestAccess()
{
    if (!m_asker)
        return;
    if (status() == Status::notDetermined)
        setStatus(m_asker() ? Status::granted : Status::denied);
    bump();
}

std::vector<SystemCalendars::Scan> SystemCalendars::scan() const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_scan && now - m_scannedAt < 3000)
        return *m_scan;
    m_scan.reset();
    std::vector<Scan> out;
    const QDir top(root());
    if (!top.exists())
        return out;
    auto calendarAt = [&](const QFileInfo& dir, const QString& source, const QString& id) {
        Scan s;
        s.dir = dir.absoluteFilePath();
        s.calendar.id = id;
        s.calendar.source = source;
        const QString name = firstLine(s.dir + QStringLiteral("/displayname"));
        s.calendar.title = name.isEmpty() ? dir.fileName() : name;
        const QString color = firstLine(s.dir + QStringLiteral("/color"));
        s.calendar.color = color.startsWith(QLatin1Char('#')) ? color.left(7) : QString();
        s.calendar.writable = dir.isWritable() && !QFileInfo::exists(s.dir + QStringLiteral("/read-only"));
        out.push_back(s);
    };
    for (const QFileInfo& d : top.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir inner(d.absoluteFilePath());
        const QFileInfoList subdirs = inner.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        const bool account = !subdirs.isEmpty() && inner.entryList(QDir::Files).isEmpty();
        if (!account) {
            calendarAt(d, QStringLiteral("Local"), d.fileName());
            continue;
        }
        for (const QFileInfo& c : subdirs)
            calendarAt(c, d.fileName(), d.fileName() + QLatin1Char('/') + c.fileName());
    }
    m_scan = out;
    m_scannedAt = now;
    return out;
}

std::optional<SystemCalendars::Scan> SystemCalendars::find(const QString& id) const
{
    if (status() != Status::granted)
        return std::nullopt;
    for (const Scan& s : scan())
        if (s.calendar.id == id)
            return s;
    return std::nullopt;
}

std::vector<SystemCalendar> SystemCalendars::calendars() const
{
    std::vector<SystemCalendar> out;
    if (status() != Status::granted)
        return out;
    for (const Scan& s : scan())
        out.push_back(s.calendar);
    std::stable_sort(out.begin(), out.end(), [](const SystemCalendar& a, const SystemCalendar& b) {
        if (a.source != b.source)
            return QString::compare(a.source, b.source, Qt::CaseSensitive) < 0;
        return QString::compare(a.title, b.title, Qt::CaseSensitive) < 0;
    });
    return out;
}

std::optional<SystemCalendar> SystemCalendars::calendar(const QString& id) const
{
    if (auto s = find(id))
        return s->calendar;
    return std::nullopt;
}

std::vector<SystemEvent> SystemCalendars::events(const QStringList& ids, Date from, Date to) const
{
    return read(query(ids, from, to));
}

SystemCalendars::Query SystemCalendars::query(const QStringList& ids, Date from, Date to) const
{
    Query q;
    q.version = m_version;
    q.from = static_cast<qint64>(std::floor(from.unixSeconds()));
    q.to = static_cast<qint64>(std::ceil(to.unixSeconds()));
    if (status() != Status::granted || ids.isEmpty())
        return q;
    const std::vector<Scan> all = scan();
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto it = std::find_if(all.begin(), all.end(), [&](const Scan& s) { return s.calendar.id == id; });
        if (it != all.end())
            q.folders.emplace_back(id, it->dir);
    }
    return q;
}

std::vector<SystemEvent> SystemCalendars::read(const Query& query)
{
    std::vector<SystemEvent> out;
    QMutexLocker lock(&fileLock());
    const qint64 lo = query.from;
    const qint64 hi = query.to;
    for (const auto& [id, dir] : query.folders) {
        for (const QFileInfo& f : icsFiles(dir)) {
            const std::vector<Parsed>& parsed = parsedFile(f);
            // Exceptions of a series replace the occurrence they name.
            QHash<QString, std::set<qint64>> replaced;
            for (const Parsed& p : parsed)
                if (p.recurrenceId)
                    replaced[p.uid].insert(*p.recurrenceId);
            auto push = [&](const Parsed& p, qint64 start, bool recurring) {
                const qint64 end = start + p.duration;
                const bool overlaps = p.duration > 0 ? (start < hi && end > lo) : (start >= lo && start < hi);
                if (!overlaps)
                    return;
                SystemEvent e;
                e.calendarId = id;
                e.file = f.fileName();
                e.uid = p.uid;
                e.identifier = id + QLatin1Char('/') + e.file + QLatin1Char('/') + p.uid;
                if (recurring)
                    e.identifier += QLatin1Char('@') + QString::number(start);
                e.title = p.title;
                e.notes = p.notes;
                e.start = Date::fromUnix(static_cast<double>(start));
                e.end = Date::fromUnix(static_cast<double>(end));
                e.allDay = p.allDay;
                e.recurring = recurring;
                e.organizer = p.organizer;
                e.attendees = p.attendees;
                out.push_back(std::move(e));
            };
            for (const Parsed& p : parsed) {
                if (p.rule.empty() || p.recurrenceId) {
                    push(p, p.start, p.recurrenceId.has_value());
                    continue;
                }
                const icalrecurrencetype rule = icalrecurrencetype_from_string(p.rule.c_str());
                icalrecur_iterator* iter = icalrecur_iterator_new(rule, p.localStart);
                if (!iter)
                    continue;
                const auto& skip = replaced.value(p.uid);
                for (int n = 0; n < 100000; ++n) {
                    const icaltimetype t = icalrecur_iterator_next(iter);
                    if (icaltime_is_null_time(t))
                        break;
                    const qint64 s = toUnix(t, p.form);
                    if (s >= hi)
                        break;
                    if (s + std::max<qint64>(p.duration, 1) <= lo || p.exdates.count(s) || skip.count(s))
                        continue;
                    push(p, s, true);
                }
                icalrecur_iterator_free(iter);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    return out;
}

std::optional<SystemEvent> SystemCalendars::add(const QString& title, QDate day, std::optional<int> minutes,
                                                const QString& notes, const QString& calendarId, QString* error)
{
    QMutexLocker lock(&fileLock());
    auto fail = [&](const QString& why) -> std::optional<SystemEvent> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto found = find(calendarId);
    if (!found || !found->calendar.writable)
        return fail(QStringLiteral("The calendar cannot be written."));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    qint64 start = LocalTime::startOfDay(zone, day);
    qint64 end = 0;
    if (minutes) {
        if (auto at = LocalTime::instant(zone, day, *minutes / 60, *minutes % 60))
            start = *at;
        end = start + 3600;
    } else {
        end = LocalTime::startOfDay(zone, day.addDays(1));
    }
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Vesk//Vesk//EN"));
    icalcomponent* ev = icalcomponent_new_vevent();
    icalcomponent_add_property(ev, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(utcValue(QDateTime::currentSecsSinceEpoch())));
    setText(ev, ICAL_SUMMARY_PROPERTY, title);
    setText(ev, ICAL_DESCRIPTION_PROPERTY, notes);
    setTimes(ev, !minutes, start, end);
    icalcomponent_add_component(cal.get(), ev);
    const QString file = uid + QStringLiteral(".ics");
    if (!writeAtomically(found->dir + QLatin1Char('/') + file, serialise(cal.get())))
        return fail(QStringLiteral("The event could not be written."));
    SystemEvent e;
    e.calendarId = calendarId;
    e.file = file;
    e.uid = uid;
    e.identifier = calendarId + QLatin1Char('/') + file + QLatin1Char('/') + uid;
    e.title = title;
    e.notes = notes;
    e.start = Date::fromUnix(static_cast<double>(start));
    e.end = Date::fromUnix(static_cast<double>(end));
    e.allDay = !minutes;
    bump();
    return e;
}

namespace {

// The file of an event, when its calendar is enumerated and lists that file.
std::optional<QString> fileOf(const QString& dir, const QString& file)
{
    if (!QDir(dir).entryList({QStringLiteral("*.ics")}, QDir::Files).contains(file))
        return std::nullopt;
    return dir + QLatin1Char('/') + file;
}

} // namespace

bool SystemCalendars::remove(const SystemEvent& event)
{
    QMutexLocker lock(&fileLock());
    const auto found = find(event.calendarId);
    if (!found || !found->calendar.writable)
        return false;
    const auto path = fileOf(found->dir, event.file);
    if (!path)
        return false;
    Component root = parseFile(*path);
    if (!root)
        return false;
    icalcomponent* ev = master(root.get(), event.uid);
    if (!ev)
        return false;
    bool ok = false;
    if (event.recurring) {
        const qint64 at = static_cast<qint64>(std::llround(event.start.unixSeconds()));
        icaltimetype x = event.allDay ? dateValue(LocalTime::dayOf(QTimeZone::systemTimeZone(), at)) : utcValue(at);
        icalcomponent_add_property(ev, icalproperty_new_exdate(x));
        ok = writeAtomically(*path, serialise(root.get()));
    } else {
        int events = 0;
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT))
            ++events;
        if (events <= 1 || icalcomponent_isa(root.get()) == ICAL_VEVENT_COMPONENT) {
            ok = QFile::remove(*path);
        } else {
            icalcomponent_remove_component(root.get(), ev);
            icalcomponent_free(ev);
            ok = writeAtomically(*path, serialise(root.get()));
        }
    }
    if (ok)
        bump();
    return ok;
}

bool SystemCalendars::save(const SystemEvent& edited, bool times)
{
    QMutexLocker lock(&fileLock());
    const auto found = find(edited.calendarId);
    if (!found || !found->calendar.writable)
        return false;
    const auto path = fileOf(found->dir, edited.file);
    if (!path)
        return false;
    Component root = parseFile(*path);
    if (!root)
        return false;
    icalcomponent* ev = master(root.get(), edited.uid);
    if (!ev)
        return false;
    setText(ev, ICAL_SUMMARY_PROPERTY, edited.title);
    setText(ev, ICAL_DESCRIPTION_PROPERTY, edited.notes);
    if (times && !edited.recurring)
        setTimes(ev, edited.allDay, static_cast<qint64>(std::llround(edited.start.unixSeconds())),
                 static_cast<qint64>(std::llround(edited.end.unixSeconds())));
    const bool ok = writeAtomically(*path, serialise(root.get()));
    if (ok)
        bump();
    return ok;
}

QStringList SystemCalendars::ownAddresses() const
{
    QStringList out;
    for (const QString& a : Settings::shared().value(addressesKey).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << address(a.toUtf8().constData());
    return out;
}

bool SystemCalendars::trusted(const SystemEvent& event) const
{
    if (event.attendees.empty())
        return true;
    const QStringList own = ownAddresses();
    if (!event.organizer.isEmpty() && own.contains(event.organizer))
        return true;
    for (const auto& a : event.attendees)
        if (own.contains(a.address))
            return a.status == QLatin1String("ACCEPTED") || a.status == QLatin1String("TENTATIVE");
    return false;
}

} // namespace vesk
