/*
 * Reaches the Linux pidfd system calls by number and asks waitid whether a child is still
 * uncollected. Where the headers lack a call number, the wrapper returns -1.
 */
#include "common/std/pidfd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace vesk::pidfd {

int open(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

int sendSignal(int fd, int sig)
{
#ifdef SYS_pidfd_send_signal
    return int(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
    (void)fd;
    (void)sig;
    errno = ENOSYS;
    return -1;
#endif
}

bool stillOurChild(pid_t pid, int fd)
{
    siginfo_t info {};
    if (fd >= 0) {
        if (::waitid(idtype_t(P_PIDFD), id_t(fd), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return true;
        // EINVAL can mean a kernel whose waitid does not know P_PIDFD, so only then is the process
        // id asked.
        if (errno != EINVAL)
            return false;
    }
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

} // namespace vesk::pidfd
