// Goal commands run in the user's real login shell.
#include "automation/goal_command.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QString>

#include <csignal>
#include <fstream>
#include <sstream>

namespace vesk {
namespace {

using test::TempDir;

class GoalCommandTest : public ::testing::Test {
protected:
    TempDir dir;
};

// Whether the process is gone (or only waits to be collected).
bool gone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(GoalCommandTest, PassesOnlyOnStatusZeroInTheConsoleFolder)
{
    // A command that prints far more than a pipe holds must not stall until its limit, which
    // would fail it.
    const GoalCommand::Limits limits{std::chrono::seconds(60)};
    test::writeFile(dir.file("marker"), "x");
    struct Case {
        const char* command;
        QString cwd;
        bool passes;
    };
    const QString here = QString::fromStdString(dir.path());
    const std::vector<Case> cases{
        {"exit 0", here, true},
        {"exit 1", here, false},
        {"exit 3", here, false},
        {"test -f marker", here, true},          // runs in the given folder
        {"if read line; then exit 1; fi", here, true}, // standard input is at its end at once
        {"kill -KILL $$", here, false},          // ended by a signal
        {"head -c 50000000 /dev/zero; head -c 5000000 /dev/zero >&2; exit 0", here, true},
        {"exit 0", here + QStringLiteral("/missing"), false},
    };
    std::vector<QFuture<bool>> runs;
    for (const Case& c : cases)
        runs.push_back(GoalCommand::start(QString::fromLatin1(c.command), c.cwd, limits));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        runs[i].waitForFinished();
        EXPECT_EQ(runs[i].result(), cases[i].passes) << cases[i].command;
    }
}

TEST_F(GoalCommandTest, TimeLimitEndsTheWholeGroupEvenWhenTermIsIgnored)
{
    // The shell and a child of its ignore SIGTERM; both must be gone once the run returns.
    const GoalCommand::Limits limits{std::chrono::seconds(20), std::chrono::milliseconds(500)};
    const std::string pids = dir.file("pids");
    const QString command = QStringLiteral("trap '' TERM; (trap '' TERM; sleep 600; :) & echo $$ $! > ")
                            + QString::fromStdString(pids) + QStringLiteral("; sleep 600; :");
    EXPECT_FALSE(GoalCommand::run(command, QString::fromStdString(dir.path()), limits));

    std::istringstream in(test::readFile(pids));
    pid_t shell = 0, child = 0;
    in >> shell >> child;
    ASSERT_GT(shell, 0) << "the command did not start before its limit";
    ASSERT_GT(child, 0);
    EXPECT_TRUE(test::waitFor([&] { return gone(shell) && gone(child); }, 10000));
}

} // namespace
} // namespace vesk
