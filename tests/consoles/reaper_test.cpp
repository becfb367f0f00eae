/*
 * Forks real shell children and checks what Reaper tells about them: the exit code or ending
 * signal passed to a watch callback, the watched state before and after, and the list of live
 * children. Reports arrive while test::waitFor runs, so each test registers its callback first and
 * then waits on a captured flag.
 */
#include "consoles/reaper.h"

#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

namespace {

// Starts /bin/sh -c `script` as a child leading its own process group, as consoles do.
pid_t spawn(const std::string& script)
{
    const pid_t pid = ::fork();
    // setsid() makes the child's pid its group id too, which lets a test signal the shell and its
    // children through -pid. If exec fails, _exit ends the copy without running the test program's
    // exit handlers.
    if (pid == 0) {
        ::setsid();
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

struct Report {
    bool called = false;
    // Empty after an end by signal, so {true, nullopt} differs from the untouched {false,
    // nullopt}.
    std::optional<int> status;
};

bool contains(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

} // namespace

TEST(Reaper, ReportsExitStatusOrSignal)
{
    struct Case {
        const char* script;
        int signal;
        std::optional<int> expected;
    };
    for (const Case& c : {Case{"exit 2", 0, 2}, Case{"exit 0", 0, 0}, Case{"sleep 30", SIGTERM, std::nullopt},
                          Case{"sleep 30", SIGKILL, std::nullopt}}) {
        SCOPED_TRACE(c.script);
        const pid_t pid = spawn(c.script);
        Report r;
        Reaper::watch(pid, [&](std::optional<int> s) { r = {true, s}; });
        EXPECT_TRUE(Reaper::isWatched(pid));
        if (c.signal)
            ::kill(pid, c.signal);
        ASSERT_TRUE(test::waitFor([&] { return r.called; }));
        EXPECT_EQ(r.status, c.expected);
        EXPECT_FALSE(Reaper::isWatched(pid));
    }
}

TEST(Reaper, IgnoresIdsBelowOne)
{
    bool called = false;
    Reaper::watch(0, [&](std::optional<int>) { called = true; });
    Reaper::watch(-5, [&](std::optional<int>) { called = true; });
    EXPECT_FALSE(Reaper::isWatched(0));
    EXPECT_FALSE(Reaper::isWatched(-5));
    // A condition that never holds turns the wait into a 100 ms pause in which a wrong report
    // could still arrive.
    test::waitFor([] { return false; }, 100);
    EXPECT_FALSE(called);
}

TEST(Reaper, ChildCollectedElsewhereIsForgottenWithoutReport)
{
    const pid_t pid = spawn("exit 3");
    bool called = false;
    Reaper::watch(pid, [&](std::optional<int>) { called = true; });
    int status = 0;
    // Takes the exit status here, leaving none for Reaper to report.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(test::waitFor([&] { return !Reaper::isWatched(pid); }));
    EXPECT_FALSE(called);
}

TEST(Reaper, ChildProcessesLeaveOutZombies)
{
    const pid_t running = spawn("sleep 30");
    const pid_t zombie = spawn("exit 0");
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, id_t(zombie), &info, WEXITED | WNOWAIT), 0); // exited, not collected
    const auto children = Reaper::childProcesses();
    EXPECT_TRUE(contains(children, running));
    EXPECT_FALSE(contains(children, zombie));
    // The shell may have started its sleep as a process of its own: the whole group goes.
    ::kill(-running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    ::waitpid(zombie, nullptr, 0);
    // Signal 0 only probes the group; ESRCH means no member is left, not even an uncollected one.
    EXPECT_TRUE(test::waitFor([&] { return ::kill(-running, 0) != 0 && errno == ESRCH; }, 20000));
    EXPECT_FALSE(contains(Reaper::childProcesses(), running));
}
