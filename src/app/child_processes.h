#pragma once
// The child processes of this application, as the process table in /proc shows them, and the
// one way they are all stopped when the application ends: the consoles' programs, shells, git,
// one-shot agent runs and probes. Each child's process group gets SIGTERM; whatever still runs
// after a short grace gets SIGKILL. A child in our own process group is signalled alone, and
// every process below a child (a grandchild that stayed in our group) is signalled too.
#include <sys/types.h>

#include <chrono>
#include <vector>

namespace vesk::ChildProcesses {

// The live (not yet exited) direct children of `parent`.
std::vector<pid_t> live(pid_t parent);
// The same for this process.
std::vector<pid_t> live();

// Stops every process below this one as described above; returns when none of them runs any
// more, or after the grace that follows SIGKILL. Answers how many direct children there were.
int stopAll(std::chrono::milliseconds grace = std::chrono::milliseconds(1500));

} // namespace vesk::ChildProcesses
