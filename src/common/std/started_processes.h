#pragma once
// The record of the processes this application started for the user: the consoles' programs,
// shells, git, one-shot agent runs, goal commands. Each of them is started by the process runner
// as the leader of a process group of its own, or by a terminal session as the leader of a
// session of its own, and its starter records it here as it starts. What the leader starts stays
// in its process group, or in its session, and belongs to it.
//
// Nothing else below this process is in the record: the web engine's helper processes, for one,
// are direct children that stay in our own process group, and Qt ends them. They are never
// counted nor signalled by us.
//
// Every recorded leader is handed to the group guard (group_guard.h) as well, which stops what is
// left of it should this process end without doing so.
//
// Pure POSIX; may run on any thread.
#include "common/std/process_table.h"

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace vesk::StartedProcesses {

// When they are stopped (a console closed with its tile or its board, the application's end),
// SIGTERM goes to their process groups first and SIGKILL this long after.
inline constexpr std::chrono::milliseconds kGrace{5000};

// Records `leader`, a child that was just started as the leader of its own process group (or
// session), while it has not been collected yet.
void add(pid_t leader);

// Forgets `leader` when nothing of its process group is left any more: for the starter that
// has just collected it. Processes its leader left behind keep it recorded.
void release(pid_t leader);

// A process that belongs to a recorded leader.
struct Member {
    pid_t leader = 0;
    ProcessEntry process;
};

// The processes that belong to a recorded leader, as /proc lists them now: the leader itself, and
// every process of its process group or its session (zombies included). A leader of which no
// process is left is forgotten, and so is one whose id now names another process.
std::vector<Member> members();

} // namespace vesk::StartedProcesses
