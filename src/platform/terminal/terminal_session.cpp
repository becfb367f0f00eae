#include "platform/terminal/terminal_session.h"

#include "common/std/pidfd.h"
#include "common/std/process_table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk {

namespace {


// Whether a process that has not ended carries `pgid` as its process group.
bool groupHasLiving(pid_t pgid)
{
    for (const ProcessEntry& p : processTable())
        if (p.pgid == pgid && p.alive())
            return true;
    return false;
}

// The child's process group is signalled while the child is not yet reaped (until then its id,
// and so its group id, cannot be reused), or while processes of that group still live (an id in
// use as a group id is not handed out again either).
void signalGroup(pid_t pid, int fd, int sig)
{
    if (pid <= 0)
        return;
    if (pidfd::stillOurChild(pid, fd) || groupHasLiving(pid))
        ::kill(-pid, sig);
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

} // namespace

TerminalSession::TerminalSession(int columns, int rows, QObject* parent)
    : QObject(parent)
    , m_model(new TerminalModel(columns, rows, this))
{
    connect(m_model, &TerminalModel::output, this, [this](const QByteArray& bytes) { send(bytes); });
}

TerminalSession::~TerminalSession()
{
    delete m_readNotifier;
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

    // Everything the child needs is prepared before fork: between fork and exec only plain
    // system calls are made.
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

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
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

    m_pid = pid;
    m_exited = false;
    m_master = master;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TerminalSession::onReadable);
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
    // One bounded slice per loop turn; the notifier fires again while more is waiting.
    char buffer[ReadSlice];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n > 0) {
        m_model->feed(buffer, size_t(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // EOF or EIO: every holder of the terminal's other side has gone.
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_reaped && !m_exited)
        reportExit();
}

bool TerminalSession::drainOutput(size_t limit)
{
    if (m_master < 0)
        return true;
    char buffer[ReadSlice];
    size_t total = 0;
    while (total < limit) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_model->feed(buffer, size_t(n));
            total += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return !(n < 0 && errno == EAGAIN);
    }
    return false;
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

void TerminalSession::sendBracketedPaste(const QString& text)
{
    send(TerminalModel::bracketedPaste(text));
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
