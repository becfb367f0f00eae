#pragma once
// What the benches that run the real window share: a display of their own when none is given
// (an Xvfb on a free display number, stopped by the caller), and the X server's own count of
// the top-level windows a process shows.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::bench {

// The pid of the Xvfb started for $DISPLAY when none was set; 0 when one was set; -1 when
// none could be started.
inline pid_t ownDisplay()
{
    if (const char* d = std::getenv("DISPLAY"); d && *d)
        return 0;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t xvfb = ::fork();
    if (xvfb == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[32] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    if (n <= 0) {
        ::waitpid(xvfb, nullptr, 0);
        return -1;
    }
    const std::string display = ":" + std::string(buf, std::strcspn(buf, "\n"));
    ::setenv("DISPLAY", display.c_str(), 1);
    return xvfb;
}

inline void stopDisplay(pid_t xvfb)
{
    if (xvfb <= 0)
        return;
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
}

} // namespace vesk::bench
