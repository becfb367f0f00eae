#include "platform/terminal/terminal_session.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk {

namespace {

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    return -1;
}

// The child's process group, signalled only while the child is not yet reaped: until then its
// process id (and so its group id) cannot be reused by another process.
bool stillOurs(pid_t pid, int pidfd)
{
    if (pidfd >= 0) {
#ifdef P_PIDFD
        siginfo_t info {};
        if (::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return true; // running, or exited and waiting to be reaped
        return false;
#endif
    }
    siginfo_t info {};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

void signalGroup(pid_t pid, int pidfd, int sig)
{
    if (pid > 0 && stillOurs(pid, pidfd))
        ::kill(-pid, sig);
}

// Takes over a child whose session is gone: kills its group after the grace period and reaps it.
void adoptOrphan(pid_t pid, int pidfd)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (pidfd >= 0)
            ::close(pidfd);
        return;
    }
    auto* notifier = pidfd >= 0 ? new QSocketNotifier(pidfd, QSocketNotifier::Read, app) : nullptr;
    auto reap = [pid, pidfd, notifier]() {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != 0) {
            if (notifier)
                notifier->deleteLater();
            if (pidfd >= 0)
                ::close(pidfd);
            return true;
        }
        return false;
    };
    if (notifier)
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, reap]() {
            if (reap())
                notifier->setEnabled(false);
        });
    QPointer<QSocketNotifier> guard(notifier);
    QTimer::singleShot(TerminalSession::KillGraceMs, app, [pid, pidfd, guard, reap, hasFd = pidfd >= 0]() {
        if (hasFd && !guard)
            return; // already reaped
        signalGroup(pid, pidfd, SIGKILL);
        if (!hasFd)
            reap();
    });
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
    if (isRunning()) {
        signalGroup(m_pid, m_pidfd, SIGTERM);
        adoptOrphan(m_pid, m_pidfd);
    } else if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
}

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

    m_pidfd = openPidfd(pid);
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &TerminalSession::onChildEvent);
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
    if (m_exitNotifier == nullptr)
        onChildEvent(); // without a pidfd the end of output stands for the exit
}

void TerminalSession::drainOutput(size_t limit)
{
    if (m_master < 0)
        return;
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
        break;
    }
}

void TerminalSession::onChildEvent()
{
    if (m_exited || m_pid <= 0)
        return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, m_exitNotifier ? WNOHANG : 0);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return; // not yet (a stop or a spurious wake-up)
    // Show the program's last words before reporting its end.
    drainOutput(4 * 1024 * 1024);
    reportExit(r == m_pid ? std::optional<int>(status) : std::nullopt);
}

void TerminalSession::reportExit(std::optional<int> status)
{
    m_exited = true;
    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        m_exitNotifier->deleteLater();
        m_exitNotifier = nullptr;
    }
    if (m_killTimer)
        m_killTimer->stop();
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    Q_EMIT finished(status);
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
    if (!isRunning())
        return;
    signalGroup(m_pid, m_pidfd, SIGTERM);
    if (!m_killTimer) {
        m_killTimer = new QTimer(this);
        m_killTimer->setSingleShot(true);
        connect(m_killTimer, &QTimer::timeout, this, [this]() {
            if (isRunning())
                signalGroup(m_pid, m_pidfd, SIGKILL);
        });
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
