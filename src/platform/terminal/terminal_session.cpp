#include "platform/terminal/terminal_session.h"

#include "common/std/pidfd.h"
#include "common/std/process_table.h"
#include "common/std/started_processes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <pty.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk {

namespace {


// Whether a process that has not ended carries `leader` as its process group or its session (a
// shell puts each job it starts in a group of its own, within its session).
bool groupHasLiving(pid_t leader)
{
    for (const ProcessEntry& p : processTable())
        if ((p.pgid == leader || p.sid == leader) && p.alive())
            return true;
    return false;
}

// The child's process group, and every other group of its session, are signalled while the
// child is not yet reaped (until then its id, and so its group id, cannot be reused), or while
// processes of its group or session still live (an id in use as a group or session id is not
// handed out again either; nor is the id of a group that has a process).
void signalGroup(pid_t pid, int fd, int sig)
{
    if (pid <= 0)
        return;
    if (!pidfd::stillOurChild(pid, fd) && !groupHasLiving(pid))
        return;
    ::kill(-pid, sig);
    for (const ProcessEntry& p : processTable())
        if (p.sid == pid && p.pgid != pid && p.pgid > 1 && p.alive())
            ::kill(-p.pgid, sig);
}

// Children whose session is gone: each group gets SIGKILL once its grace period is over, and
// the leader is collected once nothing of its group is left.
struct Orphan {
    pid_t pid = 0;
    int pidfd = -1;
    QDeadlineTimer grace;
    bool killed = false;
};

std::vector<Orphan>& orphans()
{
    static std::vector<Orphan> list;
    return list;
}

QPointer<QTimer> g_orphanPoll;
bool g_finishAtQuit = false;

// True when the orphan's group is gone and its leader collected (here or elsewhere).
bool settle(Orphan& o)
{
    siginfo_t info {};
    const bool ours = ::waitid(P_PID, id_t(o.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
    const bool exited = ours && info.si_pid == o.pid;
    if (!groupHasLiving(o.pid) && (exited || !ours)) {
        if (exited)
            ::waitpid(o.pid, nullptr, WNOHANG);
        return true;
    }
    if (!o.killed && o.grace.hasExpired()) {
        signalGroup(o.pid, o.pidfd, SIGKILL);
        o.killed = true;
    }
    return false;
}

void sweepOrphans()
{
    auto& list = orphans();
    for (auto it = list.begin(); it != list.end();) {
        if (settle(*it)) {
            if (it->pidfd >= 0)
                ::close(it->pidfd);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    if (list.empty() && g_orphanPoll)
        g_orphanPoll->stop();
}

void finishOrphansAtQuit()
{
    g_finishAtQuit = false;
    TerminalSession::finishOrphans();
}

// Takes over a child whose session is gone (its group has had SIGTERM).
void adoptOrphan(pid_t pid, int pidfd)
{
    orphans().push_back({pid, pidfd, QDeadlineTimer(TerminalSession::KillGraceMs), false});
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown()) {
        // No event loop will run again: wait for the group here.
        TerminalSession::finishOrphans();
        return;
    }
    if (!g_finishAtQuit) {
        // The application may quit within the grace period: the groups are still waited for
        // and killed then.
        qAddPostRoutine(finishOrphansAtQuit);
        g_finishAtQuit = true;
    }
    if (!g_orphanPoll) {
        g_orphanPoll = new QTimer(app);
        g_orphanPoll->setInterval(100);
        QObject::connect(g_orphanPoll, &QTimer::timeout, sweepOrphans);
    }
    if (!g_orphanPoll->isActive())
        g_orphanPoll->start();
}


// The file execvp would run for `program` with the search path `path` (unset: "/bin:/usr/bin"):
// a name with a slash as given, else the first executable regular file of that name on the path.
std::string resolveProgram(const std::string& program, const char* path)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return program;
    const std::string dirs = path ? path : "/bin:/usr/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t colon = std::min(dirs.find(':', from), dirs.size());
        std::string dir = dirs.substr(from, colon - from);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = colon + 1;
    }
    return {};
}

// Starts the child on a new pseudo-terminal without copying our address space: the child shares
// it until exec (the vfork-style start of posix_spawn), so a start costs the same however large
// the application has grown. The child leads a new session whose controlling terminal is the
// terminal's other side, with the default disposition of the signals we change and nothing
// inherited beyond descriptors 0 to 2. Fails (nothing left running) when any step, the exec
// included, fails; the caller then starts the child the classic way, which reports why.
bool spawnOnTerminal(const std::string& file, char* const* argv, char* const* envp, const std::string& cwd,
                     const winsize& ws, int* masterOut, pid_t* pidOut)
{
    if (file.empty())
        return false;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char slave[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave, sizeof slave) != 0
        || ::ioctl(master, TIOCSWINSZ, &ws) != 0) {
        ::close(master);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    bool ok = true;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU })
        sigaddset(&defaults, sig);
    ok = ok && posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    ok = ok && posix_spawnattr_setsigmask(&attr, &none) == 0;
    ok = ok && posix_spawnattr_setsigdefault(&attr, &defaults) == 0;
    // Opened after setsid and without O_NOCTTY: the terminal becomes the session's.
    ok = ok && posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave, O_RDWR, 0) == 0;
    ok = ok && posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO) == 0;
    ok = ok && posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO) == 0;
    ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (!cwd.empty())
        ok = ok && posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()) == 0;
    pid_t pid = 0;
    ok = ok && ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv, envp) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (!ok) {
        ::close(master);
        return false;
    }
    *masterOut = master;
    *pidOut = pid;
    return true;
}

} // namespace

// Reads the master on a thread of its own: it waits for output, reads what is there while less
// than ReadAhead waits for the model, and wakes the session on the main loop when what it read
// was the first to wait (while output streams, once per HandOverUs or ReadSlice, not at each
// read). Two locks: `reading` orders every read of the master, the session's own
// included (drainOutput), so output reaches the model in the order the program wrote it; `lock`
// guards the queue and is held only to hand chunks over, never across a read, so the main loop
// taking a slice never waits for a read (nor for a reader the scheduler put aside mid-read).
struct TerminalSession::Reader {
    explicit Reader(TerminalSession* owner) : owner(owner), stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Reader()
    {
        stopThread();
        if (stopFd >= 0)
            ::close(stopFd);
    }

    void startThread()
    {
        thread = std::thread([this] { run(); });
    }

    void stopThread()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            stop = true;
        }
        room.notify_all();
        const uint64_t one = 1;
        if (stopFd >= 0)
            (void)!::write(stopFd, &one, sizeof one);
        if (thread.joinable())
            thread.join();
    }

    // Reads what the master holds, up to `limit` bytes, without waiting, into `out`; true when
    // the other side has closed. `reading` is held.
    static bool readAvailable(int fd, size_t limit, std::deque<QByteArray>& out, size_t* total)
    {
        while (limit > 0) {
            QByteArray chunk(int(std::min<size_t>(ReadSlice, limit)), Qt::Uninitialized);
            size_t filled = 0;
            ssize_t n = 0;
            while (filled < size_t(chunk.size())) {
                n = ::read(fd, chunk.data() + filled, size_t(chunk.size()) - filled);
                if (n > 0)
                    filled += size_t(n);
                else if (!(n < 0 && errno == EINTR))
                    break;
            }
            const bool full = filled == size_t(chunk.size());
            if (filled > 0) {
                chunk.resize(qsizetype(filled));
                out.push_back(std::move(chunk));
                *total += filled;
                limit -= filled;
            }
            if (full)
                continue;
            // EOF or EIO: every holder of the terminal's other side has gone.
            return !(n < 0 && errno == EAGAIN);
        }
        return false;
    }

    // Reads up to `limit` bytes and queues them; what was queued, and whether the master has
    // closed, under `lock` as one step. `reading` is held.
    void readAndQueue(size_t limit)
    {
        std::deque<QByteArray> got;
        size_t total = 0;
        const bool ended = readAvailable(master, limit, got, &total);
        std::lock_guard<std::mutex> l(lock);
        for (QByteArray& chunk : got)
            chunks.push_back(std::move(chunk));
        buffered += total;
        closed = closed || ended;
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        // When the session was last woken; output queued since, while it is not yet woken.
        Clock::time_point handedOver {};
        bool held = false;
        for (;;) {
            size_t roomLeft = 0;
            {
                std::unique_lock<std::mutex> l(lock);
                room.wait(l, [this] { return stop || buffered < size_t(ReadAhead); });
                if (stop)
                    return;
                roomLeft = size_t(ReadAhead) - buffered;
            }
            pollfd fds[2] = {{master, POLLIN, 0}, {stopFd, POLLIN, 0}};
            timespec wait {};
            if (held) {
                const auto left = std::max(handedOver + std::chrono::microseconds(HandOverUs) - Clock::now(),
                                           Clock::duration::zero());
                wait.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
            }
            const int ready = ::ppoll(fds, 2, held ? &wait : nullptr, nullptr);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            bool wake = false;
            bool done = false;
            {
                std::lock_guard<std::mutex> r(reading);
                if (!closed && ready > 0) // only changed with `reading` held
                    readAndQueue(roomLeft);
                std::lock_guard<std::mutex> l(lock);
                if (stop)
                    return;
                const Clock::time_point now = Clock::now();
                // Output after a quiet spell (a key's echo) goes at once; a stream goes a slice,
                // or what came within HandOverUs, at a time.
                if ((buffered > 0 || closed) && !woken) {
                    const bool quiet = now - handedOver >= std::chrono::microseconds(HandOverUs);
                    if (closed || quiet || buffered >= size_t(ReadSlice)) {
                        woken = wake = true;
                        handedOver = now;
                    }
                }
                held = buffered > 0 && !woken;
                done = closed;
            }
            if (wake)
                QMetaObject::invokeMethod(owner, [o = owner] { o->onReadable(); }, Qt::QueuedConnection);
            if (done)
                return;
        }
    }

    TerminalSession* owner;  // joins the thread before it goes
    int master = -1;
    int stopFd;
    std::thread thread;
    std::mutex reading;      // held across reads of the master; taken before `lock`
    std::mutex lock;
    std::condition_variable room;  // the model took output, or the thread is to stop
    std::deque<QByteArray> chunks;
    size_t buffered = 0;
    bool closed = false;  // the master reported EOF or EIO: nothing more comes
    bool woken = false;   // a call to onReadable() is on its way
    bool stop = false;
};

TerminalSession::TerminalSession(int columns, int rows, QObject* parent)
    : QObject(parent)
    , m_model(new TerminalModel(columns, rows, this))
{
    connect(m_model, &TerminalModel::output, this, [this](const QByteArray& bytes) { send(bytes); });
}

TerminalSession::~TerminalSession()
{
    // The reader goes before the master it reads.
    m_reader.reset();
    delete m_writeNotifier;
    delete m_exitNotifier;
    if (m_master >= 0)
        ::close(m_master);
    // The child, or what it left running in its group, is asked to stop and followed until it
    // has gone.
    if (m_pid > 0 && (isRunning() || groupHasLiving(m_pid))) {
        signalGroup(m_pid, m_pidfd, SIGTERM);
        adoptOrphan(m_pid, m_pidfd);
    } else if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
}

void TerminalSession::finishOrphans()
{
    auto& list = orphans();
    qint64 longest = 0;
    for (const Orphan& o : list)
        longest = std::max(longest, o.grace.remainingTime());
    // A process that cannot die (stuck in the kernel) does not hold the caller for ever.
    const QDeadlineTimer cap(longest + 2000);
    while (!list.empty()) {
        sweepOrphans();
        if (list.empty() || cap.hasExpired())
            break;
        QThread::msleep(20);
    }
    for (const Orphan& o : list)
        if (o.pidfd >= 0)
            ::close(o.pidfd);
    list.clear();
    if (g_orphanPoll)
        g_orphanPoll->stop();
}

int TerminalSession::orphanCount() { return int(orphans().size()); }

bool TerminalSession::start(const QString& program, const QStringList& arguments,
                            const QStringList& environment, const QString& workingDirectory)
{
    if (m_pid > 0)
        return false;
    auto reader = std::make_unique<Reader>(this);
    if (reader->stopFd < 0)
        return false;

    // Everything the child needs is prepared before the start: between fork and exec only plain
    // system calls are made. The child is spawned without copying this process; only when that
    // fails (a working folder or program that cannot be used) is it forked, so that the child can
    // write why to its terminal and exit with 127.
    std::vector<std::string> argStore;
    argStore.push_back(program.toStdString());
    for (const QString& a : arguments)
        argStore.push_back(a.toStdString());
    std::vector<std::string> envStore;
    for (const QString& e : environment)
        envStore.push_back(e.toStdString());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string cwd = workingDirectory.toStdString();
    const std::string failure = "\r\nCould not start " + argStore.front() + ": ";

    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(m_model->columns());
    ws.ws_row = static_cast<unsigned short>(m_model->rows());

    const char* path = nullptr;
    for (const std::string& e : envStore)
        if (e.rfind("PATH=", 0) == 0) {
            path = e.c_str() + 5;
            break;
        }
    int master = -1;
    pid_t pid = 0;
    if (!spawnOnTerminal(resolveProgram(argStore.front(), path), argv.data(), envp.data(), cwd, ws, &master, &pid))
        pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        return false;
    if (pid == 0) {
        // Child: default signal handling (the application ignores SIGPIPE), no inherited
        // descriptors beyond the terminal.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU })
            signal(sig, SIG_DFL);
#ifdef SYS_close_range
        syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            const char* why = strerror(errno);
            (void)!::write(STDERR_FILENO, failure.data(), failure.size());
            (void)!::write(STDERR_FILENO, why, strlen(why));
            (void)!::write(STDERR_FILENO, "\r\n", 2);
            _exit(127);
        }
        environ = envp.data();
        ::execvp(argv[0], argv.data());
        const char* why = strerror(errno);
        (void)!::write(STDERR_FILENO, failure.data(), failure.size());
        (void)!::write(STDERR_FILENO, why, strlen(why));
        (void)!::write(STDERR_FILENO, "\r\n", 2);
        _exit(127);
    }

    StartedProcesses::add(pid);
    m_pid = pid;
    m_exited = false;
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    m_reader = std::move(reader);
    m_reader->master = m_master;
    try {
        m_reader->startThread();
    } catch (const std::system_error&) {
        // No thread to read its output: the program is ended rather than left writing into a
        // terminal nobody reads (its end is reported as any other).
        signalGroup(m_pid, -1, SIGKILL);
    }
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TerminalSession::onWritable);

    m_pidfd = pidfd::open(pid);
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &TerminalSession::onChildEvent);
    } else {
        m_exitPoll = new QTimer(this);
        connect(m_exitPoll, &QTimer::timeout, this, &TerminalSession::onChildEvent);
        m_exitPoll->start(200);
    }
    if (!m_writeQueue.isEmpty())
        writeQueued();
    return true;
}

void TerminalSession::onReadable()
{
    // Bounded slices (whole reads, at least one) fed to the model one at a time for at most
    // FeedTurnMs of a loop turn; the rest waits for the next turn, so a flood leaves the loop
    // free for everything else while a turn still carries more than one slice's worth.
    if (!m_reader)
        return;
    QElapsedTimer turn;
    turn.start();
    const QPointer<TerminalSession> self(this);
    for (;;) {
        QByteArray slice;
        bool more = false;
        bool closed = false;
        {
            std::lock_guard<std::mutex> l(m_reader->lock);
            auto& chunks = m_reader->chunks;
            while (!chunks.empty() && (slice.isEmpty() || slice.size() + chunks.front().size() <= ReadSlice)) {
                m_reader->buffered -= size_t(chunks.front().size());
                if (slice.isEmpty())
                    slice = std::move(chunks.front());
                else
                    slice.append(chunks.front());
                chunks.pop_front();
            }
            more = !chunks.empty();
            m_reader->woken = more;
            closed = m_reader->closed && !more;
        }
        m_reader->room.notify_one();
        if (!slice.isEmpty()) {
            m_model->feed(slice.constData(), size_t(slice.size()));
            if (!self || !m_reader) // what the model reported ended the session
                return;
        }
        if (more && turn.elapsed() < FeedTurnMs)
            continue;
        if (more) {
            QMetaObject::invokeMethod(this, &TerminalSession::onReadable, Qt::QueuedConnection);
            return;
        }
        if (closed && !m_readClosed) {
            m_readClosed = true;
            if (m_reaped && !m_exited)
                reportExit();
        }
        return;
    }
}

bool TerminalSession::drainOutput(size_t limit)
{
    if (m_master < 0 || !m_reader)
        return true;
    std::deque<QByteArray> taken;
    bool closed = false;
    {
        // What the reader holds first, then what the terminal holds still.
        std::lock_guard<std::mutex> r(m_reader->reading);
        if (!m_reader->closed) // only changed with `reading` held
            m_reader->readAndQueue(limit);
        std::lock_guard<std::mutex> l(m_reader->lock);
        taken.swap(m_reader->chunks);
        m_reader->buffered = 0;
        closed = m_reader->closed;
    }
    m_reader->room.notify_one();
    for (const QByteArray& chunk : taken)
        m_model->feed(chunk.constData(), size_t(chunk.size()));
    return closed;
}

void TerminalSession::onChildEvent()
{
    if (m_reaped || m_pid <= 0)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return; // still running (a stop, or a spurious wake-up)
    m_reaped = true;
    m_status = r == m_pid ? std::optional<int>(status) : std::nullopt;
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    // Show the program's last words before reporting its end. The terminal may still be
    // passing them on; wait for the end of output, but not long (a background process may keep
    // the terminal open).
    if (drainOutput(4 * 1024 * 1024)) {
        reportExit();
        return;
    }
    m_outputGrace = new QTimer(this);
    m_outputGrace->setSingleShot(true);
    connect(m_outputGrace, &QTimer::timeout, this, [this]() {
        drainOutput(4 * 1024 * 1024);
        if (!m_exited)
            reportExit();
    });
    m_outputGrace->start(100);
}

void TerminalSession::reportExit()
{
    m_exited = true;
    if (m_outputGrace)
        m_outputGrace->stop();
    if (m_killTimer)
        m_killTimer->stop();
    if (m_pidfd >= 0) {
        if (m_exitNotifier) {
            m_exitNotifier->setEnabled(false);
            m_exitNotifier->deleteLater(); // we may be inside its signal
            m_exitNotifier = nullptr;
        }
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    Q_EMIT finished(m_status);
}

void TerminalSession::send(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_writeQueue.append(bytes);
    if (m_master >= 0 && !(m_writeNotifier && m_writeNotifier->isEnabled()))
        writeQueued();
}

void TerminalSession::writeQueued()
{
    while (!m_writeQueue.isEmpty() && m_master >= 0) {
        const ssize_t n = ::write(m_master, m_writeQueue.constData(), size_t(m_writeQueue.size()));
        if (n > 0) {
            m_writeQueue.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (m_writeNotifier)
                m_writeNotifier->setEnabled(true);
            return;
        }
        m_writeQueue.clear(); // the other side is gone
        break;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void TerminalSession::onWritable()
{
    m_writeNotifier->setEnabled(false);
    writeQueued();
}

void TerminalSession::sendPaste(const QString& text)
{
    send(m_model->typedPaste(text));
}

void TerminalSession::resize(int columns, int rows)
{
    m_model->resize(columns, rows);
    if (m_master >= 0) {
        struct winsize ws {};
        ws.ws_col = static_cast<unsigned short>(m_model->columns());
        ws.ws_row = static_cast<unsigned short>(m_model->rows());
        ::ioctl(m_master, TIOCSWINSZ, &ws);
    }
}

void TerminalSession::terminate()
{
    if (m_pid <= 0 || (!isRunning() && !groupHasLiving(m_pid)))
        return;
    signalGroup(m_pid, m_pidfd, SIGTERM);
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        connect(m_killTimer, &QTimer::timeout, this, [this]() { signalGroup(m_pid, m_pidfd, SIGKILL); });
    }
    m_killTimer->start(KillGraceMs);
}

void TerminalSession::sendMouseReport(int buttonFlags, int col, int row, int, int, bool release)
{
    if (!m_allowMouse)
        return;
    m_model->sendMouseReport(buttonFlags, std::clamp(col, 0, columns() - 1),
                             std::clamp(row, 0, rows() - 1), release);
}


} // namespace vesk

#include "moc_terminal_session.cpp"
