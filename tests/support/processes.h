#pragma once
// What /proc says about processes, for tests that check which programs still run.
#include "common/std/process_table.h"

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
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
        // Read with plain calls: a process that ends meanwhile makes the read fail (ESRCH), which
        // then simply does not match.
        const int fd = ::open(("/proc/" + std::to_string(p.pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::string line;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            line.append(buf, size_t(n));
        ::close(fd);
        if (n == 0 && line == wanted)
            out.push_back(p.pid);
    }
    return out;
}

} // namespace vesk::test
