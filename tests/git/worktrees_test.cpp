/*
 * Runs Worktrees against real git repositories built in a GitSandbox and checks the outcome on
 * disk and through git itself. Names go into create() as a map from caller keys to titles; each
 * accepted name comes back under its key as a folder below .vesk/worktrees and a vesk/ branch.
 * release() takes such a folder away again, or returns the reason why it stays. The cases also pin
 * down the side effects on .git/info/exclude and on ignored files, and a refused create() must
 * leave no trace of itself.
 */
#include "git/git.h"
#include "git/worktrees.h"
#include "git_sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Git reads this list in addition to .gitignore but never commits it. Linked worktrees share the
// one of the main repository, so a line here covers them too.
std::string excludeFile(const std::string& repo) { return repo + "/.git/info/exclude"; }

// Counts whole lines only: /.vesk/ is found once in "a\n/.vesk/\n", and a longer line such as
// /.vesk/x does not count.
int countLines(const std::string& text, const std::string& line)
{
    int n = 0;
    size_t pos = 0;
    // With "a\n", pos takes the values 0 and 2. The second equals size(), which compare() still
    // accepts and which yields the empty segment after the last newline; a larger position would
    // make it throw.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(pos, end - pos, line) == 0 && end - pos == line.size())
            ++n;
        pos = end + 1;
    }
    return n;
}

} // namespace

TEST(WorktreeNames, SlugsAndSkippedPaths)
{
    // Letters are lowered, each run of other characters becomes one dash, and dashes at the ends
    // go. Letters outside ASCII count as separators, so "Zoë" ends as "zo", but a non-ASCII digit
    // stays. When nothing is left, the slug is "agent".
    const std::vector<std::pair<QString, QString>> slugs = {
        {"Claude 1", "claude-1"},
        {"Reviewer", "reviewer"},
        {"--Front__End  Dev--", "front-end-dev"},
        {"!!!", "agent"},
        {QString::fromUtf8("日本語"), "agent"},
        {QString::fromUtf8("Zoë"), "zo"},
        {QString::fromUtf8("Agent ٣"), QString::fromUtf8("agent-٣")},
        {"", "agent"},
    };
    for (const auto& [name, slug] : slugs)
        EXPECT_EQ(Worktrees::slug(name), slug) << name.toStdString();

    // A match on one path component is enough, as in app/build/out.o, and a trailing slash makes
    // no difference.
    for (const char* path : {"build", "app/build/out.o", "dist/", "server.log", "db.sqlite3", "db.sqlite3-journal",
                             "x/.DS_Store", ".vscode/settings.json", "run.pid", ".main.c.swp", ".vesk/"})
        EXPECT_TRUE(Worktrees::skipped(path)) << path;
    // Near misses: "builder" only begins with a skipped name, and "catalog" ends in "log" without
    // the dot. The empty path is not skipped either.
    for (const char* path : {"node_modules/", ".env", "builder/x", "catalog", "logger.rb", ""})
        EXPECT_FALSE(Worktrees::skipped(path)) << path;
}

TEST(Worktrees, CreateMakesOneWorktreePerNameAndExcludesVeskOnce)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    // An exclude file without a final newline gets one before our line.
    writeFile(excludeFile(repo), "# mine\n*.tmp");

    const auto copies = Worktrees::create(q(repo), {{0, "Claude 1"}, {1, "Reviewer"}});
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies.at(0), (Worktrees::Copy {q(repo + "/.vesk/worktrees/claude-1"), "vesk/claude-1"}));
    EXPECT_EQ(copies.at(1), (Worktrees::Copy {q(repo + "/.vesk/worktrees/reviewer"), "vesk/reviewer"}));
    // symbolic-ref fails on a detached HEAD, so this also proves that the worktree really has its
    // branch checked out.
    EXPECT_EQ(box.git(repo + "/.vesk/worktrees/claude-1", {"symbolic-ref", "--short", "HEAD"}), "vesk/claude-1\n");
    EXPECT_EQ(readFile(repo + "/.vesk/worktrees/reviewer/README.md"), "hello\n");
    // Without the added newline the last pattern would read "*.tmp/.vesk/", which breaks the
    // user's rule and ours alike. The leading slash ties our pattern to the top of the repository.
    EXPECT_EQ(readFile(excludeFile(repo)), "# mine\n*.tmp\n/.vesk/\n");
    // The user's own working tree stays clean.
    EXPECT_EQ(box.git(repo, {"status", "--porcelain"}), "");

    // Taken folder or taken branch: the next candidate.
    box.git(repo, {"branch", "vesk/solo"});
    // "Claude 1" finds both its folder and its branch taken, "Solo" only its branch. The suffix
    // goes on folder and branch together, so the two keep matching names.
    const auto again = Worktrees::create(q(repo), {{7, "Claude 1"}, {8, "Solo"}});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.at(7).branch, "vesk/claude-1-2");
    EXPECT_EQ(again.at(8).branch, "vesk/solo-2");
    EXPECT_EQ(again.at(8).path, q(repo + "/.vesk/worktrees/solo-2"));
    EXPECT_EQ(countLines(readFile(excludeFile(repo)), "/.vesk/"), 1);
}

TEST(Worktrees, NamesWithTheSameSlugInOneCallAllGetAWorktree)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    std::map<int, QString> names;
    // Gives "claude!" for even keys and "Claude" for odd ones; both have the slug "claude".
    for (int i = 0; i < 6; ++i)
        names[i] = i % 2 ? "Claude" : "claude!";
    const auto copies = Worktrees::create(q(repo), names);
    ASSERT_EQ(copies.size(), 6u);
    std::set<QString> branches;
    for (const auto& [key, copy] : copies)
        branches.insert(copy.branch);
    // Two equal branches would shrink the set and fail here. Which key gets which suffix is left
    // open.
    EXPECT_EQ(branches, (std::set<QString> {"vesk/claude", "vesk/claude-2", "vesk/claude-3", "vesk/claude-4",
                                            "vesk/claude-5", "vesk/claude-6"}));
}

TEST(Worktrees, RefusesUnsafeRepositories)
{
    GitSandbox box;
    // Each setup builds its own repository in the shared sandbox, so the cases can't disturb one
    // another.
    struct Case {
        const char* name;
        std::function<std::string()> setup;  // returns the folder to pass
    };
    const std::vector<Case> cases = {
        {"tracked file under .vesk",
         [&] {
             const std::string repo = box.newRepo("tracked");
             box.write(repo, ".vesk/notes.txt", "x");
             // An exclude line has no effect on a file git already tracks, so /.vesk/ could not
             // hide this one.
             box.git(repo, {"add", ".vesk/notes.txt"});
             box.git(repo, {"commit", "-q", "-m", "vesk"});
             return repo;
         }},
        {".vesk is a symbolic link",
         [&] {
             const std::string repo = box.newRepo("linked");
             ::mkdir(box.path("elsewhere").c_str(), 0755);
             ::symlink(box.path("elsewhere").c_str(), (repo + "/.vesk").c_str());
             return repo;
         }},
        {".vesk/worktrees is a symbolic link",
         [&] {
             const std::string repo = box.newRepo("inner-link");
             ::mkdir((repo + "/.vesk").c_str(), 0755);
             ::mkdir(box.path("elsewhere2").c_str(), 0755);
             ::symlink(box.path("elsewhere2").c_str(), (repo + "/.vesk/worktrees").c_str());
             return repo;
         }},
        {"flagged configuration",
         [&] {
             const std::string repo = box.newRepo("flagged");
             // A credential helper is a program that git starts by itself, named here by the
             // repository's own config.
             box.git(repo, {"config", "credential.helper", "store"});
             return repo;
         }},
        {"not a repository", [&] {
             box.write(box.path("plain"), "file", "x");
             return box.path("plain");
         }},
    };
    for (const Case& c : cases) {
        const std::string folder = c.setup();
        // Taken after the setup and before create(), so the comparison below shows only what
        // create() did. The plain folder has no exclude file to read.
        const std::string excludeBefore = exists(folder + "/.git") ? readFile(excludeFile(folder)) : "";
        EXPECT_TRUE(Worktrees::create(q(folder), {{0, "Claude"}}).empty()) << c.name;
        EXPECT_FALSE(exists(folder + "/.vesk/worktrees/claude")) << c.name;
        if (exists(folder + "/.git")) {
            EXPECT_EQ(readFile(excludeFile(folder)), excludeBefore) << c.name;
        }
        // tryGit() is used because git is expected to fail: the branch must not exist, even if a
        // worktree was refused late.
        EXPECT_FALSE(box.tryGit(folder, {"rev-parse", "--verify", "--quiet", "refs/heads/vesk/claude"}).ok())
            << c.name;
    }
    // If the .vesk link had been followed, the worktrees folder would have appeared in its target.
    EXPECT_FALSE(exists(box.path("elsewhere/worktrees")));
}

TEST(Worktrees, IgnoredEntriesAreLinkedOrCopiedSafely)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    // A pattern with a trailing slash matches folders only. That matters below, where a folder is
    // replaced by a link of the same name.
    box.write(repo, ".gitignore",
              "node_modules/\n.env\nbig.bin\nbuild/\ndist/\n*.log\nenv-link\npipe\nsock\nlocal/\n");
    box.git(repo, {"add", ".gitignore"});
    box.git(repo, {"commit", "-q", "-m", "ignore"});
    box.write(repo, "node_modules/pkg/index.js", "module\n");
    box.write(repo, ".env", std::string(1024, 'e'));
    ::chmod((repo + "/.env").c_str(), 0600);
    box.write(repo, "build/out.o", "o");
    box.write(repo, "dist/app.js", "d");
    box.write(repo, "server.log", "l");
    box.write(repo, "local/settings.json", "{}");
    // 10 MB without writing 10 MB.
    {
        const int fd = ::open((repo + "/big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 10'000'000), 0);
        ::close(fd);
    }
    ASSERT_EQ(::symlink(".env", (repo + "/env-link").c_str()), 0);
    ASSERT_EQ(::mkfifo((repo + "/pipe").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = repo + "/sock";
    // sun_path is a small fixed array and strcpy() checks no length, so a sandbox path that is too
    // long must stop the test here. The strict comparison leaves room for the terminating zero.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    // Binding is what creates the socket file. The descriptor stays open until create() has run.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const auto copies = Worktrees::create(q(repo), {{0, "Agent"}});
    ::close(sock);
    ASSERT_EQ(copies.size(), 1u);
    const std::string wt = copies.at(0).path.toStdString();

    EXPECT_TRUE(isLink(wt + "/node_modules"));
    EXPECT_EQ(linkTarget(wt + "/node_modules"), repo + "/node_modules");
    EXPECT_TRUE(isLink(wt + "/local"));
    EXPECT_TRUE(isLink(wt + "/big.bin"));
    EXPECT_EQ(linkTarget(wt + "/big.bin"), repo + "/big.bin");
    // The small file is a real copy with its permission bits kept, so private settings stay at
    // 0600. The big file above is linked instead.
    EXPECT_FALSE(isLink(wt + "/.env"));
    EXPECT_EQ(readFile(wt + "/.env"), std::string(1024, 'e'));
    struct stat st {};
    ASSERT_EQ(::stat((wt + "/.env").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(isLink(wt + "/env-link"));
    // The link is made again with its own relative target, so inside the worktree it leads to the
    // copied .env and not to the repository's.
    EXPECT_EQ(linkTarget(wt + "/env-link"), ".env");
    // The first three are skipped by name; the last two are neither files, folders nor links.
    for (const char* left : {"build", "dist", "server.log", "pipe", "sock"})
        EXPECT_FALSE(exists(wt + "/" + left)) << left;

    const std::string exclude = readFile(excludeFile(repo));
    // "node_modules/" in .gitignore doesn't match a link, so git would report the link as
    // untracked. The exclude line has no trailing slash and does match. "big.bin" already matches
    // a link, so it needs no line of its own.
    EXPECT_EQ(countLines(exclude, "/node_modules"), 1);
    EXPECT_EQ(countLines(exclude, "/local"), 1);
    EXPECT_EQ(countLines(exclude, "/big.bin"), 0);
    // The links and copies leave the worktree clean, so it can be released...
    EXPECT_EQ(box.git(wt, {"status", "--porcelain"}), "");
    // An empty result means that the folder is gone; otherwise the text says why it was kept.
    EXPECT_EQ(Worktrees::release(q(repo), q(wt)), std::nullopt);
    EXPECT_FALSE(exists(wt));
    // ...without touching what the links pointed to.
    EXPECT_EQ(readFile(repo + "/node_modules/pkg/index.js"), "module\n");
    EXPECT_EQ(readFile(repo + "/local/settings.json"), "{}");
    struct stat big {};
    EXPECT_EQ(::stat((repo + "/big.bin").c_str(), &big), 0);
    EXPECT_EQ(big.st_size, 10'000'000);
}

TEST(Worktrees, ReleaseNeverDiscardsWork)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    // One copy for each state a release can meet: a new file, a changed tracked file, a staged
    // file and finished, committed work.
    const auto copies = Worktrees::create(q(repo), {{0, "Untracked"}, {1, "Modified"}, {2, "Staged"}, {3, "Done"}});
    ASSERT_EQ(copies.size(), 4u);
    const std::string untracked = copies.at(0).path.toStdString();
    const std::string modified = copies.at(1).path.toStdString();
    const std::string staged = copies.at(2).path.toStdString();
    const std::string done = copies.at(3).path.toStdString();
    box.write(untracked, "new.txt", "work\n");
    box.write(modified, "README.md", "edited\n");
    box.write(staged, "added.txt", "staged\n");
    box.git(staged, {"add", "added.txt"});
    box.write(done, "feature.txt", "finished\n");
    box.git(done, {"add", "feature.txt"});
    box.git(done, {"commit", "-q", "-m", "feature"});

    for (const std::string& path : {untracked, modified, staged}) {
        EXPECT_EQ(Worktrees::release(q(repo), q(path)), "Kept the copy with uncommitted changes: " + q(path));
        EXPECT_TRUE(exists(path));
    }
    EXPECT_EQ(readFile(untracked + "/new.txt"), "work\n");

    // Committed work: the folder goes, the branch with the commit stays.
    EXPECT_EQ(Worktrees::release(q(repo), q(done)), std::nullopt);
    EXPECT_FALSE(exists(done));
    // Worktrees share the repository's objects and branches, so the commit can be read from the
    // main folder after its worktree is gone.
    EXPECT_EQ(box.git(repo, {"show", "vesk/done:feature.txt"}), "finished\n");

    // Outside .vesk/worktrees (the repository itself, a link that leads out) and gone paths.
    EXPECT_EQ(Worktrees::release(q(repo), q(repo)), "Kept the copy: " + q(repo));
    const std::string other = box.newRepo("other");
    ::symlink(other.c_str(), (repo + "/.vesk/worktrees/sneaky").c_str());
    // The path itself lies in the right folder; only resolving the link shows that it leads to
    // another repository.
    EXPECT_EQ(Worktrees::release(q(repo), q(repo + "/.vesk/worktrees/sneaky")),
              "Kept the copy: " + q(repo + "/.vesk/worktrees/sneaky"));
    EXPECT_TRUE(exists(other + "/README.md"));
    // Releasing a copy a second time counts as done, not as an error.
    EXPECT_EQ(Worktrees::release(q(repo), q(done)), std::nullopt);

    // A folder in the right place that git does not know as a worktree.
    ::mkdir((repo + "/.vesk/worktrees/stray").c_str(), 0755);
    EXPECT_EQ(Worktrees::release(q(repo), q(repo + "/.vesk/worktrees/stray")),
              "Kept the copy (git wouldn't remove it): " + q(repo + "/.vesk/worktrees/stray"));

    // A flagged configuration keeps every copy.
    box.git(repo, {"config", "filter.x.smudge", "cat"});
    // This is the "Untracked" copy, which still holds new.txt. The answer doesn't mention
    // uncommitted changes, so the configuration decides first.
    const std::string clean = copies.at(0).path.toStdString();
    EXPECT_EQ(Worktrees::release(q(repo), q(clean)), "Kept the copy: " + q(clean));
}

TEST(Worktrees, BaseIsAPlainBranchName)
{
    GitSandbox box;
    const std::string repo = box.newRepo("r");
    EXPECT_EQ(Worktrees::base(q(repo)), QString("main"));
    box.git(repo, {"checkout", "-q", "-b", "feature/x"});
    EXPECT_EQ(Worktrees::base(q(repo)), QString("feature/x"));
    box.git(repo, {"checkout", "-q", "-b", "feat+x"});
    // Git accepts "feat+x" as a branch name, but base() doesn't: a slash passes, a plus sign gives
    // no base. A detached HEAD has no branch to name at all.
    EXPECT_EQ(Worktrees::base(q(repo)), std::nullopt);
    box.git(repo, {"checkout", "-q", "--detach"});
    EXPECT_EQ(Worktrees::base(q(repo)), std::nullopt);
}

TEST(Worktrees, InsideResolvesLinks)
{
    GitSandbox box;
    const std::string root = box.path("root");
    box.write(root, "a/file", "x");
    ::symlink(box.path("root/a").c_str(), box.path("alias").c_str());
    EXPECT_TRUE(Worktrees::inside(q(box.path("alias")), q(root)));
    // A folder counts as inside itself, and a path need not exist yet to be inside.
    EXPECT_TRUE(Worktrees::inside(q(root), q(root + "/")));
    EXPECT_TRUE(Worktrees::inside(q(root + "/a/not-yet"), q(root)));
    // "root-sibling" begins with the text of "root", so comparing plain prefixes would wrongly
    // accept it. In the next case the dots climb out of root: root/a/../../x is a sibling of root.
    EXPECT_FALSE(Worktrees::inside(q(box.path("root-sibling")), q(root)));
    EXPECT_FALSE(Worktrees::inside(q(root + "/a/../../x"), q(root)));
}
