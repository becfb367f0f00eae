#pragma once
// What this application started for the user and that still runs: the consoles' programs and
// shells, git, one-shot agent runs and goal commands, each with whatever it started in its process
// group or session (see StartedProcesses), and the one way they are all stopped when the
// application ends: SIGTERM to every one of their process groups at once, SIGKILL to whatever of
// them still runs when the grace is over. Other children of this process, such as the web engine's
// helper processes, are left alone: they are neither counted nor signalled.
#include "common/std/started_processes.h"

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace vesk::ChildProcesses {

// The processes started for the user of which something still runs, one id (its leader's) each.
std::vector<pid_t> live();

// Stops them all side by side as described above; returns once nothing of them runs any more, or
// shortly after SIGKILL. Answers how many of them ran.
int stopAll(std::chrono::milliseconds grace = StartedProcesses::kGrace);

} // namespace vesk::ChildProcesses
