/*
 * Runs BranchList against real git repositories in a sandbox: reading git's summary line, listing
 * the vesk/ branches with their counts, cutting long diffs, merging into the main tree and
 * removing a branch with its worktree. AgentRepo builds a repository plus one worktree per name,
 * and the tests then change files and commits with plain git before asking BranchList about them.
 * Merge and remove answer with an empty optional on success and a sentence for the user otherwise,
 * so the tests also ask git and the file system whether anything moved. Steps inside a test build
 * on each other, since the repository keeps its state between them.
 */
#include "git/branch_list.h"
#include "git/git.h"
#include "git/worktrees.h"
#include "git_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;
using namespace vesk::test;

namespace {

// A repository with agent worktrees made the way the board makes them.
struct AgentRepo {
    // Must stay above repo: members are initialised in the order of their declaration, and repo's
    // initialiser already calls box.
    GitSandbox box;
    std::string repo = box.newRepo("repo");
    std::map<int, Worktrees::Copy> copies;

    explicit AgentRepo(std::vector<QString> names = {"alpha", "beta"})
    {
        // The position in names becomes the key of the copy, so path(0) and branch(0) belong to
        // the first name.
        std::map<int, QString> wanted;
        for (size_t i = 0; i < names.size(); ++i)
            wanted[static_cast<int>(i)] = names[i];
        copies = Worktrees::create(q(repo), wanted);
        // EXPECT rather than ASSERT, because an ASSERT macro contains a return statement that a
        // constructor can't hold. If a copy is missing, at() in path() and branch() throws.
        EXPECT_EQ(copies.size(), names.size());
    }
    std::string path(int i) const { return copies.at(i).path.toStdString(); }
    QString branch(int i) const { return copies.at(i).branch; }
    void commitIn(const std::string& folder, const std::string& file, const std::string& text, const std::string& msg)
    {
        box.write(folder, file, text);
        // Stages everything pending in the folder, not just the file written here. Files meant to
        // stay uncommitted therefore have to be written after the last commitIn for that folder.
        box.git(folder, {"add", "-A"});
        box.git(folder, {"commit", "-q", "-m", msg});
    }
    std::string head() { return box.git(repo, {"rev-parse", "HEAD"}); }
    const BranchList::Item* find(const BranchList::Listing& l, const QString& b)
    {
        for (const auto& i : l.items)
            if (i.branch == b)
                return &i;
        return nullptr;
    }
};

} // namespace

// Each number is found by its label, not by its position: with only "1 deletion(-)" after the file
// count, the result is {1, 0, 1} and not {1, 1, 0}. Singular and plural labels both count, and
// text without numbers gives zeros.
TEST(BranchList, ShortstatReadsGitsSummaryLines)
{
    const std::vector<std::pair<QString, BranchList::Shortstat>> cases = {
        {" 3 files changed, 12 insertions(+), 4 deletions(-)\n", {3, 12, 4}},
        {" 1 file changed, 1 deletion(-)\n", {1, 0, 1}},
        {" 2 files changed, 7 insertions(+)\n", {2, 7, 0}},
        {"", {0, 0, 0}},
        {"garbage without numbers", {0, 0, 0}},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(BranchList::shortstat(text), want) << text.toStdString();
}

// Walks one repository through four states: normal, detached HEAD, risky configuration and no
// repository. Each load reads afresh, so the later listings still see beta's uncommitted files
// from the first part.
TEST(BranchList, LoadCountsCommitsChangesAndUncommittedEntries)
{
    AgentRepo r;
    r.commitIn(r.path(0), "a.txt", "one\ntwo\nthree\n", "a");
    r.commitIn(r.path(0), "README.md", "changed\n", "b");
    // Two modified files and one untracked file in beta's worktree.
    r.commitIn(r.path(1), "x.txt", "x\n", "x");
    // Changes a file that beta has already committed, so it counts as uncommitted work while ahead
    // stays at 1.
    r.box.write(r.path(1), "x.txt", "x2\n");
    r.box.write(r.path(1), "README.md", "edited\n");
    r.box.write(r.path(1), "new.txt", "n\n");
    // A branch without worktree, named like an agent branch.
    r.box.git(r.repo, {"branch", "vesk/lonely"});
    // Has no vesk/ prefix and must not appear, which is why three items are expected from the five
    // branches, main included.
    r.box.git(r.repo, {"branch", "feature"});

    const BranchList::Listing l = BranchList::load(q(r.repo));
    EXPECT_EQ(l.base, QString("main"));
    ASSERT_EQ(l.items.size(), 3u) << "only vesk/ branches, sorted by name";
    EXPECT_EQ(l.items[0].branch, r.branch(0));
    EXPECT_EQ(l.items[1].branch, r.branch(1));
    EXPECT_EQ(l.items[2].branch, QString("vesk/lonely"));

    const BranchList::Item& alpha = l.items[0];
    EXPECT_EQ(alpha.path, r.copies.at(0).path);
    EXPECT_EQ(alpha.ahead, 2);
    EXPECT_EQ(alpha.files, 2);
    // Three lines from a.txt and one from README.md make 4 added; the README.md line that was
    // replaced is the 1 removed.
    EXPECT_EQ(alpha.added, 4);
    EXPECT_EQ(alpha.removed, 1);
    EXPECT_EQ(alpha.dirty, 0);

    EXPECT_EQ(l.items[1].dirty, 3);
    EXPECT_EQ(l.items[1].ahead, 1);

    const BranchList::Item& lonely = l.items[2];
    // No worktree means an empty path, not an empty string. The branch was made at main's own
    // commit, so there is nothing ahead and no changed file.
    EXPECT_EQ(lonely.path, std::nullopt);
    EXPECT_EQ(lonely.ahead, 0);
    EXPECT_EQ(lonely.files, 0);
    EXPECT_EQ(lonely.dirty, 0);

    // A detached HEAD: no base, the branches are still listed.
    r.box.git(r.repo, {"checkout", "-q", "--detach"});
    const BranchList::Listing detached = BranchList::load(q(r.repo));
    EXPECT_EQ(detached.base, std::nullopt);
    EXPECT_EQ(detached.items.size(), 3u);

    // A risky configuration: the worktree's status is not read.
    r.box.git(r.repo, {"config", "filter.x.clean", "cat"});
    const BranchList::Listing risky = BranchList::load(q(r.repo));
    ASSERT_EQ(risky.items.size(), 3u);
    // Beta still has its three entries, so 0 here means "not read". Git may run a filter's clean
    // command while it compares worktree files, whereas ahead comes from commits alone and stays
    // available.
    EXPECT_EQ(risky.items[1].dirty, 0);
    EXPECT_EQ(risky.items[1].ahead, 1);

    // Not a repository at all.
    const BranchList::Listing none = BranchList::load(q(r.box.path("nowhere")));
    EXPECT_EQ(none, BranchList::Listing{});
}

// The text starts with git's table of changed files and goes on with the patch: "small.txt | 1 +"
// comes from the table, "+tiny" from the patch.
TEST(BranchList, DiffIsCutAfterThreeThousandLines)
{
    AgentRepo r({"big"});
    std::string small = "tiny\n";
    r.commitIn(r.path(0), "small.txt", small, "small");
    const QString shortDiff = BranchList::diff(q(r.repo), r.branch(0));
    EXPECT_TRUE(shortDiff.contains("small.txt | 1 +")) << shortDiff.toStdString();
    EXPECT_TRUE(shortDiff.contains("+tiny"));
    EXPECT_FALSE(shortDiff.contains(QString::fromUtf8("cut after")));

    std::string big;
    // The 4000 added lines exceed the limit by themselves, whatever the table and the patch
    // headers add.
    for (int i = 0; i < 4000; ++i)
        big += "line " + std::to_string(i) + "\n";
    r.commitIn(r.path(0), "big.txt", big, "big");
    const QString cut = BranchList::diff(q(r.repo), r.branch(0));
    const QStringList pieces = cut.split('\n');
    // 3000 kept lines plus the closing note make 3001 pieces. A line break after the note would
    // add an empty piece and fail here.
    ASSERT_EQ(pieces.size(), 3001);
    EXPECT_EQ(pieces.last(), QString::fromUtf8("… cut after 3000 lines"));
    // The table is kept at the top, so a cut diff still names the files.
    EXPECT_TRUE(pieces[0].contains("big.txt"));
    EXPECT_EQ(BranchList::diff(q(r.repo), "vesk/none"), QString());
}

// The refusals come first and leave vesk/work unmerged, so the same branch can then show the
// successful merge.
TEST(BranchList, MergeMakesAMergeCommitOrRefusesWithoutChangingAnything)
{
    AgentRepo r({"work", "clash"});
    r.commitIn(r.path(0), "feature.txt", "f\n", "feature");

    // Staged changes in the main tree refuse; untracked files alone do not.
    r.box.write(r.repo, "README.md", "dirty\n");
    r.box.git(r.repo, {"add", "README.md"});
    const std::string before = r.head();
    EXPECT_EQ(BranchList::merge(q(r.repo), r.branch(0)),
              QString("The main repo has uncommitted changes — commit or stash them first."));
    EXPECT_EQ(r.head(), before);
    // The M in the first column says that the change is still staged, not merely present in the
    // file.
    EXPECT_EQ(r.box.git(r.repo, {"status", "--porcelain"}), "M  README.md\n") << "the user's change is kept";
    r.box.git(r.repo, {"reset", "-q", "--hard"});
    r.box.write(r.repo, "scratch.txt", "untracked\n");

    // A detached HEAD refuses.
    r.box.git(r.repo, {"checkout", "-q", "--detach"});
    const std::optional<QString> detached = BranchList::merge(q(r.repo), r.branch(0));
    ASSERT_TRUE(detached);
    EXPECT_TRUE(detached->contains("detached HEAD")) << detached->toStdString();
    r.box.git(r.repo, {"checkout", "-q", "main"});

    EXPECT_EQ(BranchList::merge(q(r.repo), r.branch(0)), std::nullopt);
    // A fast-forward would leave "feature" as the last subject. "Merge vesk/work " is exactly 16
    // characters, so the cut drops the parent hashes, which differ from run to run.
    EXPECT_EQ(r.box.git(r.repo, {"log", "-1", "--format=%s %p"}).substr(0, 16), "Merge vesk/work ");
    EXPECT_TRUE(exists(r.repo + "/feature.txt"));
    EXPECT_TRUE(exists(r.repo + "/scratch.txt"));

    // Ten conflicting files: eight are named, the merge is aborted.
    for (int i = 0; i < 10; ++i) {
        // Both sides add the same file name with different text and share no earlier version of
        // it, so git can't merge any of the ten.
        r.box.write(r.path(1), "c" + std::to_string(i) + ".txt", "theirs\n");
        r.box.write(r.repo, "c" + std::to_string(i) + ".txt", "ours\n");
    }
    r.box.git(r.path(1), {"add", "-A"});
    r.box.git(r.path(1), {"commit", "-q", "-m", "theirs"});
    r.box.git(r.repo, {"add", "-A"});
    r.box.git(r.repo, {"commit", "-q", "-m", "ours"});
    const std::string ours = r.head();
    const std::optional<QString> conflict = BranchList::merge(q(r.repo), r.branch(1));
    ASSERT_TRUE(conflict);
    // c8.txt and c9.txt are left out by the limit of eight names.
    EXPECT_EQ(*conflict, QString("Conflicts in c0.txt, c1.txt, c2.txt, c3.txt, c4.txt, c5.txt, c6.txt, c7.txt — merge "
                                 "cancelled, nothing changed. Ask the agent to run git merge and resolve them."));
    EXPECT_EQ(r.head(), ours);
    EXPECT_FALSE(exists(r.repo + "/.git/MERGE_HEAD"));
    EXPECT_EQ(r.box.git(r.repo, {"status", "--porcelain", "--untracked-files=no"}), "");

    // A configuration that runs a merge driver refuses before anything runs.
    r.box.git(r.repo, {"config", "merge.custom.driver", "true"});
    // Without the configuration check this call would end in the same conflicts as before, so the
    // different sentence shows that the check comes first.
    const std::optional<QString> risky = BranchList::merge(q(r.repo), r.branch(1));
    ASSERT_TRUE(risky);
    EXPECT_TRUE(risky->startsWith("The repo's git config runs commands")) << risky->toStdString();
    EXPECT_EQ(r.head(), ours);
}

TEST(BranchList, RemoveDeletesAMergedBranchAndItsCopyButKeepsWork)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    box.write(repo, ".gitignore", ".env\nbig.bin\nout/\n");
    box.write(repo, ".env", "SECRET=1\n");
    // Committed before the copies are made, so that each worktree checks out the same ignore
    // rules. The .env file itself stays out of git.
    box.git(repo, {"add", ".gitignore"});
    box.git(repo, {"commit", "-q", "-m", "ignore"});
    std::map<int, Worktrees::Copy> copies = Worktrees::create(q(repo), {{0, "clean"}, {1, "dirty"}, {2, "written"}});
    ASSERT_EQ(copies.size(), 3u);
    // Loads the list again on each call, so the item carries the counts of that moment. It is
    // returned by value because the listing is gone when the lambda ends.
    auto item = [&](int i) {
        for (const BranchList::Item& it : BranchList::load(q(repo)).items)
            if (it.branch == copies[i].branch)
                return it;
        ADD_FAILURE() << "no item";
        return BranchList::Item{};
    };

    // The copied ignored file (.env) alone does not keep the copy.
    ASSERT_TRUE(exists(copies[0].path.toStdString() + "/.env"));
    EXPECT_EQ(BranchList::remove(q(repo), item(0)), std::nullopt);
    EXPECT_FALSE(exists(copies[0].path.toStdString()));
    EXPECT_EQ(box.git(repo, {"branch", "--list", "vesk/clean"}), "");

    // Uncommitted work keeps both.
    box.write(copies[1].path.toStdString(), "notes.txt", "wip\n");
    const std::optional<QString> kept = BranchList::remove(q(repo), item(1));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->startsWith("Kept the copy with uncommitted changes")) << kept->toStdString();
    EXPECT_TRUE(exists(copies[1].path.toStdString() + "/notes.txt"));
    EXPECT_NE(box.git(repo, {"branch", "--list", "vesk/dirty"}), "");

    // Ignored files written in the copy (a changed .env, a build folder) keep it too.
    const std::string written = copies[2].path.toStdString();
    box.write(written, "out/result.txt", "made by the agent\n");
    // Differs from the main repo's .env, unlike the untouched one in the first copy. Git's normal
    // status leaves out ignored files, so dirty alone would not reveal either of these.
    box.write(written, ".env", "SECRET=2\n");
    const std::optional<QString> ignored = BranchList::remove(q(repo), item(2));
    ASSERT_TRUE(ignored);
    EXPECT_TRUE(ignored->contains(".env")) << ignored->toStdString();
    EXPECT_TRUE(ignored->contains("out/")) << ignored->toStdString();
    EXPECT_TRUE(exists(written + "/out/result.txt"));
    // The folder is named once as "out/" instead of file by file.
    EXPECT_EQ(BranchList::writtenIgnored(q(repo), q(written)), (QStringList{".env", "out/"}));

    // A branch with unmerged commits and no worktree: git refuses to delete it.
    box.git(repo, {"switch", "-q", "-c", "vesk/unmerged"});
    box.write(repo, "u.txt", "u\n");
    box.git(repo, {"add", "u.txt"});
    box.git(repo, {"commit", "-q", "-m", "u"});
    // Leaves the branch first, as git also refuses to delete a branch that is checked out, and
    // that would hide the refusal wanted here.
    box.git(repo, {"switch", "-q", "main"});
    BranchList::Item unmerged;
    unmerged.branch = "vesk/unmerged";
    const std::optional<QString> refused = BranchList::remove(q(repo), unmerged);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith("Couldn't delete vesk/unmerged: ")) << refused->toStdString();
}
