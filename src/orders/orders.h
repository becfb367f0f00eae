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
#include "platform/notify/notifier.h"
#include "platform/terminal/terminal_session.h"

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
