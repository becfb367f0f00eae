/*
 * Hands SIGTERM and SIGHUP from the handler to the event loop, one byte per signal through a pipe.
 * install() makes the pipe, then its notifier, then the handlers, so onSignal() always has a pipe
 * to write to.
 */
#include "app/termination_signals.h"

#include "common/std/log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vesk::TerminationSignals {

namespace {

int pipeFds[2] = {-1, -1};

std::function<void(int)>& action()
{
    static std::function<void(int)> a;
    return a;
}

extern "C" void onSignal(int sig)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

} // namespace

void install(std::function<void(int)> handler)
{
    // Set before the check below, so a later call still replaces the action.
    action() = std::move(handler);
    if (pipeFds[0] >= 0)
        return;
    // On failure the signals keep their earlier handling.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        log(std::string("cannot watch for termination signals: ") + std::strerror(errno));
        return;
    }
    auto* notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char bytes[16];
        ssize_t n;
        // Reads until the pipe is empty; O_NONBLOCK makes that last read fail instead of blocking
        // the main thread.
        while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                if (action())
                    action()(bytes[i]);
        }
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

} // namespace vesk::TerminationSignals
