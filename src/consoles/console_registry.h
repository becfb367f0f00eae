#pragma once
// The running consoles of the open board, keyed by tile id. A console owns its terminal session
// (the pseudo-terminal, the program and the screen model) and the rules of its life: whether a
// claude conversation is continued (the resume question), the first prompt handed over once,
// the start counter, the exit status, restarts and "start over" with a new session id. The
// terminals of the running programs are handed out through terminals(); a console that waits
// for the resume answer is listed with the consoles' status it is handed (setConsoleStatus).
//
// Views (a tile's terminal, a studio) attach to a console and detach from it; building, hiding or
// destroying a view never stops the program. Only closing the tile (close()), leaving its board
// (the document replaced by a board without the tile) or quitting (shutdown()) ends it, with its
// whole process group. Main thread only.
#include "board/board_fwd.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace vesk {

class TerminalSession;

class Console : public QObject {
    Q_OBJECT
public:
    // How a program ended: its exit status, or nothing when a signal ended it; `reason` when it
    // was never started (and why).
    struct Exit {
        std::optional<int> code;
        std::optional<QString> reason;
        // The agent refused the console's session id (see ConsoleLaunch::sessionRefusal): the
        // way on is a new session.
        std::optional<QString> refusal;
        QString message() const;
        bool operator==(const Exit&) const = default;
    };

    ~Console() override;

    const Tile& tile() const { return *m_tile; }
    QUuid id() const;
    std::optional<QUuid> session() const { return m_session; }
    // Nothing while the user has not answered the resume question.
    std::optional<bool> resume() const { return m_resume; }
    std::optional<Exit> exit() const { return m_exit; }
    // How often the program was started again after its first launch.
    int restarts() const { return m_restarts; }
    // The terminal of the current run (kept after the program ended, to show its last screen);
    // none while the resume question is open.
    TerminalSession* terminal() const;
    // The program of the current run; 0 when none was started.
    pid_t pid() const;
    // Opened to start in its turn (ConsoleRegistry::Start::queued) and not started yet: no
    // terminal yet, nothing asked.
    bool queued() const { return m_queued; }

    // The first prompt handed to the program at this launch, if any.
    std::optional<QString> firstPrompt() const;
    // The command line for the current state.
    QString command(std::optional<bool> resume) const;

    // The board changed the tile: a new session id (one a hook reported) is taken over; other
    // changes take effect at the next start.
    void setTile(const Tile& tile);

    // Starts the program afresh (taking the running one down first). `newSession` gives a
    // console that has a session id a new one ("start over"), announced with sessionStarted().
    void start(bool resume, bool newSession);

    // Views say they show the console, and whether they are on screen: a console waiting for
    // the resume answer is listed with the orders side while one of its views is visible.
    void attach(const QObject* view);
    void detach(const QObject* view);
    void setShown(const QObject* view, bool shown);

Q_SIGNALS:
    // The resume answer, the exit or the run changed: views rebuild what they show.
    void changed();
    // A new run replaced the terminal (none while the resume question is open).
    void terminalChanged(vesk::TerminalSession* terminal);
    // "Start over" gave the console a new session id.
    void sessionStarted(QUuid session);

private:
    friend class ConsoleRegistry;
    explicit Console(const Tile& tile, QObject* parent);

    void launch();
    // Stops the current run's program without an exit report. `now`: the terminal is deleted at
    // once (no event loop will run again), otherwise after the current event.
    void takeDown(bool now = false);
    void reportExit(std::optional<int> code);
    void removePromptFile();
    void updateAwaiting();
    void setLive(bool live);

    // Never null; held by pointer so that the header only names the tile.
    std::unique_ptr<Tile> m_tile;
    std::optional<QUuid> m_session;
    std::optional<bool> m_resume;
    std::optional<Exit> m_exit;
    int m_restarts = 0;
    bool m_closed = false;
    bool m_queued = false;
    // The current run's program runs: its terminal is handed out by terminals().
    bool m_live = false;
    // Listed as awaiting the resume answer.
    bool m_awaiting = false;

    QPointer<TerminalSession> m_terminal;
    // Set once the running child's exit was reported or it was taken down, so exit is reported
    // at most once per child.
    std::shared_ptr<bool> m_finished;
    std::optional<QString> m_promptFile;
    // Terminal size of the last run, so a restart starts with the size its views gave it.
    int m_columns = 80;
    int m_rows = 24;

    QSet<const QObject*> m_views;
    QSet<const QObject*> m_shown;
};

class ConsoleStatus;
class Orchestration;
class Terminals;

class ConsoleRegistry : public QObject {
    Q_OBJECT
public:
    // The consoles of the board open in `orchestration` (which outlives the registry): its
    // document is followed, and a console's first prompt, once handed over, is cleared from its
    // tile through its command channel. The composition root builds one and hands it to the
    // parts that open, show or close consoles.
    explicit ConsoleRegistry(Orchestration& orchestration, QObject* parent = nullptr);
    // Shuts down (see shutdown()) whatever still runs.
    ~ConsoleRegistry() override;

    // Follows the open board's document (the one registered as the open board, followed by
    // itself): a console whose tile leaves the board is closed, so is every console of a board
    // that another board replaced (a restored snapshot of the same board keeps those of the tiles
    // it has), and a console takes over what the board changes of its tile (a new session id
    // reported by a hook, a new title).
    void follow(BoardDocument* document);

    // When a new console's program starts: at once, or queued, to start from the event loop a
    // few at a time in the order opened (a board opening with many consoles paints first).
    enum class Start { now, queued };

    // The console of `tile`. Made on the first call: it starts (as `start` says) unless a
    // conversation of its session can be continued (then it asks). Later calls hand the tile on
    // to setTile(); one asking for `now` starts a console still queued at once.
    Console* open(const Tile& tile, Start start = Start::now);
    // The console of the tile, if one is open.
    Console* console(const QUuid& tile) const;
    QList<QUuid> tiles() const { return m_consoles.keys(); }

    // The terminals of the consoles whose program runs, looked up each time: a terminal counts
    // from its program's start until the program ends, is stopped or its console goes.
    Terminals& terminals() const;

    // Where the consoles list the resume questions they wait on (built over terminals(), so
    // handed in afterwards); none, or gone: nowhere.
    void setConsoleStatus(ConsoleStatus* status);
    ConsoleStatus* consoleStatus() const;

    // The tile left the board: its program and process group are stopped (SIGTERM, SIGKILL
    // after the grace period), without an exit report, and the console is forgotten.
    void close(const QUuid& tile);
    // Every console is closed at once: each terminal is hung up and each process group gets
    // SIGTERM, side by side, and is followed up as close() does. Nothing is waited for.
    void closeAll();
    // The application quits: closeAll(), then this waits (up to the grace period, then kills)
    // until their process groups are gone.
    void shutdown();
    // Starts the tile's console again (continuing its conversation when there is one to
    // continue); nothing without a console.
    void restart(const QUuid& tile);
    // Every console still asking whether to continue its conversation continues it.
    void resumeAll();

Q_SIGNALS:
    void opened(QUuid tile);
    void closed(QUuid tile);

private:
    friend class Console;
    class RunningTerminals;
    void startQueued();

    // Consoles waiting for their start, oldest first (closed ones are skipped).
    QList<QUuid> m_queue;
    bool m_queueScheduled = false;

    Orchestration& m_orchestration;
    QHash<QUuid, Console*> m_consoles;
    RunningTerminals* m_terminals = nullptr;
    QPointer<ConsoleStatus> m_status;
    QPointer<BoardDocument> m_document;
    QMetaObject::Connection m_removed;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_replaced;
};

} // namespace vesk
