#pragma once
// The processes of the system as /proc lists them: id, state, parent and process group.
// Pure POSIX; may run on any thread.
#include <sys/types.h>

#include <vector>

namespace vesk {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgid = 0;
    char state = 0;

    // Neither a zombie nor dead: the process still runs (or sleeps).
    bool alive() const { return state != 'Z' && state != 'X'; }
};

// Every process that could be read; those that end while the table is read are left out.
std::vector<ProcessEntry> processTable();

} // namespace vesk
