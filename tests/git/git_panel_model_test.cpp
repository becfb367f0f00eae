/*
 * Drives the git panel's model against sandbox repositories and checks its texts separately. The
 * model works asynchronously: a refresh or an action is started, settle() runs the event loop
 * until neither is pending, and only then are status, changes, branches and error looked at.
 * Commit, push, pull and branch changes report through the same busy and error state, with one
 * action at a time. A refresh leaves the last error standing, and the next successful action
 * clears it.
 */
#include "git/git_panel_model.h"
#include "git_sandbox.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Waits until no action runs and the last read has come back.
void settle(GitPanelModel& m)
{
    // Generous: a commit of thousands of paths on a busy machine takes its time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy() && !m.reading(); }, 240000));
}

// A timeout marks the test as failed, but the ASSERT inside settle() returns only from settle(),
// so the caller goes on with whatever the model holds by then.
void read(GitPanelModel& m)
{
    m.refresh();
    settle(m);
}

// Keeps the model's order and drops the status codes, for checks that only ask which files are
// left over.
QStringList paths(const std::vector<GitChange>& changes)
{
    QStringList out;
    for (const GitChange& c : changes)
        out << c.path;
    return out;
}

// A default Result counts as a failure, as the "git failed" test relies on, so success has to be
// set explicitly.
Git::Result succeeded()
{
    Git::Result r;
    r.ok = true;
    return r;
}

// Lets the runner reach folder remotes for the tests that push and pull.
struct LocalRemotes {
    // The setting is static and outlives a single test. Tying it to an object resets it even when
    // an ASSERT leaves the test early.
    LocalRemotes() { Git::allowLocalRemotesForTests(true); }
    ~LocalRemotes() { Git::allowLocalRemotesForTests(false); }
};

} // namespace

// The sync line is decided in steps: no status, then no remote, then no upstream, then the counts.
// A detached HEAD shows its commit id in place of the branch name, and as soon as one count is
// above 0 both are written.
TEST(GitPanelText, SyncLineAndBadges)
{
    GitStatus detached;
    detached.oid = "abc1234";
    GitStatus local;
    local.branch = "main";
    GitStatus tracked = local;
    tracked.upstream = "origin/main";
    GitStatus diverged = tracked;
    diverged.ahead = 2;
    diverged.behind = 1;
    const QStringList some = {"origin"};
    const std::vector<std::tuple<std::optional<GitStatus>, QStringList, QString>> lines = {
        {std::nullopt, some, "not a git repository"},
        {local, {}, QString::fromUtf8("main · no remote")},
        {local, some, QString::fromUtf8("main · not published")},
        {detached, some, QString::fromUtf8("detached abc1234 · not published")},
        {tracked, some, QString::fromUtf8("main · in sync")},
        {diverged, some, QString::fromUtf8("main · ↑2 ↓1")},
    };
    for (const auto& [status, remotes, want] : lines)
        EXPECT_EQ(GitPanelModel::syncText(status, remotes), want);

    // The first character of a code stands for the index, the second for the worktree, and a dot
    // means unchanged. A rename also carries its old path.
    const auto change = [](const QString& code, bool conflict = false) {
        GitChange c;
        c.path = "a";
        c.code = code;
        c.conflict = conflict;
        if (code.startsWith('R'))
            c.orig = "b";
        return c;
    };
    // A conflict and an untracked file have their own signs. Otherwise the worktree letter wins
    // over the index letter, so "MD" reads D, and "M." falls back to M because its second place is
    // a dot.
    const std::vector<std::pair<GitChange, QString>> badges = {
        {change("??"), "U"}, {change("UU", true), "!"}, {change(".M"), "M"}, {change("M."), "M"},
        {change("A."), "A"}, {change("MD"), "D"}, {change("R."), "R"}, {change(""), "."},
    };
    for (const auto& [change, want] : badges)
        EXPECT_EQ(GitPanelModel::badge(change), want) << change.code.toStdString();
}

// Mixes staged, unstaged, renamed, deleted and new files, so that the commit has to follow the
// ticks and not the state of the index.
TEST(GitPanelModel, CommitsExactlyTheChosenPathsWithATrimmedMessage)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    box.write(repo, "old.txt", "old\n");
    box.write(repo, "kept.txt", "kept\n");
    box.write(repo, "gone.txt", "gone\n");
    box.git(repo, {"add", "-A"});
    box.git(repo, {"commit", "-q", "-m", "base"});
    box.git(repo, {"mv", "old.txt", "renamed.txt"});
    box.git(repo, {"rm", "-q", "gone.txt"});
    box.write(repo, "README.md", "changed\n");
    box.write(repo, "kept.txt", "staged but not chosen\n");
    // A plain git commit would take this file along because it is staged. It has to stay out since
    // it gets unticked below.
    box.git(repo, {"add", "kept.txt"});
    box.write(repo, "fresh.txt", "new\n");

    GitPanelModel m(q(repo));
    read(m);
    ASSERT_TRUE(m.loaded());
    // The rename counts once: renamed.txt, gone.txt, README.md, kept.txt and fresh.txt.
    EXPECT_EQ(m.changes().size(), 5u);
    // New changes start out ticked; the other four are committed without ever being chosen by
    // hand.
    m.setChosen("kept.txt", false);
    EXPECT_FALSE(m.canCommit()) << "no message yet";
    m.setMessage("  \n\t ");
    EXPECT_FALSE(m.canCommit()) << "blank message";
    m.setMessage("  Land the rename \n");
    ASSERT_TRUE(m.canCommit());
    EXPECT_FALSE(m.offersCommitAndPush()) << "no remote: a single Commit";
    m.commit(false);
    EXPECT_EQ(m.busy(), QString::fromUtf8("Committing…"));
    EXPECT_FALSE(m.canCommit()) << "nothing while an action runs";
    // Ticks may change while the commit runs. README.md ends up ticked again and is part of the
    // commit either way.
    m.setChosen("README.md", false);  // the selection still changes meanwhile
    m.setChosen("README.md", true);
    settle(m);

    EXPECT_EQ(m.error(), std::nullopt);
    EXPECT_EQ(m.message(), QString()) << "emptied after success";
    EXPECT_EQ(box.git(repo, {"log", "-1", "--format=%s"}), "Land the rename\n");
    // R100 is a rename with identical content. It can only appear if the commit holds both halves,
    // the removal of old.txt and the arrival of renamed.txt.
    EXPECT_EQ(box.git(repo, {"show", "--name-status", "--format=", "-M", "HEAD"}),
              "M\tREADME.md\nA\tfresh.txt\nD\tgone.txt\nR100\told.txt\trenamed.txt\n");
    EXPECT_EQ(paths(m.changes()), QStringList{"kept.txt"}) << "the unchosen path stays as it was";
    EXPECT_FALSE(m.isChosen("kept.txt")) << "unticked paths stay unticked";
    EXPECT_EQ(m.history().front().subject, QString("Land the rename"));

    // A failing commit keeps the message and shows git's words.
    box.write(repo, "x.txt", "x\n");
    read(m);
    m.chooseNone();
    EXPECT_FALSE(m.canCommit());
    m.chooseAll();
    m.setMessage("will fail");
    // Git takes this file as a sign that another process is writing the index and gives up, which
    // makes the commit fail in a predictable way.
    box.write(repo, ".git/index.lock", "");
    m.commit(false);
    settle(m);
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->contains("index.lock")) << m.error()->toStdString();
    EXPECT_EQ(m.message(), QString("will fail"));
}

// The 5000 names add up to almost 89,000 characters and each contains a space, so neither the
// length of the list nor the blanks in it may break the commit.
TEST(GitPanelModel, ThousandsOfPathsCommitInOneGo)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    // An ofstream creates files but no folders, so without this line every write would fail
    // silently.
    std::filesystem::create_directories(repo + "/many");
    const auto writeAll = [&](const std::string& text) {
        // The number in the text gives each file its own content, and the second call with
        // "changed " modifies all of them.
        for (int i = 0; i < 5000; ++i)
            std::ofstream(repo + "/many/file " + std::to_string(i) + ".txt") << text << i;
    };
    writeAll("");
    box.write(repo, "left out.txt", "no");
    box.git(repo, {"add", "-A"});
    box.git(repo, {"commit", "-q", "-m", "files"});
    writeAll("changed ");
    box.write(repo, "left out.txt", "changed");
    GitPanelModel m(q(repo));
    read(m);
    ASSERT_EQ(m.changes().size(), 5001u);
    // Only the displayed list is capped. The commit below still covers all 5000 ticked paths,
    // including those that are not shown.
    EXPECT_EQ(m.shownChanges().size(), size_t(GitPanelModel::kShownChanges));
    m.setChosen("left out.txt", false);
    m.setMessage("many");
    m.commit(false);
    settle(m);
    EXPECT_EQ(m.error(), std::nullopt);
    // Git prints one name per line and the empty format drops the header, so the line breaks count
    // the files.
    EXPECT_EQ(QString::fromStdString(box.git(repo, {"show", "--name-only", "--format=", "HEAD"})).count('\n'), 5000);
    EXPECT_EQ(paths(m.changes()), QStringList{"left out.txt"});
}

TEST(GitPanelModel, PublishPushFetchAndPullAgainstALocalRemote)
{
    // Declared first and therefore destroyed last, so local remotes stay allowed for as long as
    // the model exists.
    LocalRemotes allow;
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    // Bare repositories accept pushes to any branch, while one with a worktree refuses by default
    // to update the branch it has checked out.
    box.git(box.root(), {"init", "-q", "--bare", "origin.git"});
    box.git(box.root(), {"init", "-q", "--bare", "backup.git"});
    box.git(repo, {"remote", "add", "backup", box.path("backup.git")});
    box.git(repo, {"remote", "add", "origin", box.path("origin.git")});

    GitPanelModel m(q(repo));
    read(m);
    EXPECT_EQ(m.remotes(), (QStringList{"backup", "origin"}));
    EXPECT_EQ(m.syncText(), QString::fromUtf8("main · not published"));
    EXPECT_TRUE(m.offersPublish());
    EXPECT_FALSE(m.offersPush());
    EXPECT_EQ(m.githubURL(), std::nullopt) << "a folder remote has no web page";
    m.pushOrPublish();
    settle(m);
    ASSERT_EQ(m.error(), std::nullopt);
    EXPECT_EQ(m.status()->upstream, QString("origin/main")) << "published to origin although it is listed second";
    EXPECT_EQ(m.syncText(), QString::fromUtf8("main · in sync"));
    // Uses tryGit because a failing command is the wanted outcome: main must not exist in the
    // backup remote.
    EXPECT_FALSE(box.tryGit(box.path("backup.git"), {"rev-parse", "--verify", "main"}).ok());

    // Commit & Push.
    box.write(repo, "a.txt", "a\n");
    read(m);
    ASSERT_TRUE(m.offersCommitAndPush());
    m.setMessage("a");
    m.commit(true);
    EXPECT_EQ(m.busy(), QString::fromUtf8("Commit & Push…"));
    settle(m);
    ASSERT_EQ(m.error(), std::nullopt);
    EXPECT_EQ(m.syncText(), QString::fromUtf8("main · in sync"));
    // Asks the remote itself, since "in sync" only compares with the local record of origin/main.
    EXPECT_EQ(box.git(box.path("origin.git"), {"log", "-1", "--format=%s", "main"}), "a\n");

    // Someone else pushes: the refresh button fetches, then Pull fast-forwards.
    box.git(box.root(), {"clone", "-q", box.path("origin.git"), "other"});
    box.write(box.path("other"), "b.txt", "b\n");
    box.git(box.path("other"), {"add", "b.txt"});
    box.git(box.path("other"), {"commit", "-q", "-m", "b"});
    box.git(box.path("other"), {"push", "-q"});
    // With a remote configured this fetches instead of only reading again. The fetch updates
    // origin/main but not the files, so b.txt arrives with the pull.
    m.refreshOrFetch();
    EXPECT_EQ(m.busy(), QString::fromUtf8("Fetch…"));
    settle(m);
    EXPECT_EQ(m.syncText(), QString::fromUtf8("main · ↑0 ↓1"));
    EXPECT_TRUE(m.offersPull());
    m.pull();
    settle(m);
    EXPECT_EQ(m.error(), std::nullopt);
    EXPECT_TRUE(exists(repo + "/b.txt"));

    // A pull that needs a merge fails with git's words, kept after the refresh.
    box.write(box.path("other"), "c.txt", "c\n");
    box.git(box.path("other"), {"add", "c.txt"});
    box.git(box.path("other"), {"commit", "-q", "-m", "c"});
    box.git(box.path("other"), {"push", "-q"});
    // A local commit beside the fetched one makes the histories diverge, so moving main forward is
    // no longer enough.
    box.write(repo, "d.txt", "d\n");
    box.git(repo, {"add", "d.txt"});
    box.git(repo, {"commit", "-q", "-m", "d"});
    m.refreshOrFetch();
    settle(m);
    EXPECT_EQ(m.syncText(), QString::fromUtf8("main · ↑1 ↓1"));
    EXPECT_TRUE(m.offersPull());
    EXPECT_TRUE(m.offersPush());
    m.pull();
    settle(m);
    ASSERT_TRUE(m.error());
    EXPECT_FALSE(m.error()->isEmpty());
    // The missing c.txt shows that the pull stopped instead of merging.
    EXPECT_FALSE(exists(repo + "/c.txt"));
}

// act() runs the given function away from the test's thread, returns true only if it was started,
// and later hands the outcome to the second function.
TEST(GitPanelModel, OneActionAtATimeAndEmptyErrorsReadGitFailed)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    GitPanelModel m(q(repo));
    read(m);
    // Atomic because the test's thread writes it while the action's thread reads it.
    std::atomic<bool> release{false};
    // Starts as true, so finding false later proves that the callback ran and received the
    // failure.
    bool doneOk = true;
    ASSERT_TRUE(m.act("Slow…", [&] {
        while (!release.load())
            QThread::msleep(5);
        return Git::Result();
    }, [&](bool ok) { doneOk = ok; }));
    EXPECT_FALSE(m.act("Second…", [] { return succeeded(); })) << "refused while busy";
    EXPECT_EQ(m.busy(), QString::fromUtf8("Slow…"));
    // Has to come before settle(), which would otherwise wait for an action that never ends.
    release = true;
    settle(m);
    EXPECT_FALSE(doneOk);
    EXPECT_EQ(m.error(), QString("git failed"));
    read(m);
    EXPECT_EQ(m.error(), QString("git failed")) << "a refresh keeps the error";
    ASSERT_TRUE(m.act("Fine…", [] { return succeeded(); }));
    settle(m);
    EXPECT_EQ(m.error(), std::nullopt);
}

// Git would run the configured command when it connects over ssh. The model therefore still reads
// and shows the repository but starts no action in it.
TEST(GitPanelModel, ARiskyRepositoryGetsNoActions)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    box.git(repo, {"config", "core.sshCommand", "touch pwned"});
    box.git(repo, {"remote", "add", "origin", "https://github.com/owner/project.git"});
    box.write(repo, "a.txt", "a\n");
    GitPanelModel m(q(repo));
    read(m);
    ASSERT_TRUE(m.risky());
    // The key comes back in lower case, as git normalises it, and not as it was written above.
    EXPECT_EQ(*m.risky(), QString("core.sshcommand"));
    EXPECT_EQ(m.syncText(), QString::fromUtf8("main · not published"));
    // A remote without an upstream would normally offer Publish, as in the local remote test, so
    // only the risk holds it back.
    EXPECT_FALSE(m.offersPublish());
    EXPECT_EQ(m.githubURL(), QUrl("https://github.com/owner/project"));
    m.setMessage("x");
    EXPECT_FALSE(m.canCommit());
    // The refusal sits in act() too, so it doesn't depend on a button being disabled.
    EXPECT_FALSE(m.act("Anything…", [] { return succeeded(); }));
    m.setNewBranch("b");
    EXPECT_FALSE(m.canCreate());
    m.createBranch();
    EXPECT_EQ(m.busy(), std::nullopt);

    // Not a repository: no status, no warning.
    GitPanelModel none(q(box.path("plain")));
    read(none);
    EXPECT_EQ(none.status(), std::nullopt);
    EXPECT_EQ(none.risky(), std::nullopt);
    EXPECT_EQ(none.syncText(), QString("not a git repository"));
    EXPECT_TRUE(none.history().empty());
}

// Each step starts from the branch the previous one left: creating a branch also switches to it,
// and a failed attempt keeps both the current branch and the typed name.
TEST(GitPanelModel, CreatesAndSwitchesBranches)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    GitPanelModel m(q(repo));
    read(m);
    EXPECT_EQ(m.branches(), QStringList{"main"});
    EXPECT_EQ(m.currentBranch(), QString("main"));

    m.setNewBranch("   ");
    // canCreate() accepts blanks; createBranch() trims the name and starts nothing when none is
    // left.
    EXPECT_TRUE(m.canCreate());
    m.createBranch();
    EXPECT_EQ(m.busy(), std::nullopt) << "only blanks: nothing runs";

    // Git would take a name with a leading dash for an option.
    m.setNewBranch("-evil");
    m.createBranch();
    settle(m);
    EXPECT_EQ(m.error(), QString("Invalid branch name"));
    EXPECT_EQ(m.newBranch(), QString("-evil"));
    EXPECT_EQ(m.branches(), QStringList{"main"});

    m.setNewBranch(" \tfeature  ");
    m.createBranch();
    EXPECT_EQ(m.busy(), QString::fromUtf8("Branch…"));
    settle(m);
    EXPECT_EQ(m.error(), std::nullopt);
    EXPECT_EQ(m.newBranch(), QString());
    EXPECT_EQ(m.currentBranch(), QString("feature"));
    EXPECT_EQ(m.branches(), (QStringList{"feature", "main"}));

    m.setNewBranch("main");
    m.createBranch();
    settle(m);
    ASSERT_TRUE(m.error());
    EXPECT_TRUE(m.error()->contains("already exists")) << m.error()->toStdString();
    EXPECT_EQ(m.newBranch(), QString("main"));

    m.switchTo("feature");
    EXPECT_EQ(m.busy(), std::nullopt) << "the current branch: nothing runs";
    m.switchTo("main");
    EXPECT_EQ(m.busy(), QString::fromUtf8("Switching…"));
    settle(m);
    EXPECT_EQ(m.currentBranch(), QString("main"));

    // Detached: no branch is current, and each one switches.
    box.git(repo, {"checkout", "-q", "--detach"});
    read(m);
    EXPECT_EQ(m.currentBranch(), std::nullopt);
    // HEAD is on main's commit but on no branch, so this must not count as the current branch and
    // has to run.
    m.switchTo("main");
    EXPECT_TRUE(m.busy());
    settle(m);
    EXPECT_EQ(m.currentBranch(), QString("main"));

    GitPanelModel empty(q(box.newRepo("empty", false)));
    read(empty);
    EXPECT_TRUE(empty.history().empty());
}
