#include "consoles/hook_installer.h"

#include "consoles/claude_config.h"
#include "consoles/profiles.h"
#include "consoles/status_server.h"

#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string ourCommand() { return HookInstaller::command(HookInstaller::script()).toStdString(); }

json ourEntry() { return {{"hooks", {{{"type", "command"}, {"command", ourCommand()}, {"async", true}}}}}; }

json userEntry(const std::string& cmd) { return {{"hooks", {{{"type", "command"}, {"command", cmd}}}}}; }

json read(const std::string& file) { return json::parse(test::readFile(file)); }

class Hooks : public ::testing::Test {
protected:
    std::string settings() const { return dir.file("settings.json"); }
    std::string backup() const { return dir.file("settings.json.vesk-backup"); }
    void write(const json& j) { test::writeFile(settings(), j.dump()); }
    json read() const { return json::parse(test::readFile(settings())); }
    void enable() { HookInstaller::edit(QString::fromStdString(settings()), HookInstaller::events()); }
    void disable() { HookInstaller::edit(QString::fromStdString(settings()), {}); }
    test::TempDir dir;
};

} // namespace

TEST(HookScript, ExactText)
{
    // The script every console's hooks run, line for line.
    EXPECT_EQ(HookInstaller::scriptBody().toStdString(),
              "#!/bin/sh\n"
              "# Vesk: forwards agent hook events to Vesk (live status). Installed and removed by Vesk.\n"
              "sock=\"$HOME/.vesk/vesk.sock\"\n"
              "if [ -z \"$VESK_TILE_ID\" ] || [ ! -S \"$sock\" ]; then cat >/dev/null; exit 0; fi\n"
              "{ printf '%s ' \"$VESK_TILE_ID\"; tr -d '\\n'; echo; } | nc -U -w 2 \"$sock\" >/dev/null 2>&1\n"
              "exit 0\n");
    EXPECT_EQ(HookInstaller::events(),
              (QStringList{"SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "PermissionRequest",
                           "Notification", "Stop", "StopFailure"}));
}

TEST(HookScript, CommandQuotesAnyPath)
{
    EXPECT_EQ(HookInstaller::command("/home/me/.vesk/hook.sh"), "'/home/me/.vesk/hook.sh'");
    // A home folder with a quote, a blank and a dollar sign still runs exactly that script.
    test::TempDir dir;
    const std::string odd = dir.path() + "/it's $HOME (x)";
    fs::create_directories(odd);
    const std::string script = odd + "/hook.sh";
    test::writeFile(script, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran\"\n");
    ::chmod(script.c_str(), 0755);
    const std::string cmd = HookInstaller::command(QString::fromStdString(script)).toStdString();
    ASSERT_EQ(::system(("/bin/sh -c " + HookInstaller::command(QString::fromStdString(cmd)).toStdString()).c_str()), 0);
    EXPECT_EQ(test::readFile(odd + "/ran"), "ran\n");
}

TEST_F(Hooks, KeepsTheUsersHooksAndOrder)
{
    write({{"model", "opus"},
           {"hooks",
            {{"Stop", {userEntry("say one"), userEntry("say two")}}, {"Custom", {userEntry("keep me")}}}}});
    enable();
    json j = read();
    ASSERT_EQ(j["hooks"]["Stop"].size(), 3u);
    EXPECT_EQ(j["hooks"]["Stop"][0], userEntry("say one"));
    EXPECT_EQ(j["hooks"]["Stop"][1], userEntry("say two"));
    EXPECT_EQ(j["hooks"]["Stop"][2], ourEntry());
    for (const QString& e : HookInstaller::events())
        EXPECT_TRUE(j["hooks"].contains(e.toStdString())) << e.toStdString();
    EXPECT_EQ(j["model"], "opus");

    // Twice: still one entry per event. The backup keeps the file from before the first time.
    const std::string firstBackup = test::readFile(backup());
    enable();
    j = read();
    EXPECT_EQ(j["hooks"]["Stop"].size(), 3u);
    EXPECT_EQ(j["hooks"]["SessionStart"].size(), 1u);
    EXPECT_EQ(test::readFile(backup()), firstBackup);
    EXPECT_EQ(json::parse(firstBackup)["hooks"]["Stop"].size(), 2u);

    disable();
    j = read();
    EXPECT_EQ(j["hooks"], (json{{"Stop", {userEntry("say one"), userEntry("say two")}}, {"Custom", {userEntry("keep me")}}}));
}

// An entry that holds our command beside one of the user's loses only ours.
TEST_F(Hooks, SharedEntryKeepsTheUsersCommand)
{
    json shared = {{"matcher", "Bash"},
                   {"hooks", {{{"type", "command"}, {"command", "notify-send hi"}},
                              {{"type", "command"}, {"command", "'/x/.vesk/hook.sh'"}}}}};
    write({{"hooks", {{"PreToolUse", {shared}}}}});
    disable();
    const json j = read();
    ASSERT_EQ(j["hooks"]["PreToolUse"].size(), 1u);
    EXPECT_EQ(j["hooks"]["PreToolUse"][0]["matcher"], "Bash");
    EXPECT_EQ(j["hooks"]["PreToolUse"][0]["hooks"], (json{{{"type", "command"}, {"command", "notify-send hi"}}}));
}

TEST_F(Hooks, FileMadeByTheInstallerGoesAgain)
{
    enable();
    EXPECT_EQ(read().size(), 1u);
    EXPECT_TRUE(read().contains("hooks"));
    EXPECT_FALSE(fs::exists(backup()));
    disable();
    EXPECT_FALSE(fs::exists(settings()));
    disable(); // no file: nothing is created
    EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(Hooks, OnlyOurHooksWithBackupLeavesEmptyObject)
{
    write(json::object());
    enable();
    ASSERT_TRUE(fs::exists(backup()));
    disable();
    EXPECT_EQ(read(), json::object());
}

TEST_F(Hooks, NoFolderNoFile)
{
    const std::string missing = dir.file("absent/settings.json");
    HookInstaller::edit(QString::fromStdString(missing), HookInstaller::events());
    EXPECT_FALSE(fs::exists(dir.file("absent")));
}

TEST_F(Hooks, UnreadableOrNonObjectFilesStayUntouched)
{
    const std::string deep = "{\"hooks\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (const std::string bytes : {std::string("{ not json"), std::string("[1, 2]"), std::string("\"text\""), deep}) {
        test::writeFile(settings(), bytes);
        enable();
        EXPECT_EQ(test::readFile(settings()), bytes);
        EXPECT_FALSE(fs::exists(backup()));
    }
}

TEST_F(Hooks, HooksThatAreNotAnObjectAreReplacedThenRemoved)
{
    write({{"hooks", "oops"}, {"theme", "dark"}});
    enable();
    EXPECT_TRUE(read()["hooks"].is_object());
    disable();
    EXPECT_EQ(read(), (json{{"theme", "dark"}}));
}

TEST_F(Hooks, ModeSortedKeysAndUnescapedSlashes)
{
    test::writeFile(settings(), R"({"z":1,"env":{"PATH":"/usr/bin"},"a":true})");
    ::chmod(settings().c_str(), 0600);
    enable();
    struct stat st {};
    ASSERT_EQ(::stat(settings().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(backup().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = test::readFile(settings());
    EXPECT_NE(text.find("\"/usr/bin\""), std::string::npos);
    EXPECT_LT(text.find("\"a\""), text.find("\"env\""));
    EXPECT_LT(text.find("\"hooks\""), text.find("\"z\""));
    EXPECT_NE(text.find('\n'), text.size() - 1); // pretty, not one line
    disable();
    ASSERT_EQ(::stat(settings().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A settings.json that links into a dotfiles folder is edited through the link.
TEST_F(Hooks, SymlinkedSettingsAreEditedThroughTheLink)
{
    const std::string target = dir.file("dotfiles-settings.json");
    test::writeFile(target, R"({"theme":"dark"})");
    fs::create_symlink(target, settings());
    enable();
    EXPECT_TRUE(fs::is_symlink(settings()));
    EXPECT_TRUE(json::parse(test::readFile(target)).contains("hooks"));
    disable();
    EXPECT_TRUE(fs::is_symlink(settings()));
    EXPECT_EQ(json::parse(test::readFile(target)), (json{{"theme", "dark"}}));
}

TEST(HookInstaller, NothingHappensWhileVeskHomeIsSet)
{
    ASSERT_NE(std::getenv("VESK_HOME"), nullptr);
    HookInstaller::setEnabled(true);
    EXPECT_FALSE(QFile::exists(HookInstaller::script()));
}

namespace {

// The environment of a user's own run: no $VESK_HOME, the home folder `home`, claude's default
// configuration folder. The agent folder and the data root stay those of the test executable
// (worked out before, once per process).
class UsersOwnRun {
public:
    explicit UsersOwnRun(const std::string& home)
        : m_veskHome(qgetenv("VESK_HOME")), m_home(qgetenv("HOME")), m_config(qgetenv("CLAUDE_CONFIG_DIR")),
          m_hadConfig(qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR"))
    {
        (void)StatusServer::dir();
        (void)Profiles::root();
        qunsetenv("VESK_HOME");
        qunsetenv("CLAUDE_CONFIG_DIR");
        qputenv("HOME", QByteArray::fromStdString(home));
    }
    ~UsersOwnRun()
    {
        qputenv("VESK_HOME", m_veskHome);
        qputenv("HOME", m_home);
        if (m_hadConfig)
            qputenv("CLAUDE_CONFIG_DIR", m_config);
        ::unlink(QFile::encodeName(HookInstaller::script()).constData());
    }

private:
    QByteArray m_veskHome, m_home, m_config;
    bool m_hadConfig;
};

} // namespace

// Live status turned on before claude ever ran: its folder does not exist yet, so it is made
// (private) and the hooks are there for claude's first start. Hooks that went missing since are
// put back before a console starts, without touching a file that holds them all; settings that
// cannot take them are reported, never taken for done.
TEST(HookInstaller, HooksAreInPlaceBeforeClaudeFirstRuns)
{
    test::TempDir home;
    UsersOwnRun run(home.path());
    const fs::path folder = home.path() + "/.claude";
    const std::string settings = (folder / "settings.json").string();
    const QString settingsFile = QString::fromStdString(settings);
    ASSERT_FALSE(fs::exists(folder));

    EXPECT_TRUE(HookInstaller::setEnabled(true));
    EXPECT_TRUE(HookInstaller::holdsHooks(settingsFile));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(test::readFile(QFile::encodeName(HookInstaller::script()).toStdString()),
              HookInstaller::scriptBody().toStdString());

    // claude's folder made afresh, and the script gone: both come back.
    fs::remove_all(folder);
    ::unlink(QFile::encodeName(HookInstaller::script()).constData());
    EXPECT_TRUE(HookInstaller::ensure(ClaudeConfig::allDirs()));
    EXPECT_TRUE(HookInstaller::holdsHooks(settingsFile));
    EXPECT_EQ(test::readFile(QFile::encodeName(HookInstaller::script()).toStdString()),
              HookInstaller::scriptBody().toStdString());

    // A file that holds every hook stays byte for byte; one that lacks one gets them again.
    json j = read(settings);
    j["model"] = "opus";
    const std::string compact = j.dump();
    test::writeFile(settings, compact);
    EXPECT_TRUE(HookInstaller::ensure({QString::fromStdString(folder.string())}));
    EXPECT_EQ(test::readFile(settings), compact);
    j["hooks"].erase("Stop");
    test::writeFile(settings, j.dump());
    EXPECT_FALSE(HookInstaller::holdsHooks(settingsFile));
    EXPECT_TRUE(HookInstaller::ensure({QString::fromStdString(folder.string())}));
    EXPECT_TRUE(HookInstaller::holdsHooks(settingsFile));
    EXPECT_EQ(read(settings)["model"], "opus");

    // Settings claude could not read either: left alone, and not done.
    test::writeFile(settings, "{\"model\": ");
    EXPECT_FALSE(HookInstaller::setEnabled(true));
    EXPECT_FALSE(HookInstaller::ensure({QString::fromStdString(folder.string())}));
    EXPECT_EQ(test::readFile(settings), "{\"model\": ");
    // A home where the folder cannot be made.
    fs::remove_all(folder);
    test::writeFile(folder.string(), "a file");
    EXPECT_FALSE(HookInstaller::setEnabled(true));
    // Turning off is always done.
    EXPECT_TRUE(HookInstaller::setEnabled(false));
}
