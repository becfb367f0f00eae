#pragma once
// The status pass of the consoles (ConsoleStatus::tick): for every running console, the shown
// status merged from its screen and its hook status, in this order of precedence: a question
// on the screen that waits for the user (needs you), the status the hooks reported (or the idle
// of an interrupted turn), then the screen's stillness (idle once it has not changed for 2 s,
// working before). Each change is posted as Events::TileStatusChanged; a console that starts to
// need the user raises a notification; the launcher count follows the consoles that need the
// user; changed screens are searched for local servers.
//
// Cost: a console's screen is read only when its terminal model reported damage since the
// last pass (or the console is new), so a pass over many quiet consoles reads nothing. A
// pass tells when the next one is due with time alone; damage asks for one within
// `kLatency`, so quiet consoles whose statuses settled wake nothing.
// Main thread.
#include "consoles/server_preview.h"

#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace vesk {

class ConsoleStatus;
class TerminalSession;

class StatusPass : public QObject {
    Q_OBJECT
public:
    // A screen still this long counts as idle.
    static constexpr std::chrono::milliseconds kQuiet{2000};
    // A "needs you" hook status goes when the screen changed this long after the hook event
    // (and shows no question).
    static constexpr std::chrono::milliseconds kNeedsYouAnswered{2000};
    // A "working" hook status goes when both the hook event and the screen are older.
    static constexpr std::chrono::milliseconds kWorkingStale{5000};
    // The idle of an interrupted turn (ConsoleStatus::interrupted) goes when the screen changed
    // this long after the interrupt: the agent went on without a hook saying so.
    static constexpr std::chrono::milliseconds kInterruptSettled{2000};

    // How soon a pass follows a console's screen changing.
    static constexpr std::chrono::milliseconds kLatency{1000};

    StatusPass(ConsoleStatus& consoles, QObject* parent = nullptr);

    // Returns how long until a status would move with time alone (a screen growing still, a
    // working hook status going stale); none: nothing moves until news arrives.
    std::optional<std::chrono::milliseconds> run(const QDateTime& now);

    bool running() const { return m_running; }
    // Screens read by the last pass (the consoles whose screen may have changed).
    int lastReads() const { return m_reads; }

private:
    // What the pass knows of a console's screen between passes.
    struct Watch {
        QPointer<TerminalSession> terminal;
        QMetaObject::Connection damage;
        bool dirty = true;
        bool prompt = false;
    };

    void notifyNeedsYou(const QUuid& tile);

    ConsoleStatus& m_orders;
    QHash<QUuid, Watch> m_watch;
    ServerPreview m_preview;
    int m_reads = 0;
    bool m_running = false;
};

} // namespace vesk
