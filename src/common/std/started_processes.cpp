#include "common/std/started_processes.h"

#include "common/std/group_guard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace vesk::StartedProcesses {

namespace {

struct Leader {
    pid_t pid = 0;
    // Its start time; 0 when it could not be read (then the id is trusted as it is).
    unsigned long long start = 0;
    bool operator==(const Leader&) const = default;
};

// Above this many leaders, recording one more first forgets those of which nothing is left.
constexpr size_t kPruneAbove = 64;

std::mutex& guard()
{
    static std::mutex m;
    return m;
}

std::vector<Leader>& leaders()
{
    static auto* list = new std::vector<Leader>;
    return *list;
}

void forget(const std::vector<Leader>& gone)
{
    if (gone.empty())
        return;
    {
        const std::lock_guard lock(guard());
        std::erase_if(leaders(), [&](const Leader& l) { return std::find(gone.begin(), gone.end(), l) != gone.end(); });
    }
    for (const Leader& l : gone)
        GroupGuard::unwatch(l.pid);
}

} // namespace

void add(pid_t leader)
{
    if (leader <= 0)
        return;
    const std::optional<ProcessEntry> entry = processEntry(leader);
    size_t count = 0;
    {
        const std::lock_guard lock(guard());
        std::erase_if(leaders(), [&](const Leader& l) { return l.pid == leader; });
        leaders().push_back({leader, entry ? entry->start : 0});
        count = leaders().size();
    }
    // Whatever becomes of us, it does not outlive us.
    GroupGuard::watch(leader);
    if (count > kPruneAbove)
        members();
}

void release(pid_t leader)
{
    if (leader <= 0 || ::kill(-leader, 0) == 0 || errno != ESRCH)
        return;
    {
        const std::lock_guard lock(guard());
        std::erase_if(leaders(), [&](const Leader& l) { return l.pid == leader; });
    }
    GroupGuard::unwatch(leader);
}

std::vector<Member> members()
{
    // The leaders first: one recorded after the table was read is not judged by it.
    std::vector<Leader> recorded;
    {
        const std::lock_guard lock(guard());
        recorded = leaders();
    }
    if (recorded.empty())
        return {};
    const std::vector<ProcessEntry> table = processTable();
    std::vector<Member> out;
    std::vector<Leader> gone;
    for (const Leader& l : recorded) {
        const auto self = std::find_if(table.begin(), table.end(), [&](const ProcessEntry& p) { return p.pid == l.pid; });
        if (self != table.end() && l.start && self->start != l.start) {
            gone.push_back(l); // the id was given to another process
            continue;
        }
        bool any = false;
        for (const ProcessEntry& p : table) {
            if (p.pid != l.pid && p.pgid != l.pid && p.sid != l.pid)
                continue;
            if (l.start && p.start < l.start)
                continue; // older than the leader: not started by it
            out.push_back({l.pid, p});
            any = true;
        }
        if (!any)
            gone.push_back(l);
    }
    forget(gone);
    return out;
}

} // namespace vesk::StartedProcesses
