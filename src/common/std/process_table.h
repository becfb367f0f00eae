#pragma once
// The processes of the system as /proc lists them: id, state, parent, process group, session and
// start time.
// Pure POSIX; may run on any thread.
#include <sys/types.h>

#include <optional>
#include <vector>

namespace vesk {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgid = 0;
    pid_t sid = 0;
    char state = 0;
    // When the process started, in clock ticks after boot: with the id, it tells a process from
    // a later one that was given the same id.
    unsigned long long start = 0;

    // Neither a zombie nor dead: the process still runs (or sleeps).
    bool alive() const { return state != 'Z' && state != 'X'; }
};

// Every process that could be read; those that end while the table is read are left out.
std::vector<ProcessEntry> processTable();
// The entry of one process; nothing when it does not exist (any more).
std::optional<ProcessEntry> processEntry(pid_t pid);

} // namespace vesk
