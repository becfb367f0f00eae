#pragma once
// The live state of the running consoles: the status each shows (merged by the status pass from
// its screen and its hooks), the hook reports, the screens' hashes, the consoles that wait for
// the resume answer, and the needs-you notifications and launcher count that follow the
// statuses. A console's title and session id are its tile's, read from the open board's document
// whenever asked, never copied; the terminals themselves are looked up in `Terminals`, never
// kept. Main thread only; nothing is stored on disk.
#include "common/agent_status.h"
#include "common/observed_field.h"

#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

class BoardDocument;
class Clock;
class Notifier;
class Orchestration;
class StatusPass;
class Terminals;

class ConsoleStatus : public QObject {
    Q_OBJECT
public:
    // A hash of a console's last visible text and when that text last changed.
    struct Screen {
        int hash = 0;
        QDateTime changed;
        bool operator==(const Screen&) const = default;
    };

    using Statuses = QHash<QUuid, AgentStatus>;
    using Dates = QHash<QUuid, QDateTime>;
    using Titles = QHash<QUuid, QString>;
    using Screens = QHash<QUuid, Screen>;
    using Sessions = QHash<QUuid, QUuid>;

    // Runs a status pass after every hook report, within a second of a console's screen changing
    // or a console starting or stopping, and when a status is due to move with time alone (a
    // screen growing still, a hook report going stale); a board whose statuses cannot move
    // without news runs none. Passes go by `clock`'s time. It follows
    // the board open in `orchestration` (which outlives it) and stores a session a hook reports
    // on that board through its command channel; none: it follows no board and stores nothing.
    ConsoleStatus(Terminals& terminals, Clock& clock, Orchestration* orchestration, QObject* parent = nullptr);
    ~ConsoleStatus() override;

    Terminals& terminals() const { return m_terminals; }
    Clock& clock() const { return m_clock; }

    VESK_OBSERVED_FIELD(Statuses, status, Status)
    VESK_OBSERVED_FIELD(Statuses, hookStatus, HookStatus)
    VESK_OBSERVED_FIELD(Dates, hookAt, HookAt)
    VESK_OBSERVED_FIELD(Screens, screens, Screens)
    VESK_OBSERVED_FIELD(QSet<QUuid>, awaitingResume, AwaitingResume)
    // Local server addresses already looked at, by console (server_preview.h).
    VESK_OBSERVED_FIELD(QSet<QString>, previewed, Previewed)

public:
    // The tile's title on the followed board; `fallback` for a tile it does not have or one
    // without a title.
    QString title(const QUuid& tile, const QString& fallback = {}) const;
    // The tile's session id on the followed board; none for a tile it does not have or one
    // without a session.
    std::optional<QUuid> session(const QUuid& tile) const;
    // The titles and the session ids of the consoles that run now (those with a title, those
    // with a session).
    Titles titles() const;
    Sessions sessions() const;

    // Whether a turn is running in the console, as its hooks last reported (working, or
    // waiting for the user's permission).
    bool turnRunning(const QUuid& tile) const;

    // The console's current turn was interrupted (its agent was sent Escape): no turn runs and
    // the console shows idle at once, without waiting for its screen to grow still or a working
    // hook report to go stale. This lasts until the hooks report again or the screen changes
    // StatusPass::kInterruptSettled after the interrupt (an agent without hooks went on).
    // Nothing for a console that does not run.
    void interrupted(const QUuid& tile);

    // The status pass: merges each console's screen and hook state into `status`, announces
    // changes, raises needs-you notifications, keeps the launcher count and looks for local
    // servers on changed screens (status_pass.h); then `passed`.
    void tick();
    // Asks for a pass no later than `delay` from now (one due sooner stays).
    void passWithin(std::chrono::milliseconds delay);
    // Whether a pass is waiting to run.
    bool passPending() const { return m_timer.isActive(); }

    // A user notification with this body; one with the same id replaces it. Nothing while the
    // application is in front or without a notifier.
    void notify(const QString& body, const QString& id);
    // Where notifications and the launcher count go; taken over (none: nowhere). Clicking a
    // notification whose id is a tile id asks for that tile (tileActivated).
    void setNotifier(Notifier* notifier);
    Notifier* notifier() const;
    // Whether the application is in front; unset, it never is.
    void setInFront(std::function<bool()> inFront) { m_inFront = std::move(inFront); }
    // Consoles that need the user, as the last status pass counted them.
    int badge() const { return m_badge; }

    // Reads titles and sessions from `document` and announces their changes; none: stops
    // following (no console has a title or a session then). The open board's document is
    // followed from the moment it is registered with the orchestration handed in.
    void follow(BoardDocument* document);
    BoardDocument* document() const;

Q_SIGNALS:
    void statusChanged();
    void hookStatusChanged();
    void hookAtChanged();
    // A tile of the followed board was renamed or removed, or another board is followed.
    void titlesChanged();
    void screensChanged();
    void awaitingResumeChanged();
    // A tile of the followed board has a new session id or was removed, or another board is
    // followed.
    void sessionsChanged();
    void previewedChanged();
    void badgeChanged(int count);
    // A status pass ended (the queue of orders is worked off after it).
    void passed();
    // The user clicked a notification about this tile: the board brings it into view.
    void tileActivated(QUuid tile);

private:
    friend class StatusPass;
    void onHookReport(const QUuid& tile, AgentStatus status, const std::optional<QUuid>& session);
    void setBadge(int count);

    Terminals& m_terminals;
    Clock& m_clock;
    Orchestration* m_orchestration;
    StatusPass* m_pass = nullptr;
    ::QTimer m_timer;
    QPointer<BoardDocument> m_document;
    QMetaObject::Connection m_followed[3];
    QPointer<Notifier> m_notifier;
    std::function<bool()> m_inFront;
    int m_badge = 0;
};

} // namespace vesk
