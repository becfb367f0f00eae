/*
 * Checks the account list against real files: accounts are created through the process-wide
 * Profiles object, then its index is reloaded, damaged or bypassed to see what survives. Creating
 * an account changes the list in memory, the index and the account's own folder, while reload
 * rebuilds the list from disk alone. ClaudeConfig is tested on the same root, since it finds
 * account folders there without relying on the index.
 */
#include "consoles/profiles.h"

#include "consoles/claude_config.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

class Accounts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder goes before the reload; the other way round, the shared list would keep
        // accounts whose files are gone.
        fs::remove_all(root());
        Profiles::shared().reload();
    }
    void TearDown() override
    {
        fs::remove_all(root());
        Profiles::shared().reload();
    }
    static std::string root() { return QFile::encodeName(Profiles::root()).toStdString(); }
    static std::string index() { return root() + "/profiles.json"; }
};

QStringList names()
{
    QStringList out;
    for (const Profile& p : Profiles::shared().all())
        out << p.name;
    return out;
}

} // namespace

TEST_F(Accounts, NamesAreMadeUniqueCaseSensitively)
{
    Profiles& p = Profiles::shared();
    EXPECT_EQ(p.create("Work 2").name, "Work 2");
    EXPECT_EQ(p.create("Work").name, "Work");
    // "Work" and "Work 2" are both taken by now, so the suffix moves on to 3.
    EXPECT_EQ(p.create("Work").name, "Work 3");
    EXPECT_EQ(p.create("work").name, "work");
    EXPECT_EQ(p.create("Main").name, "Main");
    EXPECT_EQ(names(), QStringList({"Work 2", "Work", "Work 3", "work", "Main"}));

    // The index holds them in order and reads back the same.
    const QList<Profile> before = p.all();
    // Without the reload the comparison would only test the list in memory, not the saved index.
    p.reload();
    EXPECT_EQ(p.all(), before);
    EXPECT_EQ(p.name(before[2].id), "Work 3");
    EXPECT_FALSE(p.name(std::nullopt));
    EXPECT_FALSE(p.name(QUuid::createUuid()));

    // Each account has its private folder, named by the upper-case id.
    struct stat st {};
    const std::string folder = QFile::encodeName(Profiles::folder(before[0].id)).toStdString();
    EXPECT_NE(folder.find(before[0].id.toString(QUuid::WithoutBraces).toUpper().toStdString()), std::string::npos);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(root().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Accounts, UnreadableIndexIsSetAsideBeforeANewOne)
{
    fs::create_directories(root());
    // The first entry is well formed and only the second has an invalid id, yet no account loads:
    // one bad entry rejects the whole index.
    const std::string bad = R"([{"id":"0E9A3C55-65F1-4F33-9D4B-6B8A1C2D3E4F","name":"Work"},{"id":"x","name":"Home"}])";
    test::writeFile(index(), bad);
    Profiles::shared().reload();
    EXPECT_TRUE(Profiles::shared().all().isEmpty());
    EXPECT_EQ(test::readFile(index()), bad); // loading leaves it alone

    // Creating an account writes the index, so the unreadable one has to be moved away at this
    // point to keep its bytes.
    Profiles::shared().create("Fresh");
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(root()))
        if (e.path().filename().string().rfind("profiles.json.bad-", 0) == 0)
            aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), bad);
    Profiles::shared().reload();
    EXPECT_EQ(names(), QStringList{"Fresh"});
}

TEST_F(Accounts, ConfigurationFolders)
{
    // Without a Profiles folder only the default folder.
    setenv("CLAUDE_CONFIG_DIR", "/somewhere/claude-config", 1);
    EXPECT_EQ(ClaudeConfig::defaultDir(), "/somewhere/claude-config");
    EXPECT_EQ(ClaudeConfig::allDirs(), QStringList{"/somewhere/claude-config"});
    unsetenv("CLAUDE_CONFIG_DIR");
    EXPECT_EQ(ClaudeConfig::defaultDir(), QDir::homePath() + "/.claude");

    // Every account folder follows it, listed or not in the index; files drop out.
    const Profile a = Profiles::shared().create("A");
    QDir().mkpath(Profiles::root() + "/hand-made");
    QStringList dirs = ClaudeConfig::allDirs();
    // The default folder, A's and the hand-made one; profiles.json lies in the same root and is
    // not counted.
    ASSERT_EQ(dirs.size(), 3);
    EXPECT_EQ(dirs[0], ClaudeConfig::defaultDir());
    dirs.removeFirst();
    // Only the default folder has a fixed place, so the rest are sorted before comparing.
    dirs.sort();
    QStringList expected{Profiles::folder(a.id), Profiles::root() + "/hand-made"};
    expected.sort();
    EXPECT_EQ(dirs, expected);
}
