#pragma once
// A program running in a pseudo-terminal, feeding a TerminalModel. The master side is read by a
// thread of the session's own, which hands what it read to the main loop; the model is fed there
// in bounded slices, so a program that floods its terminal never stalls the window, and the
// program is not held up while the window paints (the terminal holds little more than a frame's
// worth of a fast program's output).
// The session reaps its own child and reports the exit once, with the raw wait status.
// The child leads a session of its own on the terminal and is recorded as a process the
// application started (StartedProcesses). Below, "its group" is the child's process group together
// with the other groups of its session (the jobs a shell starts): they are signalled together.
#include "common/std/started_processes.h"
#include "platform/terminal/terminal_model.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace vesk {

class TerminalSession : public QObject {
    Q_OBJECT
public:
    // Most output fed to the model at once.
    static constexpr int ReadSlice = 64 * 1024;
    // A loop turn feeds slices while output waits, until this long has passed.
    static constexpr int FeedTurnMs = 4;
    // While output streams, the reader hands it to the main loop at most this often (or a
    // ReadSlice at a time), rather than at each read of the terminal (a few KiB); output after a
    // quiet spell is handed over at once.
    static constexpr int HandOverUs = 2000;
    // Most output read ahead of the model; the reader waits while this much is left.
    static constexpr int ReadAhead = 1024 * 1024;
    // After terminate(), the process group gets SIGKILL when the child still runs this long.
    static constexpr int KillGraceMs = int(StartedProcesses::kGrace.count());

    explicit TerminalSession(int columns = 80, int rows = 24, QObject* parent = nullptr);
    // A running child, or processes it left in its group, get SIGTERM and, KillGraceMs later,
    // SIGKILL when the group still lives; the child is reaped later. No finished() is emitted.
    ~TerminalSession() override;

    // Waits (blocking) for the groups of the children whose sessions were destroyed: each is
    // killed once its grace period is over and its leader collected. Runs by itself when the
    // application object is destroyed; a caller quitting on purpose may run it sooner.
    static void finishOrphans();
    // Children of destroyed sessions not yet gone with their group.
    static int orphanCount();

    TerminalModel* model() { return m_model; }
    const TerminalModel* model() const { return m_model; }

    // Starts `program` (a path, or a name searched in the PATH of `environment`) with
    // `arguments` (argv[1]...), exactly `environment` ("NAME=value" entries), in `workingDirectory`
    // (empty: the current one). False when the pseudo-terminal could not be made or a child runs.
    // A program that cannot be executed exits with status 127 after writing why to the terminal.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               const QString& workingDirectory = {});

    // The child's process id; stays readable after it has exited; 0 before start().
    pid_t pid() const { return m_pid; }
    // Started and not yet reaped.
    bool isRunning() const { return m_pid > 0 && !m_reaped; }

    // Bytes to the program, in order; what the pseudo-terminal cannot take at once is queued.
    void send(const QByteArray& bytes);
    // The text without control characters (tab and line feed kept) in one write, wrapped in
    // ESC[200~ / ESC[201~ while the program has bracketed paste on (TerminalModel::typedPaste).
    void sendPaste(const QString& text);

    // Resizes the model and tells the program (TIOCSWINSZ, which sends it SIGWINCH).
    void resize(int columns, int rows);
    int columns() const { return m_model->columns(); }
    int rows() const { return m_model->rows(); }
    QStringList visibleLines() const { return m_model->visibleLines(); }
    // Feeds the model what the program wrote and the terminal still holds (without waiting).
    void drainPending() { drainOutput(4 * 1024 * 1024); }

    // SIGTERM to the child's process group; SIGKILL to the group KillGraceMs later if the child,
    // or a process of its group, still runs by then.
    void terminate();

    // Whether mouse events may be reported to the program at all (a user choice, default on).
    bool allowMouseReporting() const { return m_allowMouse; }
    void setAllowMouseReporting(bool allow) { m_allowMouse = allow; }
    TerminalMouseMode mouseMode() const { return m_model->mouseMode(); }
    int encodeMouseButton(int button, bool release, bool shift, bool meta, bool control) const
    {
        return m_model->encodeMouseButton(button, release, shift, meta, control);
    }
    // Sends the report for the button flags at cell (col, row); the pixel position is accepted
    // for callers that have it, the supported encodings report cells only.
    void sendMouseReport(int buttonFlags, int col, int row, int pixelX = 0, int pixelY = 0,
                         bool release = false);

Q_SIGNALS:
    // Once per child, on the main thread, after its last output has been fed to the model.
    // The raw wait status (decode with WIFEXITED/WEXITSTATUS), or none when another party reaped
    // the child first.
    void finished(std::optional<int> rawWaitStatus);

private:
    struct Reader;
    // Feeds the model a slice of what the reader handed over.
    void onReadable();
    void onWritable();
    void onChildEvent();
    // Reads what is waiting on the master; true when the other side has closed (EOF or EIO).
    bool drainOutput(size_t limit);
    void reportExit();
    void writeQueued();

    TerminalModel* m_model;
    int m_master = -1;
    int m_pidfd = -1;
    pid_t m_pid = 0;
    bool m_exited = false;
    bool m_allowMouse = true;
    QByteArray m_writeQueue;
    std::unique_ptr<Reader> m_reader;
    bool m_readClosed = false;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    QTimer* m_killTimer = nullptr;
    QTimer* m_exitPoll = nullptr;   // without a pidfd: polls waitpid
    QTimer* m_outputGrace = nullptr; // after the exit: waits briefly for the last output
    bool m_reaped = false;
    std::optional<int> m_status;
};

} // namespace vesk
