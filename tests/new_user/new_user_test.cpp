// The application as a new user meets it: run by scripts/test-new-user as a plain user made for
// the run, in that user's real home (no $VESK_HOME, no ~/.claude yet), with the claude CLI
// installed in ~/.local/bin but never run and an API key in ~/.profile, under a virtual X display
// with the web engine's sandbox on.
//
// The user follows the welcome card (installed, signed in, Turn on), then starts a claude console
// (offline, against the scripted model stand-in the script runs) and sees its live status come
// from claude's hooks. A web tile shows a page through the sandboxed engine.
//
// This program works in the home of the user it runs as: it refuses to run outside that script.
#include "app/board_lifecycle.h"
#include "app/instance_lock.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "app/ui/welcome_screen.h"
#include "app/welcome.h"
#include "board/board.h"
#include "board/board_store.h"
#include "common/login_environment.h"
#include "common/paths.h"
#include "common/settings.h"
#include "consoles/claude_config.h"
#include "consoles/console_registry.h"
#include "consoles/console_status.h"
#include "consoles/hook_installer.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/page_text.h"
#include "support/wait.h"
#include "ui_kit/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace vesk {
namespace {

constexpr int kStepMs = 90000;

QString home() { return Paths::homeDir(); }

QString settingsFile() { return ClaudeConfig::defaultDir() + QStringLiteral("/settings.json"); }

// The web engine's helper processes that run as this user (renderers are forked from its zygote
// and carry the zygote's command line), each with whether it was started with the sandbox off and
// whether a seccomp filter holds it (as the sandbox holds every renderer).
struct Renderer {
    int pid = 0;
    bool sandboxOff = false;
    bool filtered = false;
};
std::vector<Renderer> renderers()
{
    std::vector<Renderer> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmd.readAll();
        if (!line.contains("QtWebEngineProcess"))
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const QByteArray uid = QByteArray("Uid:\t") + QByteArray::number(::getuid()) + '\t';
        if (!text.contains(uid))
            continue;
        out.push_back({pid, line.contains("--no-sandbox"), text.contains("Seccomp:\t2")});
    }
    return out;
}

class NewUser : public testing::Test {
protected:
    void start()
    {
        app = std::make_unique<AppRoot>(orchestration);
        app->window().resize(1400, 900);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    }
    void quit()
    {
        if (!app)
            return;
        Startup::finish(app->lifecycle(), &app->consoles());
        app.reset();
        QCoreApplication::processEvents();
    }
    void TearDown() override { quit(); }

    WelcomeScreen* welcomeScreen() const { return app ? app->window().findChild<WelcomeScreen*>() : nullptr; }
    bool rowDone(int row) const
    {
        WelcomeScreen* w = welcomeScreen();
        return w && w->row(row).symbol == QLatin1String("checkmark.circle.fill");
    }
    QString screen(const QUuid& tile) const
    {
        Console* c = app ? app->consoles().console(tile) : nullptr;
        return c && c->terminal() ? c->terminal()->visibleLines().join(u'\n') : QStringLiteral("(no terminal)");
    }

    Orchestration orchestration;
    std::unique_ptr<AppRoot> app;
};

TEST_F(NewUser, WelcomeCardThenLiveStatusOfAFirstClaudeConsole)
{
    // A new user's machine, as the script made it.
    ASSERT_EQ(std::getenv("VESK_HOME"), nullptr);
    ASSERT_EQ(std::getenv("QTWEBENGINE_DISABLE_SANDBOX"), nullptr);
    ASSERT_NE(::getuid(), 0u);
    ASSERT_FALSE(QFileInfo::exists(home() + QStringLiteral("/.claude")));
    const QString repo = QString::fromLocal8Bit(std::getenv("VESK_NEW_USER_REPO"));
    const QString page = QString::fromLocal8Bit(std::getenv("VESK_NEW_USER_PAGE"));
    ASSERT_FALSE(repo.isEmpty());

    // First start: no board, so the welcome card opens and checks the machine. claude is
    // installed, and the key in ~/.profile signs it in.
    start();
    ASSERT_TRUE(app->welcome().isOpen());
    ASSERT_TRUE(test::waitFor([&] { return rowDone(0) && rowDone(1); }, kStepMs))
        << "installed " << (welcomeScreen() ? welcomeScreen()->row(0).symbol.toStdString() : "?") << ", signed in "
        << (welcomeScreen() ? welcomeScreen()->row(1).symbol.toStdString() : "?");
    EXPECT_FALSE(rowDone(2));

    // Turn on: the hooks go into claude's folder, which claude has not made yet.
    QPushButton* turnOn = welcomeScreen()->turnOnButton();
    ASSERT_TRUE(turnOn);
    QTest::mouseClick(turnOn, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return rowDone(2); }, 10000));
    EXPECT_TRUE(Settings::shared().boolValue(QStringLiteral("liveStatus")));
    EXPECT_TRUE(HookInstaller::holdsHooks(settingsFile()));
    EXPECT_TRUE(QFileInfo(HookInstaller::script()).isExecutable());
    QPushButton* later = welcomeScreen()->laterButton();
    ASSERT_TRUE(later);
    QTest::mouseClick(later, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !app->welcome().isOpen(); }, 10000));
    quit();

    // The project's board with a claude console and a web page, opened on the next start.
    Tile agent;
    agent.kind = QStringLiteral("claude");
    agent.title = QStringLiteral("Claude 1");
    agent.command = QStringLiteral("claude");
    agent.cwd = repo;
    agent.frame = QRectF(12060, 12060, 620, 400);
    agent.sessionID = QUuid::createUuid();
    agent.initialPrompt = QStringLiteral("Say hello");
    Tile web;
    web.kind = QStringLiteral("web");
    web.title = QStringLiteral("Page");
    web.frame = QRectF(12720, 12060, 400, 300);
    web.url = page;
    Board board = Board::make();
    board.repo = folderUrl(repo);
    board.name = QStringLiteral("Project");
    board.tiles = {agent, web};
    ASSERT_TRUE(BoardStore::save(board));

    start();
    QList<AgentStatus> hooks, shown;
    QObject watch;
    const ConsoleStatus& consoles = app->orders().consoles();
    QObject::connect(&consoles, &ConsoleStatus::hookStatusChanged, &watch, [&] {
        const auto it = consoles.hookStatus().constFind(agent.id);
        if (it != consoles.hookStatus().constEnd() && (hooks.isEmpty() || hooks.back() != *it))
            hooks << *it;
    });
    QObject::connect(&consoles, &ConsoleStatus::statusChanged, &watch, [&] {
        const auto it = consoles.status().constFind(agent.id);
        if (it != consoles.status().constEnd() && (shown.isEmpty() || shown.back() != *it))
            shown << *it;
    });
    // The first prompt runs a turn: the hooks say working, then ready at its end, and the
    // console's status follows them.
    ASSERT_TRUE(test::waitFor([&] { return hooks.contains(AgentStatus::working) && !hooks.isEmpty()
                                               && hooks.back() == AgentStatus::ready; }, kStepMs))
        << "hook statuses seen: " << hooks.size() << "\n" << screen(agent.id).toStdString();
    EXPECT_TRUE(shown.contains(AgentStatus::working));
    ASSERT_TRUE(test::waitFor([&] { return consoles.status().value(agent.id) == AgentStatus::ready; }, kStepMs));
    // claude's own folder now exists and still holds the hooks.
    EXPECT_TRUE(HookInstaller::holdsHooks(settingsFile()));

    // The page, shown by a renderer the sandbox holds.
    QWebEngineView* view = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        const auto views = app->window().findChildren<QWebEngineView*>();
        view = views.isEmpty() ? nullptr : views.front();
        return view != nullptr;
    }, kStepMs));
    ASSERT_TRUE(test::pageShows(view->page(), QStringLiteral("new user page"), kStepMs));
    const auto running = renderers();
    ASSERT_FALSE(running.empty());
    bool filtered = false;
    for (const Renderer& r : running) {
        EXPECT_FALSE(r.sandboxOff) << "process " << r.pid << " of the web engine runs without the sandbox";
        filtered = filtered || r.filtered;
    }
    EXPECT_TRUE(filtered) << "no process of the web engine is held by the sandbox's filter";
}

} // namespace
} // namespace vesk

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("VESK_NEW_USER_RUN")) {
        std::fprintf(stderr, "test_new_user works in the real home of the user it runs as; "
                             "run it through scripts/test-new-user.\n");
        return 2;
    }
    // As main() starts the application.
    const vesk::InstanceLock lock(vesk::Paths::dataRoot());
    if (!lock.held()) {
        std::fprintf(stderr, "another Vesk holds the data root\n");
        return 2;
    }
    vesk::dropCredentialsFromEnvironment();
    vesk::InkSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vesk"));
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));
    vesk::Theme::applyDarkAppearance();
    vesk::Theme::applyFonts();
    return RUN_ALL_TESTS();
}
