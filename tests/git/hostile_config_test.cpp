// A repository whose configuration names programs (file-system monitor, hooks, filters,
// SSH command, URL rewrite, credential helper, external diff, signing). Each program only
// drops a marker file. Plain git runs some of them; none of our commands may.
#include "git/git.h"
#include "git/worktrees.h"
#include "git_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vesk;
using namespace vesk::test;

namespace {

const char* const kHooks[] = {
    "pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "post-checkout", "post-merge",
    "reference-transaction", "post-index-change", "pre-auto-gc", "pre-push", "post-rewrite",
};

class HostileRepo {
public:
    // `flagged` adds the entries that the configuration check names; without it only
    // entries that our fixed command line switches off are present.
    HostileRepo(GitSandbox& box, bool flagged) : m_box(box)
    {
        m_markers = box.path("markers");
        std::filesystem::create_directories(m_markers);
        m_repo = box.newRepo(flagged ? "flagged" : "unflagged");
        box.write(m_repo, ".gitattributes", "* filter=evil diff=evil\n");
        box.write(m_repo, ".gitignore", "deps/\n");
        box.write(m_repo, "tracked.txt", "one\n");
        box.git(m_repo, {"add", "--all"});
        box.git(m_repo, {"commit", "-q", "-m", "setup"});
        box.git(m_repo, {"remote", "add", "origin", "https://example.invalid/r.git"});
        box.write(m_repo, "deps/lib.js", "lib\n");

        const std::string hooks = box.path("hooks");
        for (const char* hook : kHooks) {
            program(hooks + "/" + hook, std::string("hook-") + hook);
            program(m_repo + "/.git/hooks/" + hook, std::string("git-dir-hook-") + hook);
        }
        config("core.fsmonitor", program(box.path("bin/fsmonitor"), "fsmonitor"));
        config("core.hooksPath", hooks);
        config("diff.external", program(box.path("bin/diff-external"), "diff-external"));
        config("diff.evil.textconv", program(box.path("bin/textconv"), "textconv"));
        config("core.pager", program(box.path("bin/pager"), "pager"));
        if (flagged) {
            config("filter.evil.clean", program(box.path("bin/clean"), "clean"));
            config("filter.evil.smudge", program(box.path("bin/smudge"), "smudge"));
            config("core.sshCommand", program(box.path("bin/ssh"), "ssh-command"));
            config("url.ext::" + program(box.path("bin/rewrite"), "url-rewrite") + ".insteadOf",
                   "https://example.invalid/");
            config("credential.helper", program(box.path("bin/credential"), "credential"));
            config("gpg.program", program(box.path("bin/gpg"), "gpg"));
            config("commit.gpgSign", "true");
        }
        // Changes for status to find, with racy timestamps so git looks at contents.
        box.write(m_repo, "tracked.txt", "two\n");
        box.write(m_repo, "untracked.txt", "new\n");
    }

    const std::string& repo() const { return m_repo; }

    std::vector<std::string> markers() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_markers))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void clearMarkers() const
    {
        for (const auto& e : std::filesystem::directory_iterator(m_markers))
            std::filesystem::remove(e.path());
    }

private:
    std::string program(const std::string& path, const std::string& marker)
    {
        m_box.write(std::filesystem::path(path).parent_path().string(), std::filesystem::path(path).filename().string(),
                    "#!/bin/sh\ntouch '" + m_markers + "/" + marker + "'\ncat >/dev/null 2>&1 </dev/null\nexit 0\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    void config(const std::string& key, const std::string& value) { m_box.git(m_repo, {"config", key, value}); }

    GitSandbox& m_box;
    std::string m_repo;
    std::string m_markers;
};

// Every query and every worktree operation, in the order an application might use them.
void runEverything(const QString& repo, bool expectWorktrees)
{
    (void)Git::riskyConfig(repo, false);
    (void)Git::riskyConfig(repo, true);
    (void)Git::status(repo);
    (void)Git::log(repo);
    (void)Git::branches(repo);
    (void)Git::remotes(repo);
    (void)Git::validBranch(repo, "feature/new");
    (void)Git::validBranch(repo, "bad name");
    (void)Worktrees::base(repo);
    (void)Worktrees::safeRoot(repo);
    Worktrees::exclude(repo, {"/extra"});
    const auto copies = Worktrees::create(repo, {{0, "Claude 1"}, {1, "Claude 1"}});
    EXPECT_EQ(copies.size(), expectWorktrees ? 2u : 0u);
    const auto single = Worktrees::make(repo, "Single");
    EXPECT_EQ(single.has_value(), expectWorktrees);
    if (single) {
        Worktrees::linkIgnored(repo, single->path);
        EXPECT_EQ(Worktrees::release(repo, single->path), std::nullopt);
    }
    for (const auto& [key, copy] : copies) {
        (void)Git::status(copy.path);
        EXPECT_EQ(Worktrees::release(repo, copy.path), std::nullopt);
    }
    // A fetch goes through the same runner: the URL rewrite and the SSH command stay idle.
    (void)Git::run(repo, {"fetch", "origin"}, 20);
}

} // namespace

TEST(HostileConfig, UnflaggedProgramsNeverRunAndQueriesStillWork)
{
    GitSandbox box;
    HostileRepo hostile(box, false);
    // Control: plain git does run what this configuration names.
    box.tryGit(hostile.repo(), {"status"});
    box.tryGit(hostile.repo(), {"diff"});
    box.tryGit(hostile.repo(), {"worktree", "add", "-q", "-b", "control", box.path("control"), "HEAD"});
    const auto control = hostile.markers();
    EXPECT_NE(std::find(control.begin(), control.end(), "fsmonitor"), control.end());
    EXPECT_NE(std::find(control.begin(), control.end(), "hook-post-checkout"), control.end());
    EXPECT_NE(std::find(control.begin(), control.end(), "diff-external"), control.end());
    hostile.clearMarkers();

    const QString repo = q(hostile.repo());
    EXPECT_EQ(Git::riskyConfig(repo, true), std::nullopt);
    const std::optional<GitStatus> s = Git::status(repo);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->changes.size(), 2u);  // the full reading, not the reduced one
    runEverything(repo, true);
    // A commit through the runner runs no hook (a flagged repository gets no commit at all:
    // the callers refuse it).
    EXPECT_TRUE(Git::run(repo, {"commit", "-q", "-am", "through the runner"}, 20).ok);
    EXPECT_EQ(Git::log(repo).front().subject, "through the runner");
    EXPECT_EQ(hostile.markers(), std::vector<std::string> {});
}

TEST(HostileConfig, FlaggedProgramsNeverRun)
{
    GitSandbox box;
    HostileRepo hostile(box, true);
    box.tryGit(hostile.repo(), {"status"});
    const auto control = hostile.markers();
    EXPECT_NE(std::find(control.begin(), control.end(), "clean"), control.end());
    hostile.clearMarkers();

    const QString repo = q(hostile.repo());
    EXPECT_TRUE(Git::riskyConfig(repo, false));
    const std::optional<GitStatus> s = Git::status(repo);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->changes.empty());
    runEverything(repo, false);
    EXPECT_EQ(hostile.markers(), std::vector<std::string> {});
}
