#include "consoles/reaper.h"

#include "common/std/pidfd.h"
#include "common/std/process_table.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>


namespace vesk::Reaper {

namespace {

// The exit source of one watched process: a pidfd that turns readable when the process ends,
// or, where the kernel offers none, a timer that looks every 250 ms. The notifier and the timer
// belong to the application, so one still waiting for its deferred deletion when the application
// ends goes with it.
struct Source {
    pid_t pid = 0;
    int pidfd = -1;
    uint64_t generation = 0;
    std::function<void(std::optional<int>)> onExit;
    QPointer<QSocketNotifier> notifier;
    QPointer<QTimer> timer;

    ~Source()
    {
        // Either may be the sender of the call that ends this source.
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

std::unordered_map<pid_t, std::unique_ptr<Source>>& sources()
{
    static auto* table = new std::unordered_map<pid_t, std::unique_ptr<Source>>;
    return *table;
}

uint64_t g_generation = 0;

// The process has ended (or its exit was seen some other way): collect it when it is still
// ours to collect, forget the source and report.
void fired(pid_t pid, uint64_t generation)
{
    auto& table = sources();
    auto it = table.find(pid);
    if (it == table.end() || it->second->generation != generation)
        return;
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0 && !it->second->notifier)
        return; // polling: still running
    auto onExit = std::move(it->second->onExit);
    table.erase(it);
    if (r == pid && onExit)
        onExit(detail::exitStatus(status));
}

} // namespace

void watch(pid_t pid, std::function<void(std::optional<int>)> onExit)
{
    if (pid < 1)
        return;
    auto source = std::make_unique<Source>();
    source->pid = pid;
    source->generation = ++g_generation;
    source->onExit = std::move(onExit);
    const uint64_t generation = source->generation;
    source->pidfd = pidfd::open(pid);
    if (source->pidfd >= 0) {
        ::fcntl(source->pidfd, F_SETFD, FD_CLOEXEC);
        source->notifier = new QSocketNotifier(source->pidfd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(source->notifier, &QSocketNotifier::activated, [pid, generation] { fired(pid, generation); });
    } else if (errno == ESRCH) {
        return; // already gone and collected
    } else {
        source->timer = new QTimer(QCoreApplication::instance());
        source->timer->setInterval(250);
        QObject::connect(source->timer, &QTimer::timeout, [pid, generation] { fired(pid, generation); });
        source->timer->start();
    }
    sources()[pid] = std::move(source);
}

bool isWatched(pid_t pid) { return sources().count(pid) > 0; }

std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> out;
    const pid_t self = ::getpid();
    for (const ProcessEntry& p : processTable())
        if (p.ppid == self && p.alive())
            out.push_back(p.pid);
    return out;
}

namespace detail {

std::optional<int> exitStatus(int raw)
{
    if ((raw & 0x7f) != 0)
        return std::nullopt;
    return (raw >> 8) & 0xff;
}

} // namespace detail

} // namespace vesk::Reaper
