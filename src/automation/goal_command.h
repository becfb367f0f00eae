#pragma once
// A loop's goal: a shell command of the user's (a test run, say) that ends the loop as soon as
// it succeeds. It runs through the user's login shell, interactive so that the tools the
// user's start-up files put on the search path are found, in the console's folder, with the
// login environment and nothing else; its output is read and thrown away while it runs, so a
// command that prints a lot never stalls. A command still running at its time limit has its
// whole process group stopped (SIGTERM, SIGKILL after a grace period), so nothing it started
// outlives it and the loop never waits longer than the limit and the grace.
#include <QFuture>
#include <QString>

#include <chrono>
#include <string>
#include <vector>

namespace vesk::GoalCommand {

// The time limits of a goal run: the command's process group gets SIGTERM after `timeout`,
// SIGKILL `grace` later.
struct Limits {
    std::chrono::milliseconds timeout{std::chrono::seconds(300)};
    std::chrono::milliseconds grace{std::chrono::seconds(5)};
};

// The login shell's arguments that run `command`: a login shell, interactive, job control
// off, running the command string.
std::vector<std::string> shellArguments(const QString& command);

// Runs `command` in `cwd` and blocks until it has ended: true when it exited by itself with
// status 0. A shell or folder that is missing, a failing status, a signal or the time limit
// give false. Any thread.
bool run(const QString& command, const QString& cwd, Limits limits = {});

// `run` on a worker thread; the future finishes there (continue on the main thread with
// QFuture::then(context, ...)). Cancelling the future does not stop the command.
QFuture<bool> start(const QString& command, const QString& cwd, Limits limits = {});

} // namespace vesk::GoalCommand
