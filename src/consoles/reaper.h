#pragma once
// Watches the console children for their exit. Ending a console's process group is its terminal
// session's business (TerminalSession::terminate), never the watcher's. Main thread only.
#include <QObject>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace vesk::Reaper {

// Watches `pid` (ids below 1 are ignored). When it ends and its status is collected here,
// `onExit` runs on the main thread with its exit status, or nothing when a signal ended it.
// A child collected elsewhere first is forgotten without a report. A second watch of the same
// id replaces the first.
void watch(pid_t pid, std::function<void(std::optional<int>)> onExit);

// True while `pid` is watched and its exit not yet observed.
bool isWatched(pid_t pid);

// The running child processes of this process (zombies left out).
std::vector<pid_t> childProcesses();

namespace detail {
// The exit status held in a raw wait status; nothing when a signal ended the process.
std::optional<int> exitStatus(int rawStatus);
} // namespace detail

} // namespace vesk::Reaper
