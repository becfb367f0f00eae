/*
 * Drives the welcome card with real clicks and key presses, on a temporary config folder and with
 * callbacks in place of opening a project, installing hooks and looking for the program. Rows 0
 * and 1 show machine checks that finish in the background, so the tests wait for signedIn() to
 * hold a value before they read results. Row 2 shows the live status setting, which needs no
 * check. The fixture sets the environment and the setting before a test builds its screen.
 */
#include "app/ui/welcome_screen.h"
#include "app/welcome.h"
#include "common/settings.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include <atomic>

namespace vesk {
namespace {

class WelcomeScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.emplace();
        qputenv("CLAUDE_CONFIG_DIR", QByteArray::fromStdString(home->path()));
        // The settings are shared by the whole process and the second test turns this one on, so
        // each test starts by turning it off.
        Settings::shared().setValue(QStringLiteral("liveStatus"), false);
        window.resize(1000, 760);
        window.show();
        welcome.setOpen(true);
    }
    void TearDown() override { qunsetenv("CLAUDE_CONFIG_DIR"); }

    std::optional<test::TempDir> home;
    Welcome welcome;
    QWidget window;
};

TEST_F(WelcomeScreenTest, ChecksShowSpinnersThenWhatToDo)
{
    std::atomic<bool> release{false};
    std::atomic<bool> installed{false};
    // The check blocks until `release` is set, which keeps the busy state still long enough to
    // look at. It has to run off this thread, or the rows could not be read while it waits; hence
    // the atomics.
    WelcomeScreen screen(&window, welcome, {{}, {}, [&] {
                                       while (!release)
                                           QThread::msleep(5);
                                       return installed.load();
                                   }});
    for (int i : {0, 1}) {
        EXPECT_TRUE(screen.row(i).busy);
        EXPECT_FALSE(screen.row(i).detailShown);
    }
    EXPECT_FALSE(screen.row(2).busy) << "live status is no machine check";
    EXPECT_TRUE(screen.row(2).detailShown);
    EXPECT_EQ(screen.row(2).title, QStringLiteral("Live agent status  · optional"));
    EXPECT_EQ(screen.row(2).symbol, QStringLiteral("circle"));

    release = true;
    // Only the sign-in result is waited for, so the installed result must be in by then too.
    ASSERT_TRUE(test::waitFor([&] { return screen.signedIn().has_value(); }));
    EXPECT_EQ(screen.installed(), false);
    EXPECT_EQ(screen.signedIn(), false) << "no account file";
    for (int i : {0, 1}) {
        EXPECT_FALSE(screen.row(i).busy);
        EXPECT_TRUE(screen.row(i).detailShown);
        EXPECT_EQ(screen.row(i).symbol, QStringLiteral("exclamationmark.circle"));
    }

    QTest::mouseClick(screen.copyButton(0), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("npm install -g @anthropic-ai/claude-code"));

    // Fixed on the machine: "Check again" shows both rows as done.
    installed = true;
    // An empty account object is enough to count as signed in.
    test::writeFile(home->file(".claude.json"), R"({"oauthAccount": {}})");
    QTest::mouseClick(screen.checkAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(screen.row(0).busy) << "rows go back to busy first";
    // This wait means something only because the click cleared the old result; a kept `false`
    // would end it at once.
    ASSERT_TRUE(test::waitFor([&] { return screen.signedIn().has_value(); }));
    for (int i : {0, 1}) {
        EXPECT_EQ(screen.row(i).symbol, QStringLiteral("checkmark.circle.fill"));
        EXPECT_FALSE(screen.row(i).detailShown);
    }
}

TEST_F(WelcomeScreenTest, TurnOnAndOpenAProjectFolder)
{
    int hooks = 0;
    bool closedBeforeOpening = false;
    int opened = 0;
    WelcomeScreen screen(&window, welcome, {[&] {
                                       // Noted inside the callback, since after the key press the
                                       // card is closed whichever came first.
                                       closedBeforeOpening = !welcome.isOpen();
                                       ++opened;
                                   },
                                   [&] { ++hooks; },
                                   [] { return true; }});
    QTest::mouseClick(screen.turnOnButton(), Qt::LeftButton);
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("liveStatus")));
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(screen.row(2).symbol, QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(screen.row(2).detailShown);

    // Return presses "Open a project folder…", which closes the card first.
    QTest::keyClick(&screen, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(closedBeforeOpening);
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("welcomeDone")));
    EXPECT_FALSE(screen.isVisible());
    // The checks begun with the screen may still be running; they finish before the screen and the
    // folder go.
    ASSERT_TRUE(test::waitFor([&] { return screen.signedIn().has_value(); }));
}

} // namespace
} // namespace vesk
