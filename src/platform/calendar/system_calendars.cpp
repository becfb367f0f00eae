/*
 * Finds calendar folders under a root, reads the events in their .ics files and writes additions,
 * edits and removals back. scan() lists the folders and keeps the list briefly; find() puts the
 * consent check in front of it, and add(), remove() and save() go through find() before they touch
 * a file. Reading has two steps: query() turns identifiers into folders on the main thread, then
 * the static read() parses them from that value alone. Readers and writers share the
 * IcsFolderCache lock. A successful write ends in bump(), which drops the cached state, raises the
 * version and signals observers.
 */
#include "platform/calendar/system_calendars.h"

#include "common/clock.h"
#include "common/settings.h"
#include "common/text_file.h"
#include "common/std/atomic_file.h"
#include "platform/calendar/ical_codec.h"
#include "platform/calendar/ics_folder_cache.h"
#include "platform/calendar/local_time.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string_view>

namespace vesk {

namespace {

using IcalCodec::Component;
using IcalCodec::Parsed;

const QString rootKey = QStringLiteral("calendarsFolder");
const QString accessKey = QStringLiteral("calendarAccess");
const QString addressesKey = QStringLiteral("calendarAddresses");

QString firstLine(const QString& path)
{
    // A file that cannot be opened and a blank one both give an empty string, so scan() needs just
    // one fallback. The limit of 4096 bytes keeps a file without line breaks from yielding a huge
    // title.
    const std::unique_ptr<QFile> f = openUserFile(path, 65536);
    return f ? QString::fromUtf8(f->readLine(4096)).trimmed() : QString();
}

// Replaces the file whole, through the one atomic write.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomic(QFile::encodeName(path).toStdString(),
                           std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), nullptr,
                           usersOwnFile());
}

} // namespace

QString SystemCalendar::fullName() const { return source + QStringLiteral(" \u00B7 ") + title; }

SystemCalendars& SystemCalendars::shared()
{
    // Allocated and not deleted, so no destructor runs at process exit while other statics are
    // being torn down.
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
    // An override from setRoot() wins over the setting, and the setting over the default folder.
    // Passing an empty string to setRoot() therefore lifts the override.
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
    // Both caches are dropped and the version is raised before the signal, so a slot that reads at
    // once gets the new state. add(), remove() and save() call this with the cache lock still
    // held, so directly connected slots run under it.
    m_scan.reset();
    IcsFolderCache::forgetListings();
    ++m_version;
    Q_EMIT changed();
}

void SystemCalendars::watch()
{
    // The old paths go first, so folders of a former root or of a withdrawn consent do not stay
    // watched.
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    if (status() != Status::granted || !QFileInfo(root()).isDir())
        return;
    QStringList dirs{root()};
    for (const Scan& s : scan())
        dirs << s.dir;
    // Account folders hold no events themselves, but watching them reveals calendars created or
    // deleted inside. A calendar directly under the root turns up both here and in the scan, hence
    // the removal of duplicates below.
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
    // Any other stored text counts as undetermined, including the empty string that setStatus()
    // writes for that state.
    return Status::notDetermined;
}

void SystemCalendars::setStatus(Status status)
{
    // An unchanged consent returns here, without a signal or a new version.
    if (status == this->status())
        return;
    // Must be stored before watch() runs, because watch() reads the consent back through status().
    Settings::shared().setValue(accessKey, status == Status::granted  ? QStringLiteral("granted")
                                           : status == Status::denied ? QStringLiteral("denied")
                                                                      : QString());
    watch();
    bump();
}

void SystemCalendars::requestAccess(const Asker& ask)
{
    if (!ask)
        return;
    // Once the question has been answered it is not put again; the request just raises the
    // version.
    if (status() != Status::notDetermined) {
        bump();
        return;
    }
    if (m_asking)
        return;
    m_asking = true;
    // The answer may come much later, so the callback holds a guarded pointer and does nothing if
    // the object is gone by then.
    ask([self = QPointer<SystemCalendars>(this)](bool granted) {
        if (!self)
            return;
        self->m_asking = false;
        // setStatus() may have settled the consent while the question was open. That decision
        // stands and the late answer is dropped.
        if (self->status() == Status::notDetermined)
            self->setStatus(granted ? Status::granted : Status::denied);
        // Needed for an answer that was not stored, since setStatus() did not signal in that case.
        self->bump();
    });
}

std::vector<SystemCalendars::Scan> SystemCalendars::scan() const
{
    // The scan's age, on a clock that never jumps.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // A list scanned at 10000 ms serves calls up to 12999 ms; at 13000 ms the folders are read
    // again. This bounds how long a change the watcher does not report, such as a new
    // "displayname" text, can go unseen.
    if (m_scan && now - m_scannedAt < 3000)
        return *m_scan;
    m_scan.reset();
    std::vector<Scan> out;
    const QDir top(root());
    // A missing root is not cached, so a folder created later is found by the next call.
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
        // Cuts a colour with an alpha part to its first seven characters: "#1a2b3cff" becomes
        // "#1a2b3c". Text without a leading "#" gives no colour.
        s.calendar.color = color.startsWith(QLatin1Char('#')) ? color.left(7) : QString();
        // The mere presence of an entry named "read-only" blocks writing, even where the folder's
        // permissions would allow it.
        s.calendar.writable = dir.isWritable() && !QFileInfo::exists(s.dir + QStringLiteral("/read-only"));
        out.push_back(s);
    };
    for (const QFileInfo& d : top.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir inner(d.absoluteFilePath());
        const QFileInfoList subdirs = inner.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // An account needs at least one subfolder and no visible file of its own. "google" holding
        // just the folder "home" gives the calendar "google/home" with source "google"; "work"
        // holding a.ics gives "work" with source "Local". An empty folder is a calendar too, and
        // subfolders beside files are ignored.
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
    // The consent check for calendar(), add(), remove() and save(), which all look their calendar
    // up here.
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
    // Calendars with equal source and title keep the name order of the scan, so the list does not
    // shuffle between calls.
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
    // Rounds outwards to whole seconds: a span from 10.4 to 20.2 becomes 10 to 21, so an event in
    // a fractional edge is not lost.
    q.from = static_cast<qint64>(std::floor(from.unixSeconds()));
    q.to = static_cast<qint64>(std::ceil(to.unixSeconds()));
    // The span and version are already filled in; with no folders, read() returns an empty list.
    if (status() != Status::granted || ids.isEmpty())
        return q;
    const std::vector<Scan> all = scan();
    QSet<QString> seen;
    for (const QString& id : ids) {
        // An identifier given twice would otherwise deliver its events twice.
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
    const qint64 lo = query.from;
    const qint64 hi = query.to;
    for (const auto& [folderId, dir] : query.folders) {
        const auto& id = folderId; // a plain name the lambda below can capture (clang 14)
        QFileInfoList listed;
        {
            // Held for the listing alone; each file below takes the lock anew, so a write can slip
            // in between two files.
            QMutexLocker lock(&IcsFolderCache::lock());
            listed = IcsFolderCache::files(dir);
        }
        for (const QFileInfo& f : listed) {
            // Leaves this folder's loop only. Later folders are still listed, but stop at their
            // first file.
            if (out.size() >= maxEventsPerRead)
                break;
            // One file at a time, so the main thread's writes wait at most for one file's
            // bounded work.
            QMutexLocker lock(&IcsFolderCache::lock());
            // Bound by reference, so the lock has to last until this file's events have been
            // copied into the result.
            const std::vector<Parsed>& parsed = IcsFolderCache::events(f);
            // One budget for all series of the file: many series share a single allowance instead
            // of getting one each.
            IcalCodec::Budget budget;
            // Exceptions of a series replace the occurrence they name.
            QHash<QString, std::set<qint64>> replaced;
            // Collected in a pass of its own, because an exception may stand before its series in
            // the file.
            for (const Parsed& p : parsed)
                if (p.recurrenceId)
                    replaced[p.uid].insert(*p.recurrenceId);
            auto push = [&](const Parsed& p, qint64 start, bool recurring) {
                const qint64 end = start + p.duration;
                // The span is half open. For 100 to 200, an event from 50 to 100 is out and one
                // from 150 to 250 is in. An event without length needs its own test: at 100 its
                // end is not after the span's start, yet it belongs in; at 200 it is out.
                const bool overlaps = p.duration > 0 ? (start < hi && end > lo) : (start >= lo && start < hi);
                if (!overlaps || out.size() >= maxEventsPerRead)
                    return;
                SystemEvent e;
                e.calendarId = id;
                e.file = f.fileName();
                e.uid = p.uid;
                e.identifier = id + QLatin1Char('/') + e.file + QLatin1Char('/') + p.uid;
                // Occurrences of a series share file and uid, so the start in seconds tells them
                // apart, as in "work/a.ics/U1@1700000000".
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
                // A single event and an exception each stand for one date. The exception carries
                // its own start and still counts as part of a series.
                if (p.rule.empty() || p.recurrenceId) {
                    push(p, p.start, p.recurrenceId.has_value());
                    continue;
                }
                // A rule that is not followed shows the series once, at its first start, and still
                // marks it as recurring.
                if (!p.expands) {
                    push(p, p.start, true);
                    continue;
                }
                for (const qint64 s : IcalCodec::occurrences(p, lo, hi, replaced.value(p.uid), budget))
                    push(p, s, true);
            }
        }
    }
    // Sorting comes after the cap, so a full result holds the events met first in folder and file
    // order, not the earliest in time.
    std::stable_sort(out.begin(), out.end(), [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    return out;
}

std::optional<SystemEvent> SystemCalendars::add(const QString& title, QDate day, std::optional<int> minutes,
                                                const QString& notes, const QString& calendarId, QString* error)
{
    // Held to the end, so read() cannot list or parse files while the new one is being written.
    QMutexLocker lock(&IcsFolderCache::lock());
    auto fail = [&](const QString& why) -> std::optional<SystemEvent> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto found = find(calendarId);
    if (!found || !found->calendar.writable)
        return fail(QStringLiteral("The calendar cannot be written."));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Also the fallback for a timed event whose minutes give no valid time of day.
    qint64 start = LocalTime::startOfDay(zone, day);
    qint64 end = 0;
    if (minutes) {
        // 570 minutes give 9 and 30, so 9:30. 1440 give hour 24, which instant() refuses, and the
        // start of the day remains.
        if (auto at = LocalTime::instant(zone, day, *minutes / 60, *minutes % 60))
            start = *at;
        end = start + 3600;
    } else {
        // Asks for the next day's start instead of adding 86400 seconds, since a day with a clock
        // change can last 23 or 25 hours.
        end = LocalTime::startOfDay(zone, day.addDays(1));
    }
    // The generated uid also names the file, so no text from the title reaches the path.
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const Component cal = IcalCodec::newCalendar(uid, title, notes, !minutes, start, end,
                                                   Clock::system().now().toSecsSinceEpoch());
    const QString file = uid + QStringLiteral(".ics");
    if (!writeAtomically(found->dir + QLatin1Char('/') + file, IcalCodec::serialise(cal.get())))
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
    // The name has to equal an entry of the folder's own listing. One with a path in it, such as
    // "../a.ics", never matches and so cannot lead out of the calendar.
    if (!QDir(dir).entryList({QStringLiteral("*.ics")}, QDir::Files).contains(file))
        return std::nullopt;
    return dir + QLatin1Char('/') + file;
}

} // namespace

bool SystemCalendars::remove(const SystemEvent& event)
{
    QMutexLocker lock(&IcsFolderCache::lock());
    const auto found = find(event.calendarId);
    if (!found || !found->calendar.writable)
        return false;
    const auto path = fileOf(found->dir, event.file);
    if (!path)
        return false;
    // Parsed afresh from disk, not taken from the cache, because the whole tree is written back
    // and must keep the file's other contents.
    Component root = IcalCodec::parseFile(*path);
    if (!root)
        return false;
    icalcomponent* ev = IcalCodec::master(root.get(), event.uid);
    if (!ev)
        return false;
    bool ok = false;
    if (event.recurring) {
        // Dates hold seconds as a floating-point number; rounding restores the whole second, where
        // truncation could land one too low.
        const qint64 at = static_cast<qint64>(std::llround(event.start.unixSeconds()));
        IcalCodec::exclude(ev, event.allDay, at);
        ok = writeAtomically(*path, IcalCodec::serialise(root.get()));
    } else {
        // The last event takes its file with it. With others present, only this one leaves the
        // tree and the rest is written back.
        if (IcalCodec::eventCount(root.get()) <= 1) {
            ok = QFile::remove(*path);
        } else {
            IcalCodec::removeEvent(root.get(), ev);
            ok = writeAtomically(*path, IcalCodec::serialise(root.get()));
        }
    }
    // A failed write leaves version and caches alone, so observers do not reload for nothing.
    if (ok)
        bump();
    return ok;
}

bool SystemCalendars::save(const SystemEvent& edited, bool times)
{
    QMutexLocker lock(&IcsFolderCache::lock());
    const auto found = find(edited.calendarId);
    if (!found || !found->calendar.writable)
        return false;
    const auto path = fileOf(found->dir, edited.file);
    if (!path)
        return false;
    Component root = IcalCodec::parseFile(*path);
    if (!root)
        return false;
    icalcomponent* ev = IcalCodec::master(root.get(), edited.uid);
    if (!ev)
        return false;
    // Goes to the component that master() finds for the uid, whichever occurrence was edited, so
    // for a series the text is not limited to one date.
    IcalCodec::setTitleAndNotes(ev, edited.title, edited.notes);
    // An occurrence carries its own date; written here, it would move the start of the whole
    // series.
    if (times && !edited.recurring)
        IcalCodec::setTimes(ev, edited.allDay, static_cast<qint64>(std::llround(edited.start.unixSeconds())),
                 static_cast<qint64>(std::llround(edited.end.unixSeconds())));
    const bool ok = writeAtomically(*path, IcalCodec::serialise(root.get()));
    if (ok)
        bump();
    return ok;
}

QStringList SystemCalendars::ownAddresses() const
{
    QStringList out;
    for (const QString& a : Settings::shared().value(addressesKey).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << IcalCodec::address(a.toUtf8().constData());
    return out;
}

bool SystemCalendars::trusted(const SystemEvent& event) const
{
    if (event.attendees.empty())
        return true;
    const QStringList own = ownAddresses();
    // Checked before the attendee list, so an organiser who is also listed there needs no accepted
    // status. An empty organiser is never compared.
    if (!event.organizer.isEmpty() && own.contains(event.organizer))
        return true;
    // The first attendee entry with one of the user's addresses decides; later entries are not
    // looked at.
    for (const auto& a : event.attendees)
        if (own.contains(a.address))
            return a.status == QLatin1String("ACCEPTED") || a.status == QLatin1String("TENTATIVE");
    return false;
}

} // namespace vesk

#include "moc_system_calendars.cpp"
