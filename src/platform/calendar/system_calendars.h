#pragma once
// The user's system calendars: a vdir, that is a folder of calendars, each a folder of .ics
// files (the layout that calendar sync tools keep, so calendars synced by them appear here),
// read and written with libical. The root is the setting "calendarsFolder", by default
// $XDG_DATA_HOME/Vesk/Calendars. A calendar is a folder directly under the root, or one level
// deeper under an account folder (a folder that holds only folders); its optional files
// "displayname" and "color" give its title and colour, as sync tools write them.
//
// Access is the user's consent, asked once and kept in the setting "calendarAccess"; without
// it nothing is listed, read or written. Calendar identifiers (from board files or agents) are
// only ever looked up among the enumerated calendars, never joined into a path; new event
// files get generated names; files are replaced atomically; a file of another program is
// rewritten only when that event is edited or removed here.
//
// One object for the life of the process, main thread only.
#include "common/date.h"

#include <QDate>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

struct SystemCalendar {
    QString id;      // path below the root, "/"-separated ("work", "google/home")
    QString title;   // "displayname", else the folder name
    QString source;  // the account folder's name, else "Local"
    QString color;   // "#rrggbb" from "color", else empty
    bool writable = false;

    // "source · title"
    QString fullName() const;
};

struct SystemEvent {
    struct Attendee {
        QString address;  // lower case, without "mailto:"
        QString status;   // PARTSTAT upper case; empty when none
    };

    QString identifier;  // stable for one occurrence: calendar, file, uid and occurrence
    QString calendarId;
    QString file;        // the file name inside the calendar folder
    QString uid;
    QString title;
    QString notes;
    Date start;
    Date end;            // exclusive: the next midnight for an all-day event of one day
    bool allDay = false;
    bool recurring = false;  // an occurrence of a series
    QString organizer;       // lower case, without "mailto:"
    std::vector<Attendee> attendees;
};

class SystemCalendars : public QObject {
    Q_OBJECT
public:
    enum class Status { notDetermined, denied, granted };

    static SystemCalendars& shared();

    // The consent, as stored.
    Status status() const;
    // Stores a consent; tells observers (and raises `version`) when it changed.
    void setStatus(Status status);
    // Rises with every change of the calendars on disk seen here, every add, edit and remove
    // made here and every completed access request.
    int version() const { return m_version; }

    QString root() const;

    // The calendars, sorted by source, then title (plain character order, stable); empty
    // without access.
    std::vector<SystemCalendar> calendars() const;
    // The enumerated calendar with that identifier; nothing without access or for an unknown one.
    std::optional<SystemCalendar> calendar(const QString& id) const;

    // The events of the named calendars that overlap [from, to), series expanded, ordered by
    // start. Unknown identifiers are skipped; none known (or no access): empty, nothing read.
    std::vector<SystemEvent> events(const QStringList& ids, Date from, Date to) const;

    // The same read in two steps, so the files can be read off the main thread: `query` looks
    // the calendars up (main thread), `read` reads their files (any thread; reads and the
    // writes made here take turns, a file at a time). Queries of one span and one `version`
    // are equal.
    //
    // A read is bounded whatever the files hold: each file gives at most
    // IcalCodec::Budget::occurrences occurrences of its series, some rules are not followed
    // (IcalCodec::expandable), and a read returns at most maxEventsPerRead events (the
    // earliest files' first).
    struct Query {
        std::vector<std::pair<QString, QString>> folders;  // calendar id and its folder
        qint64 from = 0;
        qint64 to = 0;
        int version = 0;
        friend bool operator==(const Query&, const Query&) = default;
    };
    Query query(const QStringList& ids, Date from, Date to) const;
    static std::vector<SystemEvent> read(const Query& query);
    static constexpr std::size_t maxEventsPerRead = 5000;

    // Adds an event in a new file: all day (minutes absent) or one hour from `day` at
    // minutes / 60 : minutes % 60 (next existing time; `day`'s start when there is none).
    // Nothing (and `error` set) without access, for an unknown or read-only calendar, or when
    // the file cannot be written.
    std::optional<SystemEvent> add(const QString& title, QDate day, std::optional<int> minutes, const QString& notes,
                                   const QString& calendarId, QString* error = nullptr);
    // Removes one occurrence: the whole file's event for a single event, an exception date
    // for an occurrence of a series. False when nothing could be removed.
    bool remove(const SystemEvent& event);
    // Writes title and notes of `edited` into the event's file, and with `times` its all-day
    // flag, start and end (never for an occurrence of a series). False when it could not.
    bool save(const SystemEvent& edited, bool times);

    // The user's own addresses (setting "calendarAddresses", comma separated, lower case).
    QStringList ownAddresses() const;
    // The event is the user's own: no attendees, the user organises it, or the user accepted
    // or tentatively accepted it.
    bool trusted(const SystemEvent& event) const;

    // Puts the question and calls `answer` (now or later) with whether access is granted.
    using Asker = std::function<void(std::function<void(bool granted)> answer)>;
    // Asks the consent question once (when not determined yet) through `ask`, the asker of the
    // view that requests it; without one nothing happens. Then `version` rises (after the
    // answer, when asked). A request while the question is open adds nothing.
    void requestAccess(const Asker& ask);

    // Tests and the bench point the object at another root.
    void setRoot(const QString& root);

Q_SIGNALS:
    void changed();

private:
    SystemCalendars();
    void bump();
    void watch();
    struct Scan {
        QString dir;
        SystemCalendar calendar;
    };
    std::vector<Scan> scan() const;
    std::optional<Scan> find(const QString& id) const;

    // The enumerated calendars, read again after any change seen and at least every few
    // seconds.
    mutable std::optional<std::vector<Scan>> m_scan;
    mutable qint64 m_scannedAt = 0;

    int m_version = 0;
    QString m_root;
    bool m_asking = false;
    QFileSystemWatcher m_watcher;
};

} // namespace vesk
