// The status pass on real consoles: the fake agent CLI in a pseudo-terminal reporting its hook
// events through the hook script and the live-status socket, and real local servers found on
// console screens.
#include "common/std/atomic_file.h"
#include "consoles/hook_installer.h"
#include "consoles/status_server.h"
#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "web/local_servers.h"

#include <set>

#include "consoles/console_status.h"
#include "consoles/screen_reading.h"
#include "consoles/terminals.h"
#include "status_fixture.h"

#include "support/orders_set.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>

#include <ostream>
#include <sys/stat.h>

using namespace vesk;

namespace {

// Consoles running real programs, listed with the test's own orders owners; the real clock.
class LiveConsoles : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& [tile, terminal] : m_consoles) {
            m_set.table.remove(tile);
            terminal->terminate();
        }
        m_set->consoles().tick();
    }

    QUuid run(const QString& program, const QStringList& arguments, QStringList environment = {})
    {
        const QUuid tile = QUuid::createUuid();
        environment << QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin") << QStringLiteral("TERM=xterm-256color")
                    << QStringLiteral("LANG=C.UTF-8") << QStringLiteral("HOME=") + QString::fromStdString(m_home.path())
                    << QStringLiteral("VESK_TILE_ID=") + tile.toString(QUuid::WithoutBraces);
        auto terminal = std::make_unique<TerminalSession>(100, 24);
        EXPECT_TRUE(terminal->start(program, arguments, environment, QString::fromStdString(m_home.path())));
        m_set.table.insert(tile, terminal.get());
        m_set->consoles().follow(&m_board);
        Tile t;
        t.id = tile;
        t.title = QStringLiteral("Claude 1");
        m_board.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        m_consoles.emplace_back(tile, std::move(terminal));
        return tile;
    }
    BoardDocument m_board;
    test::OrdersSet m_set;
    TerminalSession* terminal(const QUuid& tile)
    {
        for (auto& [t, terminal] : m_consoles)
            if (t == tile)
                return terminal.get();
        return nullptr;
    }
    QString screen(const QUuid& tile) { return ScreenReading::visibleText(*terminal(tile)); }
    // Runs passes (besides the registry's own) until `done` holds.
    template <class Pred> bool passUntil(Pred done, int ms = 15000)
    {
        return test::waitFor([&] {
            m_set->consoles().tick();
            return done();
        }, ms);
    }

    std::optional<AgentStatus> statusOf(const QUuid& tile)
    {
        const auto& s = m_set->consoles().status();
        return s.contains(tile) ? std::optional(s.value(tile)) : std::nullopt;
    }

    test::TempDir m_home;

private:
    std::vector<std::pair<QUuid, std::unique_ptr<TerminalSession>>> m_consoles;
};

} // namespace

// The fake agent CLI with the live-status hooks: ready after its start, working on an order,
// needing the user while its permission question is on the screen, working again once
// answered, and ready at the end of its turn.
TEST_F(LiveConsoles, AgentTurnWithAPermissionQuestion)
{
    // The hook script sends to ~/.vesk/vesk.sock; the console's home leads to this run's socket.
    ASSERT_TRUE(StatusServer::start());
    ASSERT_TRUE(QFile::link(StatusServer::dir(), QString::fromStdString(m_home.file(".vesk"))));
    // The script goes with this test: the folder it is written to is shared by the whole run.
    const auto removeScript = qScopeGuard([] { QFile::remove(HookInstaller::script()); });
    ASSERT_TRUE(writeFileAtomic(HookInstaller::script().toStdString(), HookInstaller::scriptBody().toStdString(), nullptr,
                                {.mode = 0755}));
    ::chmod(HookInstaller::script().toLocal8Bit().constData(), 0755);
    const QString config = QString::fromStdString(m_home.file("claude-config"));
    ASSERT_TRUE(QDir().mkpath(config));
    HookInstaller::edit(config + "/settings.json", HookInstaller::events());

    const QUuid tile = run(test::fixturePath(QStringLiteral("fake-claude")), {},
                           {QStringLiteral("CLAUDE_CONFIG_DIR=") + config});
    ASSERT_TRUE(passUntil([&] { return statusOf(tile) == AgentStatus::ready; })) << screen(tile).toStdString();

    std::vector<AgentStatus> seen;
    const int token = EventBus::shared().observe<Events::TileStatusChanged>(nullptr, [&](const auto& change) {
        if (change.tile == tile && change.status)
            seen.push_back(*change.status);
    });
    terminal(tile)->send("ask deploy\r");
    ASSERT_TRUE(passUntil([&] { return statusOf(tile) == AgentStatus::needsYou; })) << screen(tile).toStdString();
    ASSERT_TRUE(passUntil([&] { return ScreenReading::isPrompt(screen(tile)); }));
    terminal(tile)->send("1\r");
    ASSERT_TRUE(passUntil([&] { return screen(tile).contains(QLatin1String("Done: ask deploy")) && statusOf(tile) == AgentStatus::ready; }))
        << screen(tile).toStdString();
    EXPECT_FALSE(ScreenReading::isPrompt(screen(tile)));
    EXPECT_EQ(seen, (std::vector<AgentStatus>{AgentStatus::working, AgentStatus::needsYou, AgentStatus::working,
                                              AgentStatus::ready}));
    EventBus::shared().remove(token);
}

// Servers printed on console screens: each answering address is announced once per console,
// and a console opens at most one; addresses that are not on the loopback, or do not answer,
// are not announced.
TEST_F(LiveConsoles, LocalServersOnScreens)
{
    std::vector<Events::LocalServer::Payload> announced;
    const int token = EventBus::shared().observe<Events::LocalServer>(nullptr, [&](const auto& p) { announced.push_back(p); });
    const auto announcedFor = [&](const QUuid& tile) {
        return std::count_if(announced.begin(), announced.end(), [&](const auto& p) { return p.tile == tile; });
    };

    const QUuid server = run(QStringLiteral("python3"), {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
    ASSERT_TRUE(passUntil([&] { return announcedFor(server) == 1; })) << screen(server).toStdString();
    const QString url = announced.front().url;
    const int port = QUrl(url).port();
    EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:%1").arg(port));

    const QUuid second = run(QStringLiteral("python3"), {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
    ASSERT_TRUE(passUntil([&] { return announcedFor(second) == 1; })) << screen(second).toStdString();
    const int secondPort = QUrl(announced.back().url).port();

    // The first server again on another console (a Node-style line), spelled differently on
    // the same screen: one announcement for it; the second server there is announced as well.
    const QString lines = QStringLiteral("printf '  Local:   http://localhost:%1/\\n  Network: http://192.168.1.5:%1/\\n"
                                         "http://127.0.0.1:%1 http://localhost:%1\\nhttp://localhost:%2\\n'; exec sleep 60")
                              .arg(port)
                              .arg(secondPort);
    const QUuid node = run(QStringLiteral("/bin/sh"), {"-c", lines});
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const QString nothing = QStringLiteral("http://localhost:%1").arg(gone.serverPort());
    gone.close();
    const QUuid closed = run(QStringLiteral("/bin/sh"), {"-c", "printf 'Local: " + nothing + "/\\n'; exec sleep 60"});
    ASSERT_TRUE(passUntil([&] { return announcedFor(node) == 2; }));
    std::set<int> nodePorts;
    for (const auto& p : announced)
        if (p.tile == node)
            nodePorts.insert(QUrl(p.url).port());
    EXPECT_EQ(nodePorts, (std::set<int>{port, secondPort}));

    // Once every address of the screens has been asked (a check of our own behind them
    // ends after theirs), nothing more arrives; the server's own log of our request, which
    // changed its screen, asked nothing new.
    const auto key = [](const QUuid& tile, const QString& address) -> QString {
        return tile.toString(QUuid::WithoutBraces).toUpper() + ' ' + address;
    };
    ASSERT_TRUE(passUntil([&] {
        const auto& p = m_set->consoles().previewed();
        return p.contains(key(node, QStringLiteral("http://127.0.0.1:%1").arg(port)))
               && p.contains(key(node, QStringLiteral("http://localhost:%1").arg(secondPort)))
               && p.contains(key(closed, nothing));
    }));
    ASSERT_TRUE(passUntil([&] { return screen(server).contains(QLatin1String("\"HEAD / HTTP/1.1\"")); }));
    std::optional<bool> last;
    QObject context;
    LocalServers::isUp(QUrl(url), &context, [&](bool up) { last = up; });
    ASSERT_TRUE(passUntil([&] { return last.has_value(); }));
    m_set->consoles().tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(announcedFor(server), 1);
    EXPECT_EQ(announcedFor(node), 2);
    EXPECT_EQ(announcedFor(closed), 0);
    EventBus::shared().remove(token);
}
