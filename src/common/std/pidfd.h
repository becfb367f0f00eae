#pragma once
// Process file descriptors: a handle on one child that cannot be confused with a later process
// that reuses its id.
#include <sys/types.h>

namespace vesk::pidfd {

// A close-on-exec pidfd for `pid`, or -1 where the kernel has none.
int open(pid_t pid);

// Sends `sig` through the pidfd; -1 on failure.
int sendSignal(int fd, int sig);

// True while `pid` is our child and not yet collected (running, or exited and waiting to be
// reaped): until then its id, and so its process group id, cannot be reused. Uses the pidfd
// when there is one.
bool stillOurChild(pid_t pid, int fd);

} // namespace vesk::pidfd
