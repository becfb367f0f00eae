#include "git/git.h"
#include "git_sandbox.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vesk;
using namespace vesk::test;
using namespace std::string_literals;

namespace {

GitChange change(const char* path, const char* code, std::optional<QString> orig = std::nullopt,
                 bool conflict = false)
{
    return {QString::fromUtf8(path), code, std::move(orig), conflict};
}

std::string text(const GitStatus& s)
{
    std::string t = "branch=" + s.branch.value_or("<none>").toStdString()
        + " oid=" + s.oid.value_or("<none>").toStdString()
        + " upstream=" + s.upstream.value_or("<none>").toStdString() + " ab=" + std::to_string(s.ahead)
        + "/" + std::to_string(s.behind);
    for (const auto& c : s.changes)
        t += " [" + c.code.toStdString() + " '" + c.path.toStdString() + "' orig="
            + c.orig.value_or("<none>").toStdString() + (c.conflict ? " conflict" : "") + "]";
    return t;
}

const char* kH = " 100644 100644 100644 1111111111111111111111111111111111111111 "
                 "2222222222222222222222222222222222222222 ";

} // namespace

TEST(GitParse, ReadsPorcelainV2Records)
{
    struct Case {
        const char* name;
        std::string input;
        GitStatus expected;
    };
    const std::string h = kH;
    const std::vector<Case> cases = {
        {"headers",
         "# branch.oid 0123456789abcdef\0# branch.head main\0# branch.upstream origin/main\0# branch.ab +3 -1\0"s,
         {QString("main"), QString("0123456"), QString("origin/main"), 3, 1, {}}},
        {"detached head, no upstream", "# branch.oid abcdef0123\0# branch.head (detached)\0"s,
         {std::nullopt, QString("abcdef0"), std::nullopt, 0, 0, {}}},
        {"repository without commits", "# branch.oid (initial)\0# branch.head main\0"s,
         {QString("main"), QString("(initia"), std::nullopt, 0, 0, {}}},
        {"counts that are not numbers", "# branch.ab +x -2\0"s, {std::nullopt, std::nullopt, std::nullopt, 0, 2, {}}},
        {"ordinary, spaces kept whole", "1 .M N..."s + h + "dir/with  two spaces.txt\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change("dir/with  two spaces.txt", ".M")}}},
        {"leading space and newline in a path", "1 M. N..."s + h + " lead\nnext line\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change(" lead\nnext line", "M.")}}},
        {"non-ASCII path", "1 A. N..."s + h + "café/日本.txt\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change("café/日本.txt", "A.")}}},
        {"rename consumes its source entry", "2 R. N..."s + h + "R100 new name.txt\0old name.txt\0? x\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0,
          {change("new name.txt", "R.", QString("old name.txt")), change("x", "??")}}},
        {"rename at the very end", "2 R. N..."s + h + "R100 new\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change("new", "R.")}}},
        {"malformed rename still consumes the next entry", "2 R. short\0? eaten\0? kept\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change("kept", "??")}}},
        {"unmerged", "u UU N... 100644 100644 100644 100644 a b c both mod.txt\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change("both mod.txt", "UU", std::nullopt, true)}}},
        {"untracked, ignored and unknown", "? new file\0! ignored\0# stash 3\0zzz\0"s,
         {std::nullopt, std::nullopt, std::nullopt, 0, 0, {change("new file", "??")}}},
        {"too few fields", "1 .M N... 100644\0u UU x\0"s, {}},
        {"empty", ""s, {}},
    };
    for (const Case& c : cases) {
        const GitStatus got = Git::parse(QString::fromUtf8(c.input.data(), static_cast<qsizetype>(c.input.size())));
        EXPECT_EQ(got, c.expected) << c.name << "\n got:  " << text(got) << "\n want: " << text(c.expected);
    }
}

TEST(GitStatusRead, ReadsARealWorkingTree)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    box.write(repo, "old name.txt", "content that git can follow\n");
    box.write(repo, "conflict.txt", "base\n");
    box.git(repo, {"add", "--all"});
    box.git(repo, {"commit", "-q", "-m", "base"});
    box.git(repo, {"checkout", "-q", "-b", "side"});
    box.write(repo, "conflict.txt", "side\n");
    box.git(repo, {"commit", "-q", "-am", "side"});
    box.git(repo, {"checkout", "-q", "main"});
    box.write(repo, "conflict.txt", "main\n");
    box.git(repo, {"commit", "-q", "-am", "main"});
    box.tryGit(repo, {"merge", "-q", "side"});  // stops on the conflict
    box.git(repo, {"mv", "old name.txt", "new name.txt"});
    box.write(repo, "README.md", "changed\n");
    box.write(repo, "line\nbreak é.txt", "x\n");
    // An upstream one commit behind.
    box.git(repo, {"remote", "add", "origin", "https://example.com/r.git"});
    box.git(repo, {"update-ref", "refs/remotes/origin/main", "HEAD~1"});
    box.git(repo, {"branch", "-q", "-u", "origin/main"});

    const std::optional<GitStatus> s = Git::status(q(repo));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->branch, QString("main"));
    EXPECT_EQ(s->oid, q(box.git(repo, {"rev-parse", "HEAD"}).substr(0, 7)));
    EXPECT_EQ(s->upstream, QString("origin/main"));
    EXPECT_EQ(s->ahead, 1);
    EXPECT_EQ(s->behind, 0);
    auto find = [&](const QString& path) -> const GitChange* {
        for (const auto& c : s->changes)
            if (c.path == path)
                return &c;
        return nullptr;
    };
    ASSERT_TRUE(find("new name.txt")) << text(*s);
    EXPECT_EQ(find("new name.txt")->code, "R.");
    EXPECT_EQ(find("new name.txt")->orig, QString("old name.txt"));
    EXPECT_FALSE(find("old name.txt"));
    ASSERT_TRUE(find("conflict.txt"));
    EXPECT_TRUE(find("conflict.txt")->conflict);
    EXPECT_EQ(find("conflict.txt")->code, "UU");
    ASSERT_TRUE(find("README.md"));
    EXPECT_EQ(find("README.md")->code, ".M");
    ASSERT_TRUE(find(QString::fromUtf8("line\nbreak é.txt"))) << text(*s);
    EXPECT_EQ(find(QString::fromUtf8("line\nbreak é.txt"))->code, "??");
    EXPECT_FALSE(find(QString::fromUtf8("line\nbreak é.txt"))->conflict);
}

TEST(GitStatusRead, FlaggedConfigurationReadsOnlyTheName)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    box.write(repo, "README.md", "modified\n");
    box.git(repo, {"config", "filter.x.clean", "cat"});
    const std::optional<GitStatus> onBranch = Git::status(q(repo));
    ASSERT_TRUE(onBranch);
    EXPECT_EQ(*onBranch, (GitStatus {QString("main"), std::nullopt, std::nullopt, 0, 0, {}}));

    box.git(repo, {"checkout", "-q", "--detach"});
    const std::optional<GitStatus> detached = Git::status(q(repo));
    ASSERT_TRUE(detached);
    EXPECT_EQ(*detached, (GitStatus {std::nullopt, q(box.git(repo, {"rev-parse", "--short", "HEAD"})).trimmed(),
                                     std::nullopt, 0, 0, {}}));

    // A plain detached head is read normally.
    box.git(repo, {"config", "--unset", "filter.x.clean"});
    const std::optional<GitStatus> normal = Git::status(q(repo));
    ASSERT_TRUE(normal);
    EXPECT_FALSE(normal->branch);
    EXPECT_EQ(normal->oid, q(box.git(repo, {"rev-parse", "HEAD"}).substr(0, 7)));
    EXPECT_EQ(normal->changes.size(), 1u);
}

TEST(GitQueries, HistoryBranchesRemotesAndNames)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    box.git(repo, {"commit", "-q", "--allow-empty", "--allow-empty-message", "-m", ""});
    box.git(repo, {"commit", "-q", "--allow-empty", "-m", "third\n\nbody line"});
    box.git(repo, {"branch", "feature/x"});
    box.git(repo, {"update-ref", "refs/heads/-dash", "HEAD"});
    box.git(repo, {"remote", "add", "origin", "https://example.com/a.git"});
    box.git(repo, {"remote", "add", "backup", "https://example.com/b.git"});

    const std::vector<GitCommit> log = Git::log(q(repo));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].subject, "third");
    EXPECT_EQ(log[1].subject, "");
    EXPECT_EQ(log[2].subject, "first");
    EXPECT_EQ(log[0].author, "Test User");
    EXPECT_FALSE(log[0].when.isEmpty());
    EXPECT_EQ(log[0].hash, q(box.git(repo, {"rev-parse", "--short", "HEAD"})).trimmed());

    EXPECT_EQ(Git::branches(q(repo)), (QStringList {"feature/x", "main"}));
    EXPECT_EQ(Git::remotes(q(repo)), (QStringList {"backup", "origin"}));

    struct NameCase {
        const char* name;
        bool valid;
    };
    for (const NameCase& c : std::vector<NameCase> {
             {"feature/ok", true}, {"", false}, {"-dash", false}, {"with space", false}, {"a..b", false}}) {
        EXPECT_EQ(Git::validBranch(q(repo), c.name), c.valid) << c.name;
    }
}

TEST(GitQueries, EmptyAnswersOutsideARepositoryAndWithoutCommits)
{
    GitSandbox box;
    const std::string plain = box.path("plain");
    box.write(plain, "file", "x");
    EXPECT_FALSE(Git::status(q(plain)));
    EXPECT_TRUE(Git::log(q(plain)).empty());
    EXPECT_TRUE(Git::branches(q(plain)).isEmpty());
    EXPECT_TRUE(Git::remotes(q(plain)).isEmpty());

    const std::string fresh = box.newRepo("fresh", false);
    EXPECT_TRUE(Git::log(q(fresh)).empty());
    const std::optional<GitStatus> s = Git::status(q(fresh));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->branch, QString("main"));
}

TEST(GitHubURL, AcceptsOnlyTheServicesHttpsPage)
{
    const QUrl page("https://github.com/owner/repo");
    for (const char* remote : {"git@github.com:owner/repo.git", "git@github.com:owner/repo",
                               "ssh://git@github.com/owner/repo.git\n", "https://github.com/owner/repo.git",
                               "  https://github.com/owner/repo\n"}) {
        EXPECT_EQ(Git::githubURL(remote), page) << remote;
    }
    for (const char* remote : {"https://user@github.com/owner/repo.git", "https://user:token@github.com/o/r",
                               "https://:token@github.com/o/r", "http://github.com/owner/repo",
                               "https://gitlab.com/owner/repo", "git@gitlab.com:owner/repo.git",
                               "https://github.com.evil.example/o/r", "not a url", ""}) {
        EXPECT_FALSE(Git::githubURL(remote)) << remote;
    }
}

TEST(GitValues, ChangesAndCommitsAreSetKeysByEveryField)
{
    const GitChange plain = change("a.txt", ".M");
    const QSet<GitChange> changes {plain, change("a.txt", ".M"), change("a.txt", "UU", std::nullopt, true),
                                   change("a.txt", "R.", QString("b.txt")), change("a.txt", "R.", QString())};
    EXPECT_EQ(changes.size(), 4);
    EXPECT_TRUE(changes.contains(change("a.txt", ".M")));
    EXPECT_FALSE(changes.contains(change("a.txt", ".M", std::nullopt, true)));

    const QSet<GitCommit> commits {{"abc1234", "s", "now", "me"}, {"abc1234", "s", "now", "me"},
                                   {"abc1234", "", "now", "me"}};
    EXPECT_EQ(commits.size(), 2);
}
