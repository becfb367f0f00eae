#pragma once
// The orders registry: running consoles, their titles, sessions and statuses, the thread of
// orders, replies and notes, and the bookkeeping of delivery and reply pick-up. One object for
// the life of the process, main thread only. Nothing in it is stored on disk.
//
// Observing: every field has a getter, a setter that notifies only when the new whole value
// differs from the current one, and an edit function that changes the field in place and
// always notifies. Observers connect to `changed(field)`.
#include "board/board_document.h"
#include "common/agent_status.h"
#include "common/events.h"
#include "orders/mentions.h"
#include "orders/order_language.h"
#include "platform/notify/notifier.h"
#include "platform/terminal/terminal_session.h"

#include <QFuture>
#include <QStringList>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class StatusPass;

class Orders : public QObject {
    Q_OBJECT
public:
    // One line of the orders thread.
    struct Entry {
        enum class Kind { order, reply, note };
        QUuid id;
        QDateTime date;
        std::optional<QUuid> tile;
        QString text;
        Kind kind = Kind::note;
        bool operator==(const Entry&) const = default;
    };

    // An order queued for a console that waits for the user's permission.
    struct Pending {
        QUuid tile;
        QString text;
        QDateTime until;
        std::optional<QUuid> lead;
        bool operator==(const Pending&) const = default;
    };

    // A hash of a console's last visible text and when that text last changed.
    struct Screen {
        int hash = 0;
        QDateTime changed;
        bool operator==(const Screen&) const = default;
    };

    enum class Field {
        terminals, status, hookStatus, hookAt, titles, screens, thread, threadOpen, focusRequest, draft,
        awaitingResume, pending, previewed, sessions, nextReply, lastPaste, waiting,
    };
    Q_ENUM(Field)

    static Orders& shared();

    // The key by which tile, group and orchestrator names are matched and made unique:
    // the name lower-cased with every whitespace character removed.
    static QString key(const QString& name);

    // The order language (order_language.h) and mention suggestions (mentions.h).
    using Command = OrderCommands::Command;
    using Mention = OrderMention;
    static std::optional<Command> parse(const QString& line) { return OrderLanguage::parse(line); }
    static std::optional<Command> parseOrchestration(const QStringList& words)
    {
        return OrderLanguage::parseOrchestration(words);
    }
    static std::vector<Tile> resolve(const QStringList& names, const std::vector<Tile>& tiles,
                                     const std::vector<Board::Group>& groups)
    {
        return OrderLanguage::resolve(names, tiles, groups);
    }
    static std::optional<QString> mentionQuery(const QString& line) { return Mentions::query(line); }
    static std::vector<Mention> mentions(const QString& query, const std::vector<Tile>& tiles,
                                         const std::vector<Board::Group>& groups)
    {
        return Mentions::suggestions(query, tiles, groups);
    }

    // How the registry reads the agents' session transcripts. The consoles install the
    // transcript reader; until then no console has replies.
    struct Transcripts {
        // A session's final replies, oldest first.
        std::function<QStringList(const std::optional<QUuid>&)> replies;
        // Reply number `after` (from 0) as soon as it exists; nothing after `timeout` seconds.
        // The future finishes on the main thread.
        std::function<QFuture<std::optional<QString>>(const std::optional<QUuid>&, int after, double timeout)> nextReply;
    };
    void setTranscripts(Transcripts transcripts) { m_transcripts = std::move(transcripts); }
    QStringList replies(const std::optional<QUuid>& session) const;
    QFuture<std::optional<QString>> nextReply(const std::optional<QUuid>& session, int after, double timeout) const;

    // The time limits of delivery and reply pick-up (tests shorten them).
    struct Limits {
        double queueSeconds = 900;   // a queued order is dropped after this
        int submitDelayMs = 150;     // the carriage return follows the paste by this
        double busySeconds = 3;      // a console counts as busy this long after a paste
        double replySeconds = 1800;  // the wait for an order's reply
        double briefSeconds = 240;   // the wait for a handoff's brief
    };
    static Limits& limits();

    // Whether a turn is running in the console, as its hooks last reported (working, or
    // waiting for the user's permission).
    bool turnRunning(const QUuid& tile) const;

#define VESK_ORDERS_FIELD(Type, name, Name)                                                                  \
public:                                                                                                      \
    const Type& name() const { return m_##name; }                                                            \
    void set##Name(const Type& value)                                                                        \
    {                                                                                                        \
        if (m_##name == value)                                                                               \
            return;                                                                                          \
        m_##name = value;                                                                                    \
        Q_EMIT changed(Field::name);                                                                         \
    }                                                                                                        \
    template <class Fn> void edit##Name(Fn&& fn)                                                             \
    {                                                                                                        \
        fn(m_##name);                                                                                        \
        Q_EMIT changed(Field::name);                                                                         \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type m_##name{};

    using Terminals = QHash<QUuid, QPointer<TerminalSession>>;
    using Statuses = QHash<QUuid, AgentStatus>;
    using Dates = QHash<QUuid, QDateTime>;
    using Titles = QHash<QUuid, QString>;
    using Screens = QHash<QUuid, Screen>;
    using Sessions = QHash<QUuid, QUuid>;
    using ReplyIndexes = QHash<QUuid, int>;

    VESK_ORDERS_FIELD(Terminals, terminals, Terminals)
    VESK_ORDERS_FIELD(Statuses, status, Status)
    VESK_ORDERS_FIELD(Statuses, hookStatus, HookStatus)
    VESK_ORDERS_FIELD(Dates, hookAt, HookAt)
    VESK_ORDERS_FIELD(Titles, titles, Titles)
    VESK_ORDERS_FIELD(Screens, screens, Screens)
    VESK_ORDERS_FIELD(QList<Entry>, thread, Thread)
    VESK_ORDERS_FIELD(bool, threadOpen, ThreadOpen)
    VESK_ORDERS_FIELD(int, focusRequest, FocusRequest)
    VESK_ORDERS_FIELD(std::optional<QString>, draft, Draft)
    VESK_ORDERS_FIELD(QSet<QUuid>, awaitingResume, AwaitingResume)
    VESK_ORDERS_FIELD(QList<Pending>, pending, Pending)
    VESK_ORDERS_FIELD(QSet<QString>, previewed, Previewed)
    VESK_ORDERS_FIELD(Sessions, sessions, Sessions)
    VESK_ORDERS_FIELD(ReplyIndexes, nextReply, NextReply)
    VESK_ORDERS_FIELD(Dates, lastPaste, LastPaste)
    VESK_ORDERS_FIELD(QSet<QString>, waiting, Waiting)
#undef VESK_ORDERS_FIELD

public:
    // Appends a note about `tile` (or a general one) to the thread.
    void note(const QString& text, std::optional<QUuid> tile = std::nullopt);

    // The status pass: merges each console's screen and hook state into `status`, announces
    // changes, raises needs-you notifications, keeps the launcher count and looks for local
    // servers on changed screens (status_pass.h). Every second, and after every hook event.
    void tick();

    // Types `text` into the console as a bracketed paste and submits it, queues it while the
    // console waits for the user's permission, or notes that the console does not run.
    // `title` names the console in notes; `lead` is the console that awaits its report.
    // Writes only notes: the order's own thread line is the caller's.
    void deliver(const QString& text, const QUuid& tile, const QString& title,
                 std::optional<QUuid> lead = std::nullopt);
    // Types `text` into the console's input without submitting it.
    void insert(const QString& text, const QUuid& tile);
    // Asks whether to stop the console's agent ("Stop the <title> session?") and, on "Stop",
    // ends its process group (SIGTERM, SIGKILL after the grace period). The tile stays; the
    // console notices the exit itself. Nothing without a running console.
    void stopSession(const QUuid& tile);
    // Answers the stop question: true for "Stop". Installed by the window; unset, nothing stops.
    using StopQuestion = std::function<bool(const QString& message, const QString& info)>;
    static StopQuestion& stopQuestion();
    // Works off the queue: at most one order per free console, drops the expired ones and
    // those whose console is gone. Run after each status pass.
    void flush();
    // A console's visible rows, top to bottom, joined by line feeds (never the scrollback).
    static QString visibleText(const TerminalSession& terminal);
    // Whether a screen text shows the agent program's question to trust the folder, or its
    // permission question with numbered choices.
    static bool isPrompt(const QString& text);

    // The time of the registry's passes and records. Tests may set their own clock; none
    // restores the real one.
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock);

    // A user notification with this body; one with the same id replaces it. Nothing while the
    // application is in front or without a notifier.
    void notify(const QString& body, const QString& id);
    // Where notifications and the launcher count go; taken over (none: nowhere). Clicking a
    // notification whose id is a tile id focuses that tile.
    void setNotifier(Notifier* notifier);
    Notifier* notifier() const { return m_notifier; }
    // Whether the application is in front; unset, it never is.
    void setInFront(std::function<bool()> inFront) { m_inFront = std::move(inFront); }
    // Consoles that need the user, as the last status pass counted them.
    int badge() const { return m_badge; }

    // Keeps the board-derived fields (`titles` and `sessions` of the consoles listed there)
    // in step with `document`'s signals; none: stops following. The open board's document is
    // followed from the moment it is registered with Orchestration.
    void follow(BoardDocument* document);

Q_SIGNALS:
    void changed(vesk::Orders::Field field);
    void badgeChanged(int count);

private:
    Orders();
    void onAgentStatus(const Events::AgentStatusChanged::Payload& event);
    void mirrorTile(const QUuid& id);
    void mirrorAll();
    void paste(const QString& text, const QUuid& tile, std::optional<QUuid> lead);
    void awaitReply(const QUuid& session, int index, const QUuid& tile, const QString& title,
                    std::optional<QUuid> lead);

    Transcripts m_transcripts;

    QPointer<BoardDocument> m_document;
    QMetaObject::Connection m_followed[3];

    ::QTimer m_timer;

    friend class StatusPass;
    void setBadge(int count);
    StatusPass* m_pass = nullptr;
    QPointer<Notifier> m_notifier;
    std::function<bool()> m_inFront;
    int m_badge = 0;
};

} // namespace vesk
