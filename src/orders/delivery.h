#pragma once
// Delivery of orders into consoles: typing them in as pastes (bracketed while the program asked
// for it), the queue of orders that wait for a console to stop asking the user for permission,
// the pick-up of each order's reply from the session transcript into the thread, and stopping a
// console's agent when the user says so. Main thread only; nothing is stored on disk.
#include "common/observed_field.h"
#include "orders/replies.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

class Clock;
class ConsoleStatus;
class OrderThread;
class Prompts;
class Terminals;

class Delivery : public QObject {
    Q_OBJECT
public:
    // An order queued for a console that waits for the user's permission.
    struct Pending {
        QUuid tile;
        QString text;
        QDateTime until;
        std::optional<QUuid> lead;
        bool operator==(const Pending&) const = default;
    };

    // The time limits of delivery and reply pick-up (tests shorten them on their own set).
    struct Limits {
        double queueSeconds = 900;   // a queued order is dropped after this
        int submitDelayMs = 150;     // the carriage return follows the paste by this
        double busySeconds = 3;      // a console counts as busy this long after a paste
        double replySeconds = 1800;  // the wait for an order's reply
        double briefSeconds = 240;   // the wait for a handoff's brief
    };
    Limits& limits() { return m_limits; }
    const Limits& limits() const { return m_limits; }

    // How replies are read from the agents' session transcripts. Unset, no console has replies.
    struct Transcripts {
        // A session's final replies, oldest first.
        std::function<QStringList(const std::optional<QUuid>&)> replies;
        // Reply number `after` (from 0) as soon as it exists; nothing after `timeout` seconds.
        // The future finishes on the main thread.
        std::function<QFuture<std::optional<QString>>(const std::optional<QUuid>&, int after, double timeout)> nextReply;
    };

    using ReplyIndexes = QHash<QUuid, int>;
    using Dates = QHash<QUuid, QDateTime>;

    // Types into `terminals`, reads the consoles' state from `consoles` and writes notes and
    // replies into `thread`. The queue is worked off after every status pass of `consoles`.
    Delivery(Terminals& terminals, ConsoleStatus& consoles, OrderThread& thread, Clock& clock,
             QObject* parent = nullptr);

    // Replies read from claude's session transcripts (ClaudeSessions).
    static Transcripts claudeTranscripts();

    // The clock it stamps by.
    Clock& clock() const { return m_clock; }

    void setTranscripts(Transcripts transcripts) { m_transcripts = std::move(transcripts); }
    const Transcripts& transcripts() const { return m_transcripts; }
    QStringList replies(const std::optional<QUuid>& session) const;
    QFuture<std::optional<QString>> nextReply(const std::optional<QUuid>& session, int after, double timeout) const;

    // The leads waiting for their teammates' replies.
    TeamReports& reports() { return m_reports; }

    // Where the stop question is asked; none: nothing is asked and nothing stops.
    void setPrompts(Prompts* prompts) { m_prompts = prompts; }
    Prompts* prompts() const { return m_prompts; }

    // Orders waiting for their console.
    VESK_OBSERVED_FIELD(QList<Pending>, pending, Pending)
    // Per console, the index of the reply the next order's reply follows.
    VESK_OBSERVED_FIELD(ReplyIndexes, nextReply, NextReply)
    // When each console was last typed into.
    VESK_OBSERVED_FIELD(Dates, lastPaste, LastPaste)
    // The replies being waited for ("SESSION#index").
    VESK_OBSERVED_FIELD(QSet<QString>, waiting, Waiting)

public:
    // Types `text` into the console as one paste (bracketed while the program asked for it) and
    // submits it, queues it while the console waits for the user's permission, or notes that
    // the console does not run.
    // `title` names the console in notes; `lead` is the console that awaits its report.
    // Writes only notes: the order's own thread line is the caller's.
    void deliver(const QString& text, const QUuid& tile, const QString& title,
                 std::optional<QUuid> lead = std::nullopt);
    // Types `text` into the console's input without submitting it.
    void insert(const QString& text, const QUuid& tile);
    // Asks whether to stop the console's agent ("Stop the <title> session?") and, on "Stop",
    // ends its process group (SIGTERM, SIGKILL after the grace period). The tile stays; the
    // console notices the exit itself. Nothing without a running console. Returns before the
    // question is on screen; the answer acts later.
    void stopSession(const QUuid& tile);
    // Interrupts the console's current turn (Escape, as a user stops an agent): the turn is over
    // at once for the console's status, and the reply it owed is no longer awaited before the
    // next order's. Nothing without a running console.
    void interrupt(const QUuid& tile);
    // Works off the queue: at most one order per free console, drops the expired ones and
    // those whose console is gone.
    void flush();

Q_SIGNALS:
    void pendingChanged();
    void nextReplyChanged();
    void lastPasteChanged();
    void waitingChanged();

private:
    // A reply being waited for: whose it is, and every lead told when it comes.
    struct ReplyWait {
        QUuid tile;
        QString title;
        QList<QUuid> leads;
    };

    void awaitPass();
    void paste(const QString& text, const QUuid& tile, std::optional<QUuid> lead);
    void awaitReply(const QUuid& session, int index, const QUuid& tile, const QString& title,
                    std::optional<QUuid> lead);

    Terminals& m_terminals;
    ConsoleStatus& m_consoles;
    OrderThread& m_thread;
    Clock& m_clock;
    Prompts* m_prompts = nullptr;
    Transcripts m_transcripts;
    TeamReports m_reports;
    Limits m_limits;
    QHash<QString, ReplyWait> m_replyWaits;  // by session and reply index
};

} // namespace vesk
