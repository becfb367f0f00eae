#include "app/welcome.h"
#include "board/board_index.h"
#include "home_fixture.h"
#include "common/settings.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace vesk {
namespace {

TEST(Welcome, OpensOnAFirstStartAndClosingIsRemembered)
{
    // A first start: no "welcomeDone" and no board. The tests before this one in the same
    // process may have saved boards in the executable's data root; they are not this start's.
    ASSERT_FALSE(Settings::shared().boolValue(QStringLiteral("welcomeDone")));
    test::clearBoards();
    ASSERT_TRUE(BoardIndex::shared().entries().empty());
    Welcome welcome;
    EXPECT_TRUE(welcome.isOpen());
    welcome.close();
    EXPECT_FALSE(welcome.isOpen());
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("welcomeDone")));
    // Reopening from the menu keeps "welcomeDone".
    welcome.setOpen(true);
    welcome.close();
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("welcomeDone")));
}

TEST(Welcome, SignedInWhenTheAccountFileHoldsAnAccountOrAKey)
{
    test::TempDir dir;
    const struct {
        const char* content;  // nullptr: no file
        bool signedIn;
    } cases[] = {
        {R"({"oauthAccount": {"emailAddress": "me@example.org"}})", true},
        {R"({"primaryApiKey": null})", true},
        {R"({"userID": "x", "projects": {}})", false},
        {R"([{"oauthAccount": {}}])", false},
        {R"({"oauthAccount": )", false},
        {"", false},
        {nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.file("claude-" + std::to_string(n++) + ".json");
        if (c.content)
            test::writeFile(path, c.content);
        EXPECT_EQ(Welcome::signedInFile(QString::fromStdString(path)), c.signedIn) << (c.content ? c.content : "(no file)");
    }
}

TEST(Welcome, ConfigDirReplacesTheHomeFolder)
{
    test::TempDir home, config;
    test::writeFile(home.file(".claude.json"), R"({"oauthAccount": {}})");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    qunsetenv("CLAUDE_CONFIG_DIR");
    EXPECT_TRUE(Welcome::signedIn());
    qputenv("CLAUDE_CONFIG_DIR", QByteArray::fromStdString(config.path()));
    EXPECT_FALSE(Welcome::signedIn()) << "only the configuration folder's file counts";
    test::writeFile(config.file(".claude.json"), R"({"primaryApiKey": "k"})");
    EXPECT_TRUE(Welcome::signedIn());
    qunsetenv("CLAUDE_CONFIG_DIR");
    qputenv("HOME", oldHome);
}

// claude signs in from its configuration folder too: a stored login, a key helper, or a key in
// its settings' environment.
TEST(Welcome, SignedInByWhatTheConfigurationFolderHolds)
{
    const struct {
        const char* credentials;  // ".credentials.json"; nullptr: no file
        const char* settings;     // "settings.json"; nullptr: no file
        bool signedIn;
    } cases[] = {
        {R"({"claudeAiOauth": {"accessToken": "t", "refreshToken": "r"}})", nullptr, true},
        {nullptr, R"({"apiKeyHelper": "~/bin/claude-key"})", true},
        {nullptr, R"({"env": {"ANTHROPIC_API_KEY": "sk-x"}})", true},
        {nullptr, R"({"env": {"ANTHROPIC_AUTH_TOKEN": "t"}})", true},
        {R"({})", R"({"apiKeyHelper": "", "env": {"ANTHROPIC_API_KEY": ""}, "model": "opus"})", false},
        {R"({"claudeAiOauth": )", R"(["apiKeyHelper"])", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        if (c.credentials)
            test::writeFile(dir.file(".credentials.json"), c.credentials);
        if (c.settings)
            test::writeFile(dir.file("settings.json"), c.settings);
        EXPECT_EQ(Welcome::signedInConfig(QString::fromStdString(dir.path())), c.signedIn)
            << (c.credentials ? c.credentials : "-") << " " << (c.settings ? c.settings : "-");
    }
}

// A key counts when the consoles would get it: from the login shell's start-up files, as a
// console starts it, whatever the application's own environment holds.
TEST(Welcome, SignInVariablesAreThoseTheLoginShellSets)
{
    test::TempDir home;
    test::writeFile(home.file(".profile"), "export ANTHROPIC_API_KEY='sk-ant-secret'\n"
                                           "export CLAUDE_CODE_USE_VERTEX=0\nexport CLAUDE_CODE_USE_BEDROCK=True\n"
                                           "export ANTHROPIC_AUTH_TOKEN=\n");
    const std::map<std::string, std::string> env{{"HOME", home.path()}, {"PATH", "/usr/bin:/bin"}};
    const QStringList names = Welcome::signInVariables(QStringLiteral("/bin/sh"), env, std::chrono::seconds(20));
    EXPECT_EQ(names, (QStringList{"ANTHROPIC_API_KEY", "CLAUDE_CODE_USE_BEDROCK"}));

    test::TempDir bare;
    EXPECT_TRUE(Welcome::signInVariables(QStringLiteral("/bin/sh"), {{"HOME", bare.path()}, {"PATH", "/usr/bin:/bin"}},
                                         std::chrono::seconds(20))
                    .isEmpty());
}

TEST(Welcome, ChecksRunOffTheMainThreadAndReachOnlyLiveCallers)
{
    std::atomic<bool> offMain{false};
    QObject context;
    std::optional<bool> installed;
    Welcome::checkInstalled(
        &context,
        [&](bool v) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            installed = v;
        },
        [&] {
            offMain = QThread::currentThread() != QCoreApplication::instance()->thread();
            return true;
        });
    ASSERT_TRUE(test::waitFor([&] { return installed.has_value(); }));
    EXPECT_TRUE(*installed);
    EXPECT_TRUE(offMain);

    // A caller that is gone when the answer comes gets nothing.
    std::atomic<bool> release{false};
    auto gone = std::make_unique<QObject>();
    bool called = false;
    Welcome::checkInstalled(gone.get(), [&](bool) { called = true; }, [&] {
        while (!release)
            QThread::msleep(5);
        return false;
    });
    gone.reset();
    release = true;
    QThreadPool::globalInstance()->waitForDone(5000);
    test::waitFor([] { return false; }, 200);
    EXPECT_FALSE(called);
}

TEST(Welcome, RealDetectionAnswersWithinItsLimit)
{
    // The login shell's answer, whatever it is, comes back: the check never waits for ever.
    QObject context;
    std::optional<bool> installed;
    Welcome::checkInstalled(&context, [&](bool v) { installed = v; });
    EXPECT_TRUE(test::waitFor([&] { return installed.has_value(); }, 30000));
}

} // namespace
} // namespace vesk
