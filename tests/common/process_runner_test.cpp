#include "common/std/process_runner.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

ProcessRequest shell(const std::string& script)
{
    ProcessRequest r;
    r.program = "/bin/sh";
    r.arguments = {"-c", script};
    r.environment = {{"PATH", "/usr/bin:/bin"}};
    r.timeout = 20s;
    return r;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

} // namespace

TEST(ProcessRunner, ReportsExitStatusSignalAndStartFailure)
{
    ProcessResult ok = runProcess(shell("echo hi; echo oops >&2"));
    EXPECT_TRUE(ok.started);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.out, "hi\n");
    EXPECT_EQ(ok.err, "oops\n");

    ProcessResult three = runProcess(shell("exit 3"));
    EXPECT_TRUE(three.exited);
    EXPECT_EQ(three.exitCode, 3);
    EXPECT_FALSE(three.ok());

    ProcessResult killed = runProcess(shell("kill -9 $$"));
    EXPECT_FALSE(killed.exited);
    EXPECT_TRUE(killed.signalled);
    EXPECT_EQ(killed.signal, SIGKILL);

    ProcessRequest missing = shell("");
    missing.program = "/nonexistent/program";
    ProcessResult none = runProcess(missing);
    EXPECT_FALSE(none.started);
    EXPECT_FALSE(none.startError.empty());
    EXPECT_FALSE(none.ok());

    ProcessRequest badDir = shell("pwd");
    badDir.workingDirectory = "/nonexistent/folder";
    EXPECT_FALSE(runProcess(badDir).started);
}

TEST(ProcessRunner, BareNameIsFoundOnlyInTheChildsPath)
{
    test::TempDir dir;
    test::writeFile(dir.file("tool"), "#!/bin/sh\necho from-tool\n");
    ::chmod(dir.file("tool").c_str(), 0755);

    ProcessRequest r;
    r.program = "tool";
    r.environment = {{"PATH", dir.path()}};
    ProcessResult found = runProcess(r);
    EXPECT_TRUE(found.ok());
    EXPECT_EQ(found.out, "from-tool\n");

    // Our own PATH does not count.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
    r.environment = {{"PATH", "/usr/bin:/bin"}};
    EXPECT_FALSE(runProcess(r).started);
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(ProcessRunner, ChildGetsExactlyTheGivenEnvironmentFolderAndNoOtherDescriptors)
{
    ::setenv("VESK_RUNNER_LEAK", "1", 1);
    ProcessRequest env;
    env.program = "/usr/bin/env";
    env.environment = {{"A", "1"}, {"B", "two words"}};
    ProcessResult r = runProcess(env);
    ::unsetenv("VESK_RUNNER_LEAK");
    EXPECT_EQ(r.out, "A=1\nB=two words\n");

    test::TempDir dir;
    ProcessRequest pwd = shell("pwd -P");
    pwd.workingDirectory = dir.path();
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(dir.path().c_str(), real));
    EXPECT_EQ(runProcess(pwd).out, std::string(real) + "\n");

    // A descriptor opened without close-on-exec must still not reach the child.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 3);
    ProcessResult fds = runProcess(shell("test -e /proc/$$/fd/" + std::to_string(fd)));
    ::close(fd);
    EXPECT_TRUE(fds.exited);
    EXPECT_EQ(fds.exitCode, 1);
}

// The error pipe handed over on another descriptor: what is written to 2 goes nowhere, what
// is written to that descriptor is the captured error output, and no descriptor above it or
// left open by us reaches the child.
TEST(ProcessRunner, StandardErrorOnAnotherDescriptor)
{
    const int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 3);
    ProcessRequest r = shell("echo shell noise >&2; echo cause >&3; ls /proc/$$/fd | sort -n | tr '\\n' ' '");
    r.stderrDescriptor = 3;
    const ProcessResult result = runProcess(r);
    ::close(leak);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.err, "cause\n");
    EXPECT_EQ(result.out, "0 1 2 3 ");
}

TEST(ProcessRunner, DrainsBothStreamsAndFeedsInputWhileTheChildRuns)
{
    // 2 MB to standard error before anything to standard output: reading one stream at a
    // time would leave the child blocked on a full pipe.
    ProcessResult both = runProcess(shell(
        "head -c 2000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o"));
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both.err.size(), 2000000u);
    EXPECT_EQ(both.out.size(), 3000000u);
    EXPECT_EQ(both.err.find_first_not_of('e'), std::string::npos);

    std::string input(1500000, 'x');
    for (size_t i = 0; i < input.size(); i += 997)
        input[i] = static_cast<char>('a' + i % 26);
    ProcessRequest cat = shell("cat");
    cat.input = input;
    ProcessResult echoed = runProcess(cat);
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed.out, input);

    // Without input the child reads the null device and does not wait.
    EXPECT_EQ(runProcess(shell("cat; echo done")).out, "done\n");

    // A child that never reads its input and exits must not take us down with SIGPIPE.
    ProcessRequest ignores = shell("exit 0");
    ignores.input = std::string(4000000, 'z');
    EXPECT_TRUE(runProcess(ignores).ok());

    ProcessRequest quiet = shell("echo visible; echo hidden >&2");
    quiet.captureStderr = false;
    ProcessResult q = runProcess(quiet);
    EXPECT_EQ(q.out, "visible\n");
    EXPECT_EQ(q.err, "");
}

TEST(ProcessRunner, StreamsStandardOutputToTheCallback)
{
    std::string seen;
    ProcessRequest r = shell("for i in 1 2 3; do echo line$i; sleep 0.05; done");
    r.onStdout = [&](std::string_view chunk) { seen.append(chunk); };
    ProcessResult result = runProcess(r);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(seen, "line1\nline2\nline3\n");
    EXPECT_EQ(result.out, "");
}

TEST(ProcessRunner, DeadlineTerminatesTheWholeGroupThenKills)
{
    // The shell waits on a child of its own; SIGTERM to the group ends both.
    ProcessRequest slow = shell("sleep 1000; echo never");
    slow.timeout = 200ms;
    ProcessResult r = runProcess(slow);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.out, "");

    // The next two runs need the shell to have done something before the deadline comes; on a
    // busy machine its start can take longer than that. A run whose shell was not that far yet
    // (its output says so) is made again with a deadline twice as long.
    const auto runUntil = [](const std::string& script, std::chrono::milliseconds grace, auto farEnough) {
        ProcessResult result;
        for (std::chrono::milliseconds timeout = 200ms; timeout <= 60s; timeout *= 2) {
            ProcessRequest r = shell(script);
            r.timeout = timeout;
            r.grace = grace;
            result = runProcess(r);
            if (farEnough(result))
                break;
        }
        return result;
    };

    // SIGTERM ignored by everyone in the group: SIGKILL follows after the grace period.
    ProcessResult k = runUntil("trap '' TERM; echo trapped; sleep 1000", 300ms,
                               [](const ProcessResult& r) { return r.out == "trapped\n"; });
    ASSERT_EQ(k.out, "trapped\n") << "the shell never set its trap before the deadline";
    EXPECT_TRUE(k.timedOut);
    EXPECT_TRUE(k.signalled);
    EXPECT_EQ(k.signal, SIGKILL);

    // The child exits at once but leaves a process in its group holding the output pipe:
    // the deadline ends that one too, and the child's own status is kept. A shell the deadline's
    // SIGTERM ended before it could exit was too slow, not wrong.
    ProcessResult g = runUntil("sleep 1000 & echo started", 2s, [](const ProcessResult& r) {
        return !(r.signalled && r.signal == SIGTERM);
    });
    EXPECT_TRUE(g.exited);
    EXPECT_EQ(g.exitCode, 0);
    EXPECT_EQ(g.out, "started\n");
    EXPECT_TRUE(g.timedOut);
}

TEST(ProcessRunner, StopsReadingWhenAProcessOutsideTheGroupHoldsThePipes)
{
    test::TempDir dir;
    const std::string pidFile = dir.file("pid");
    // setsid puts the sleeper outside the child's group, out of reach of the group signals,
    // with our output pipe as its standard output.
    ProcessRequest r = shell("setsid sleep 1000 & echo $! > '" + pidFile + "'; echo bye");
    r.timeout = 200ms;
    r.grace = 200ms;
    ProcessResult result = runProcess(r);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.out, "bye\n");
    EXPECT_TRUE(result.timedOut);

    const pid_t escaped = static_cast<pid_t>(std::atoi(test::readFile(pidFile).c_str()));
    ASSERT_GT(escaped, 0);
    EXPECT_TRUE(alive(escaped));  // we really returned while it still held the pipe
    ::kill(escaped, SIGKILL);
}

TEST(ProcessRunner, CancelFlagStopsTheRun)
{
    std::atomic<bool> cancel {false};
    ProcessRequest r = shell("sleep 1000");
    r.timeout = 600s;
    r.cancel = &cancel;
    std::thread setter([&] {
        std::this_thread::sleep_for(150ms);
        cancel = true;
    });
    ProcessResult result = runProcess(r);
    setter.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.ok());
}
