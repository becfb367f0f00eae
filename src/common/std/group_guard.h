#pragma once
// The watcher that makes sure what this application started for the user never outlives it,
// however it ends (a crash, SIGKILL, a debugger): a small process of its own, forked while this
// one is still small, that learns every recorded leader (StartedProcesses) as it starts and is
// forgotten. When this process is gone (its end of the watcher's socket closes with it), the
// watcher stops every process group and session it still holds as quitting would: SIGTERM
// first, SIGKILL to whatever still runs StartedProcesses::kGrace later; then it ends too.
//
// The watcher leads a session of its own, so signals meant for our process group or terminal
// (Ctrl-C) leave it alone; between fork and its end it makes only plain system calls.
//
// Pure POSIX; may run on any thread.
#include <sys/types.h>

namespace vesk::GroupGuard {

// Starts the watcher unless it runs already. The application calls it first thing in main, while
// the process is small (the watcher shares its pages until it ends); watch() starts it too.
void start();

// Hands `leader` (the leader of a process group, or of a session, we started) to the watcher, or
// takes it back once nothing of it is left.
void watch(pid_t leader);
void unwatch(pid_t leader);

// The watcher's id; 0 before start() or when it could not be started.
pid_t pid();

} // namespace vesk::GroupGuard
