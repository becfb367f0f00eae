#include "git/git.h"
#include "git_sandbox.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace vesk;
using namespace vesk::test;

TEST(GitRun, OutputKeepsItsNewlineAndErrorsAreTrimmed)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    const Git::Result top = Git::run(q(repo), {"rev-parse", "--abbrev-ref", "HEAD"}, 20);
    EXPECT_TRUE(top.ok);
    EXPECT_EQ(top.out, "main\n");

    const Git::Result bad = Git::run(q(repo), {"rev-parse", "--verify", "no-such-ref"}, 20);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.err, "fatal: Needed a single revision");

    const Git::Result outside = Git::run(q(box.path("missing")), {"status"}, 20);
    EXPECT_FALSE(outside.ok);
    EXPECT_FALSE(outside.err.isEmpty());
}

TEST(GitRun, EnvironmentIsBuiltFromNothing)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    // Variables that would redirect git if they reached it.
    ::setenv("GIT_DIR", "/nonexistent", 1);
    ::setenv("GIT_CONFIG_PARAMETERS", "'core.bare'='true'", 1);
    ::setenv("VESK_TEST_LEAK", "1", 1);
    ::setenv("SSH_AUTH_SOCK", "/tmp/agent.sock", 1);
    // A shell alias prints the environment git hands to its children.
    const Git::Result env = Git::run(q(repo), {"-c", "alias.showenv=!env", "showenv"}, 20);
    ::unsetenv("GIT_DIR");
    ::unsetenv("GIT_CONFIG_PARAMETERS");
    ::unsetenv("VESK_TEST_LEAK");
    ::unsetenv("SSH_AUTH_SOCK");
    ASSERT_TRUE(env.ok) << env.err.toStdString();
    const QStringList vars = env.out.split('\n');
    EXPECT_TRUE(vars.contains("SSH_AUTH_SOCK=/tmp/agent.sock"));
    EXPECT_TRUE(vars.contains("GIT_TERMINAL_PROMPT=0"));
    EXPECT_TRUE(vars.contains("GIT_SSH_COMMAND=ssh -o BatchMode=yes"));
    EXPECT_TRUE(vars.contains("GIT_CONFIG_NOSYSTEM=1"));
    EXPECT_TRUE(vars.contains("LANG=en_US.UTF-8"));
    EXPECT_TRUE(vars.contains("HOME=" + q(box.root())));
    EXPECT_FALSE(env.out.contains("VESK_TEST_LEAK"));
    EXPECT_FALSE(env.out.contains("/nonexistent"));

    const Git::Result noAgent = Git::run(q(repo), {"-c", "alias.showenv=!env", "showenv"}, 20);
    EXPECT_FALSE(noAgent.out.contains("SSH_AUTH_SOCK"));
}

TEST(GitRun, LocalAndExtTransportsAreRefused)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    const std::string other = box.newRepo("other");
    const std::string marker = box.path("ext-ran");
    box.git(repo, {"remote", "add", "local", other});
    box.git(repo, {"remote", "add", "ext", "ext::sh -c touch% " + marker});
    for (const char* remote : {"local", "ext"}) {
        const Git::Result fetch = Git::run(q(repo), {"fetch", remote}, 20);
        EXPECT_FALSE(fetch.ok) << remote;
        EXPECT_TRUE(fetch.err.contains("not allowed")) << fetch.err.toStdString();
        const Git::Result push = Git::run(q(repo), {"push", remote, "main"}, 20);
        EXPECT_FALSE(push.ok) << remote;
    }
    EXPECT_FALSE(exists(marker));
}

TEST(GitRun, PathArgumentsAreLiteral)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    box.write(repo, "a*", "star\n");
    box.write(repo, "ab", "plain\n");
    box.write(repo, ":(glob)x", "magic\n");
    box.git(repo, {"add", "--all"});
    box.git(repo, {"commit", "-q", "-m", "files"});
    EXPECT_EQ(Git::run(q(repo), {"ls-files", "--", "a*"}, 20).out, "a*\n");
    EXPECT_EQ(Git::run(q(repo), {"ls-files", "--", ":(glob)x"}, 20).out, ":(glob)x\n");
}

TEST(GitRun, DeadlineEndsGitAndWhatItStarted)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    const std::string pidFile = box.path("sleeper");
    // git runs a shell that leaves a sleeper behind and waits on it. On a busy machine git may not
    // have reached the shell by the first deadline: a longer one is tried until the sleeper was
    // started (what the deadline must end).
    pid_t sleeper = 0;
    for (double deadline : {0.5, 2.0, 8.0, 30.0}) {
        const Git::Result r = Git::run(
            q(repo), {"-c", "alias.hang=!sleep 1000 & echo $! > '" + q(pidFile) + "'; wait", "hang"}, deadline);
        EXPECT_FALSE(r.ok);
        sleeper = static_cast<pid_t>(std::atoi(readFile(pidFile).c_str()));
        if (sleeper > 0)
            break;
    }
    ASSERT_GT(sleeper, 0);
    // The sleeper got the group's SIGTERM; once its orphaned zombie is collected it is gone.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ::kill(sleeper, 0) != 0 && errno == ESRCH;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
    if (!gone)
        ::kill(sleeper, SIGKILL);
}

struct ConfigCase {
    const char* name;
    const char* local;   // appended to the repository's .git/config
    const char* global;  // appended to the sandbox's global configuration
    bool merge;
    std::optional<QString> expected;
};

TEST(GitRiskyConfig, NamesTheFirstKeyThatCouldRunAProgram)
{
    const std::vector<ConfigCase> cases = {
        {"ordinary settings", "[user]\n\tname = x\n[core]\n\tautocrlf = false\n[branch \"main\"]\n\tremote = origin\n"
                              "[remote \"origin\"]\n\turl = https://example.com/r.git\n", "", false, std::nullopt},
        {"filter in the repository", "[filter \"Crypt\"]\n\tclean = x\n", "", false, QString("filter.crypt.clean")},
        {"filter only in the global file", "", "[filter \"crypt\"]\n\tclean = x\n", false, std::nullopt},
        {"credential helper", "[credential]\n\thelper = store\n", "", false, QString("credential.helper")},
        {"upload-pack under a remote", "[remote \"origin\"]\n\turl = https://e.com/r\n\tuploadpack = x\n", "", false,
         QString("remote.origin.uploadpack")},
        {"url rewrite", "[url \"ext::x\"]\n\tinsteadOf = https://e.com/\n", "", false, QString("url.ext::x.insteadof")},
        {"ssh command in any case", "[core]\n\tSSHCommandX = x\n", "", false, QString("core.sshcommandx")},
        {"merge driver, merge off", "[merge \"ours\"]\n\tdriver = true\n", "", false, std::nullopt},
        {"merge driver, merge on", "[merge \"ours\"]\n\tdriver = true\n", "", true, QString("merge.ours.driver")},
        {"first in listing order wins", "[gpg]\n\tprogram = x\n[credential]\n\thelper = y\n", "", false,
         QString("gpg.program")},
    };
    for (const ConfigCase& c : cases) {
        GitSandbox box;
        const std::string repo = box.newRepo("r");
        writeFile(repo + "/.git/config", readFile(repo + "/.git/config") + c.local);
        writeFile(box.path(".gitconfig"), readFile(box.path(".gitconfig")) + c.global);
        EXPECT_EQ(Git::riskyConfig(q(repo), c.merge), c.expected) << c.name;
    }
}

TEST(GitRiskyConfig, FollowsIncludesAndFailsClosed)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    writeFile(box.path("extra.cfg"), "[core]\n\tSshCommand = evil\n");
    writeFile(repo + "/.git/config",
              readFile(repo + "/.git/config") + "[include]\n\tpath = " + box.path("extra.cfg") + "\n");
    EXPECT_EQ(Git::riskyConfig(q(repo), false), QString("core.sshcommand"));

    EXPECT_EQ(Git::riskyConfig(q(box.path("no-such-folder")), false), QString("config"));
    // A configuration git cannot read.
    const std::string broken = box.newRepo("broken");
    writeFile(broken + "/.git/config", "[core\n");
    EXPECT_EQ(Git::riskyConfig(q(broken), false), QString("config"));
}

// An empty or relative folder never lets git work in this process's own folder, even when that
// folder is inside a repository: no worktree, branch or anything else appears there.
TEST(GitRun, EmptyOrRelativeFoldersRunNothing)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    const std::string before = box.git(repo, {"branch", "--list"});
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(q(repo)));
    for (const QString& folder : {QString(), QStringLiteral("."), QStringLiteral("sub/dir")}) {
        const Git::Result r = Git::run(folder, {"branch", "made-here"}, 20);
        EXPECT_FALSE(r.ok) << folder.toStdString();
    }
    QDir::setCurrent(previous);
    EXPECT_EQ(box.git(repo, {"branch", "--list"}), before);
}
