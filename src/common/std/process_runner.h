#pragma once
// The one runner for every child process that is not a terminal: git, login-shell probes,
// one-shot agent runs, goal commands. Pure C++ and POSIX, usable from any thread; it blocks
// its calling thread for the whole run and keeps no state between runs.
//
// What every run gets, whatever the caller:
// - an argument vector, never a shell string (a caller that wants a shell names the shell
//   and passes "-c" and the script itself);
// - exactly the environment the caller passes (nothing of ours is inherited);
// - standard input from the given bytes, or the null device;
// - standard output and standard error read at the same time while the child runs, so a
//   child that fills one pipe cannot block;
// - its own process group, so the deadline reaches what the child started as well; the child
//   is recorded as one the application started (StartedProcesses), so quitting stops it;
// - a deadline: SIGTERM to the group, SIGKILL to the group after the grace period, and
//   then the runner stops reading even when a process outside the group still holds the
//   pipes open. The caller never waits without limit.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct ProcessRequest {
    // The program to start. A path with a "/" is used as it is; a bare name is looked up in
    // the PATH of `environment` (never in ours). An empty name cannot be started.
    std::string program;
    // The arguments after the program's name (argv[1] onwards).
    std::vector<std::string> arguments;
    // The child's whole environment.
    std::map<std::string, std::string> environment;
    // The folder the child starts in; empty keeps ours. A folder that cannot be entered
    // means the program is not started.
    std::string workingDirectory;
    // Bytes written to the child's standard input, which is then closed; absent gives the
    // null device.
    std::optional<std::string> input;
    // False sends standard error to the null device.
    bool captureStderr = true;
    // The descriptor at which the child finds the captured standard-error pipe. A number
    // above 2 leaves descriptor 2 on the null device: a login shell's own start-up messages
    // are then dropped, while the script it runs hands the pipe to its program with
    // "exec 2>&N N>&-" (see loginShellScript).
    int stderrDescriptor = 2;
    // Time from the start until SIGTERM goes to the child's process group.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // Time from SIGTERM until SIGKILL, and the longest the runner keeps reading after that.
    std::chrono::milliseconds grace{std::chrono::seconds(2)};
    // When set, standard output goes to this function (called on the runner's thread, chunk
    // by chunk, as it arrives) instead of being collected in the result.
    std::function<void(std::string_view)> onStdout;
    // When set and it turns true, the run is stopped as if its deadline had passed (the
    // result then says `cancelled`, not `timedOut`). Checked at least every 100 ms.
    const std::atomic<bool>* cancel = nullptr;
};

struct ProcessResult {
    bool started = false;     // false: the program could not be started (then `startError`)
    std::string startError;   // why it could not be started
    bool exited = false;      // the child exited by itself; `exitCode` is its status
    int exitCode = -1;
    bool signalled = false;   // the child ended on a signal; `signal` is its number
    int signal = 0;
    bool timedOut = false;    // the deadline passed while the child (or its group) still ran
    bool cancelled = false;   // the caller's cancel flag stopped the run
    std::string out;          // standard output, bytes as written (empty with onStdout)
    std::string err;          // standard error, bytes as written

    // Started, exited by itself with status 0.
    bool ok() const { return started && exited && exitCode == 0; }
};

// Runs one child process to its end (or its deadline). Never throws for a child's failure.
ProcessResult runProcess(const ProcessRequest& request);

} // namespace vesk
