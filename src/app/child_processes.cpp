#include "app/child_processes.h"

#include <algorithm>
#include <csignal>
#include <set>
#include <thread>
#include <unistd.h>

namespace vesk::ChildProcesses {

namespace {

using Clock = std::chrono::steady_clock;

// The process groups in which something started for the user still runs, and the leaders they
// belong to.
struct Running {
    std::set<pid_t> groups;
    std::set<pid_t> leaders;
};

Running running()
{
    const pid_t ownGroup = ::getpgrp();
    Running out;
    for (const StartedProcesses::Member& m : StartedProcesses::members()) {
        if (!m.process.alive() || m.process.pgid <= 1 || m.process.pgid == ownGroup)
            continue;
        out.groups.insert(m.process.pgid);
        out.leaders.insert(m.leader);
    }
    return out;
}

} // namespace

std::vector<pid_t> live()
{
    const std::set<pid_t> leaders = running().leaders;
    return {leaders.begin(), leaders.end()};
}

int stopAll(std::chrono::milliseconds grace)
{
    Running now = running();
    if (now.groups.empty())
        return 0;
    const int count = int(now.leaders.size());
    // Sends `sig` to every running group and, until `limit` has passed or nothing runs any more,
    // to each group that appears meanwhile (a job a shell started). True when nothing runs.
    const auto signalAndWait = [&](int sig, Clock::duration limit) {
        std::set<pid_t> signalled;
        const auto end = Clock::now() + limit;
        while (true) {
            for (pid_t g : now.groups)
                if (signalled.insert(g).second)
                    ::kill(-g, sig);
            if (Clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = running();
            if (now.groups.empty())
                return true;
        }
    };
    if (!signalAndWait(SIGTERM, grace)) {
        // Killed processes end at once; one stuck in the kernel does not hold the application.
        signalAndWait(SIGKILL, std::min<Clock::duration>(grace, std::chrono::seconds(1)));
    }
    return count;
}

} // namespace vesk::ChildProcesses
