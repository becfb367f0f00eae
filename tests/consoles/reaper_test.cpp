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
    if (pid == 0) {
        ::setsid();
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

struct Report {
    bool called = false;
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
    Reaper::ensureExit(0); // nothing to do, and nothing signalled
    test::waitFor([] { return false; }, 100);
    EXPECT_FALSE(called);
}

// A child that ignores the request to stop is killed, with the processes of its group, once the
// grace period is over; one that stops in time is not signalled.
TEST(Reaper, EnsureExitKillsAStubbornChildAndItsGroup)
{
    // Each shell leaves a file once its trap is set; SIGTERM goes only after that.
    test::TempDir dir;
    const auto armed = [&](const std::string& name) {
        return test::waitFor([&] { return ::access(dir.file(name).c_str(), F_OK) == 0; }, 30000);
    };
    const pid_t stubborn = spawn("trap '' TERM; : > '" + dir.file("stubborn") + "'; sleep 300 & wait; wait");
    Report r;
    Reaper::watch(stubborn, [&](std::optional<int> s) { r = {true, s}; });
    ASSERT_TRUE(armed("stubborn")) << "the stubborn shell never set its trap";
    ::kill(stubborn, SIGTERM);
    Reaper::detail::ensureExit(stubborn, 300);
    ASSERT_TRUE(test::waitFor([&] { return r.called; }));
    EXPECT_EQ(r.status, std::nullopt);
    // The sleep of its group went too.
    EXPECT_TRUE(test::waitFor([&] { return ::kill(-stubborn, 0) != 0; }));

    const pid_t polite = spawn("trap 'exit 4' TERM; : > '" + dir.file("polite") + "'; sleep 300 & wait");
    Report p;
    Reaper::watch(polite, [&](std::optional<int> s) { p = {true, s}; });
    ASSERT_TRUE(armed("polite")) << "the polite shell never set its trap";
    ::kill(polite, SIGTERM);
    Reaper::detail::ensureExit(polite, 300);
    ASSERT_TRUE(test::waitFor([&] { return p.called; }));
    EXPECT_EQ(p.status, 4);
    ::kill(-polite, SIGKILL); // its sleep
}

TEST(Reaper, ChildCollectedElsewhereIsForgottenWithoutReport)
{
    const pid_t pid = spawn("exit 3");
    bool called = false;
    Reaper::watch(pid, [&](std::optional<int>) { called = true; });
    int status = 0;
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
    EXPECT_TRUE(test::waitFor([&] { return ::kill(-running, 0) != 0 && errno == ESRCH; }, 20000));
    EXPECT_FALSE(contains(Reaper::childProcesses(), running));
}
