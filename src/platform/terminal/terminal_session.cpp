#include "platform/terminal/terminal_session.h"

#include "common/std/pidfd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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


// The child's process group, signalled only while the child is not yet reaped: until then its
// process id (and so its group id) cannot be reused by another process.
void signalGroup(pid_t pid, int fd, int sig)
{
    if (pid > 0 && pidfd::stillOurChild(pid, fd))
        ::kill(-pid, sig);
}

// Takes over a child whose session is gone: reaps it when it ends and kills its group when it
// still runs after the grace period.
void adoptOrphan(pid_t pid, int pidfd)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (pidfd >= 0)
            ::close(pidfd);
        return;
    }
    auto* poll = new QTimer(app);
    auto* since = new QElapsedTimer;
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, since, pid, pidfd, killed = false]() mutable {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r != 0) { // reaped now, or by someone else
            poll->stop();
            poll->deleteLater();
            delete since;
            if (pidfd >= 0)
                ::close(pidfd);
            return;
        }
        if (!killed && since->elapsed() >= TerminalSession::KillGraceMs) {
            signalGroup(pid, pidfd, SIGKILL);
            killed = true;
        }
    });
    poll->start(100);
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
