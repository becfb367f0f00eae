#include "app/child_processes.h"

#include "common/std/process_table.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace vesk::ChildProcesses {

namespace {

using Proc = ProcessEntry;

std::vector<Proc> table() { return processTable(); }

bool alive(const Proc& p) { return p.alive(); }

// The processes below `root`, by parent links.
std::set<pid_t> descendants(const std::vector<Proc>& procs, pid_t root)
{
    std::set<pid_t> out;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t parent = todo.back();
        todo.pop_back();
        for (const Proc& p : procs)
            if (p.ppid == parent && out.insert(p.pid).second)
                todo.push_back(p.pid);
    }
    return out;
}

} // namespace

std::vector<pid_t> live(pid_t parent)
{
    std::vector<pid_t> out;
    for (const Proc& p : table())
        if (p.ppid == parent && alive(p))
            out.push_back(p.pid);
    return out;
}

std::vector<pid_t> live() { return live(::getpid()); }

int stopAll(std::chrono::milliseconds grace)
{
    const pid_t self = ::getpid();
    const pid_t ownGroup = ::getpgrp();
    std::vector<Proc> procs = table();
    int children = 0;
    std::set<pid_t> groups;   // process groups of our children, other than ours
    std::set<pid_t> targets;  // every process below us
    for (const Proc& p : procs) {
        if (p.ppid != self || !alive(p))
            continue;
        ++children;
        if (p.pgid > 1 && p.pgid != ownGroup)
            groups.insert(p.pgid);
    }
    targets = descendants(procs, self);

    const auto signalAll = [&](int sig) {
        for (pid_t g : groups)
            ::kill(-g, sig);
        for (pid_t pid : targets)
            if (pid != self)
                ::kill(pid, sig);
    };
    // Whether anything we signal still runs: a member of one of the groups, or a target.
    const auto running = [&] {
        for (const Proc& p : table()) {
            if (!alive(p) || p.pid == self)
                continue;
            if (groups.count(p.pgid) || targets.count(p.pid))
                return true;
        }
        return false;
    };
    const auto waitFor = [&](std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };

    if (groups.empty() && targets.empty())
        return 0;
    signalAll(SIGTERM);
    if (!waitFor(grace)) {
        // Processes started meanwhile below us are caught too.
        for (pid_t pid : descendants(table(), self))
            targets.insert(pid);
        signalAll(SIGKILL);
        waitFor(grace);
    }
    return children;
}

} // namespace vesk::ChildProcesses
