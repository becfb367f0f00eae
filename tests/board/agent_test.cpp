#include "board/agent.h"
#include "common/login_environment.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <sys/stat.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

std::set<QString> agentIds(std::initializer_list<const char*> list)
{
    std::set<QString> out;
    for (const char* s : list) out.insert(QString::fromLatin1(s));
    return out;
}

// A home folder whose login profile runs `profile`, with the login environment pointed at it.
struct FakeHome {
    test::TempDir dir;
    std::map<std::string, std::string> env;

    explicit FakeHome(const std::string& profile)
    {
        test::writeFile(dir.file(".bash_profile"), profile + "\n");
        env = loginEnvironment();
        env["HOME"] = dir.path();
    }

    void addProgram(const std::string& name)
    {
        fs::create_directories(dir.file("bin"));
        const std::string path = dir.file("bin/" + name);
        test::writeFile(path, "#!/bin/sh\nexit 0\n");
        ::chmod(path.c_str(), 0755);
    }

    // Stops a process the profile left behind and recorded in "pid".
    void killLeftover()
    {
        if (!fs::exists(dir.file("pid"))) return;
        const int pid = std::atoi(test::readFile(dir.file("pid")).c_str());
        if (pid > 1) ::kill(pid, SIGKILL);
    }
};

// Sets (or, given nullptr, removes) one environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old) ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace

TEST(Agent, CatalogueAndShell)
{
    const auto& catalog = Agent::catalog();
    ASSERT_EQ(catalog.size(), 3u);
    const char* expected[][2] = {{"claude", "Claude"}, {"codex", "Codex"}, {"gemini", "Gemini"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(catalog[i].id, QLatin1String(expected[i][0]));
        EXPECT_EQ(catalog[i].name, QLatin1String(expected[i][1]));
        EXPECT_EQ(catalog[i].command, QLatin1String(expected[i][0]));
    }
    EXPECT_EQ(Agent::shell().id, QStringLiteral("shell"));
    EXPECT_EQ(Agent::shell().name, QStringLiteral("Shell"));
    if (const char* shell = std::getenv("SHELL")) {
        EXPECT_EQ(Agent::shell().command, QString::fromLocal8Bit(shell));
    } else {
        EXPECT_FALSE(Agent::shell().command.isEmpty());
    }
}

TEST(Agent, DetectionOutputIsReadLineByLine)
{
    struct Case { std::string output; std::set<QString> found; };
    const Case cases[] = {
        {"Welcome back!\n@claude\n@gemini\n", agentIds({"claude", "gemini"})},
        {"@claude\r\n", {}},                          // a carriage return is part of the name
        {"@codex", agentIds({"codex"})},                   // no final newline
        {"\n\n@@claude\n x@claude\n@Claude\n@clau\n", {}},
        {"@claude\n@claude\n\xff\xfe@gemini\n@ codex\n", agentIds({"claude"})},
        {"@vim\n@codex\n", agentIds({"codex"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::parseInstalled(c.output), c.found) << c.output;
}

TEST(Agent, DetectionAsksTheLoginShell)
{
    // The profile puts a fake claude on the PATH and prints a greeting; a line it prints
    // that names a catalogue program counts as well.
    FakeHome home("export PATH=\"$HOME/bin:/usr/bin:/bin\"\necho 'Hello from the profile'\necho '@gemini'");
    home.addProgram("claude");
    EXPECT_EQ(detail::installedAgents("/bin/bash", home.env, std::chrono::seconds(15)),
              agentIds({"claude", "gemini"}));

    EXPECT_EQ(detail::installedAgents(home.dir.file("no-such-shell"), home.env, std::chrono::seconds(15)),
              std::set<QString>{});
    EXPECT_EQ(detail::installedAgents("", home.env, std::chrono::seconds(15)), std::set<QString>{});
}

TEST(Agent, DetectionEndsAtItsTimeLimit)
{
    // Each profile would keep a reader of the shell's output waiting without end. The fake
    // claude is on the PATH, so only the time limit explains an empty result.
    const char* profiles[] = {
        // a background job that holds the output open
        "export PATH=\"$HOME/bin:/usr/bin:/bin\"\nsleep 1000 &\necho $! > \"$HOME/pid\"",
        // the same, escaped into its own session
        "export PATH=\"$HOME/bin:/usr/bin:/bin\"\nsetsid sleep 1000 &\necho $! > \"$HOME/pid\"",
        // a profile that never returns
        "export PATH=\"$HOME/bin:/usr/bin:/bin\"\nwhile :; do sleep 1; done",
    };
    for (const char* profile : profiles) {
        FakeHome home(profile);
        home.addProgram("claude");
        EXPECT_EQ(detail::installedAgents("/bin/bash", home.env, std::chrono::seconds(1)),
                  std::set<QString>{})
            << profile;
        home.killLeftover();
    }
}

TEST(LoginEnvironment, PassesOnlyTheKeptVariables)
{
    std::map<std::string, std::string> env;
    {
        ScopedEnv lang("LANG", nullptr), display("DISPLAY", ":7"), config("CLAUDE_CONFIG_DIR", "/cfg"),
            preload("LD_PRELOAD", "/evil.so"), key("ANTHROPIC_API_KEY", "secret"), path("PATH", "/opt/bin");
        env = loginEnvironment();
    }
    EXPECT_EQ(env.at("PATH"), "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(env.at("SHELL"), Agent::shell().command.toStdString());
    EXPECT_EQ(env.at("LANG"), "C.UTF-8");
    EXPECT_EQ(env.at("DISPLAY"), ":7");
    EXPECT_EQ(env.at("CLAUDE_CONFIG_DIR"), "/cfg");
    EXPECT_FALSE(env.count("LD_PRELOAD"));
    EXPECT_FALSE(env.count("ANTHROPIC_API_KEY"));
    EXPECT_FALSE(env.count("VESK_HOME"));
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(env.at("HOME"), home);
    }

    ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(loginEnvironment().at("LANG"), "de_DE.UTF-8");
}

// What the process itself starts without an environment of its own (the web engine's helpers)
// inherits no API key or token once start-up has dropped them; everything else stays.
TEST(LoginEnvironment, CredentialsAreDroppedFromTheProcessEnvironment)
{
    const char* const secrets[] = {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "GEMINI_API_KEY", "GOOGLE_API_KEY",
                                   "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN", "AWS_SECRET_ACCESS_KEY",
                                   "AWS_SESSION_TOKEN", "GITHUB_TOKEN", "GH_TOKEN"};
    const char* const kept[] = {"VESK_TEST_KEPT", "XDG_ACTIVATION_TOKEN", "API_KEY_FILE_HINT", "TOKENS"};
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const char* name : secrets)
        set.push_back(std::make_unique<ScopedEnv>(name, "secret"));
    for (const char* name : kept)
        set.push_back(std::make_unique<ScopedEnv>(name, "value"));

    dropCredentialsFromEnvironment();
    for (const char* name : secrets)
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    for (const char* name : kept)
        EXPECT_STREQ(std::getenv(name), "value") << name;
    EXPECT_NE(std::getenv("PATH"), nullptr);
}
