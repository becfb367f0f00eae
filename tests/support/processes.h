#pragma once
// What /proc says about processes, for tests that check which programs still run.
#include "common/std/process_table.h"

#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vesk::test {

// Whether `pid` names a process that has not ended (a zombie has ended).
inline bool running(pid_t pid)
{
    const std::optional<ProcessEntry> entry = processEntry(pid);
    return entry && entry->alive();
}

// The processes that have not ended and run with exactly the argument vector `args`.
inline std::vector<pid_t> runningWith(const std::vector<std::string>& args)
{
    std::string wanted;
    for (const std::string& a : args)
        wanted += a + '\0';
    std::vector<pid_t> out;
    for (const ProcessEntry& p : processTable()) {
        if (!p.alive())
            continue;
        std::ifstream in("/proc/" + std::to_string(p.pid) + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line == wanted)
            out.push_back(p.pid);
    }
    return out;
}

} // namespace vesk::test
