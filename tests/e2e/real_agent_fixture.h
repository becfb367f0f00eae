#pragma once
// The whole application with the real claude CLI in its consoles, offline: the CLI talks to a
// scripted stand-in for the model's endpoint (tests/claude-cli/model_stub.mjs), runs in a home
// folder of the test's own (onboarding done, the API key approved, the repository trusted, the
// live-status hooks installed as the installer writes them) and is started through the login
// shell, whose start-up file puts it on the PATH and points it at the stand-in.
//
// A test saves the board it wants, builds the application (AppRoot, as main() does), scripts the
// model's turns and acts where a user would: the command bar, clicks on the canvas.
#include "app/board_lifecycle.h"
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "board/board_store.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/terminal_item.h"
#include "common/paths.h"
#include "consoles/console_registry.h"
#include "consoles/hook_installer.h"
#include "consoles/status_server.h"
#include "orders/order_thread.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "orders/ui/command_bar.h"
#include "platform/terminal/terminal_session.h"
#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/alerts.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <memory>
#include <csignal>
#include <sys/stat.h>

namespace vesk::test {

// One request the model stand-in received.
struct ModelRequest {
    bool main = false;    // the conversation itself (it offers tools), not a side request
    int messages = 0;     // messages in the conversation so far
    QString last;         // the newest user message: its text and tool results
    QStringList tools;
};

class RealAgentTest : public testing::Test {
protected:
    // The key the CLI sends; the home's configuration approves it.
    static constexpr const char* kKey = "sk-ant-api03-vesk-tests-0000000000000000000000000000000000000000";
    // The agent's program as a console starts it: found on the PATH the login shell sets.
    static constexpr const char* kClaude = "claude";

    static void SetUpTestSuite()
    {
        const std::string bin = test::sourcePath(QStringLiteral("tests/claude-cli/node_modules/.bin/claude")).toStdString();
        ASSERT_TRUE(std::filesystem::exists(bin))
            << "the claude CLI is not installed: run `npm ci` in tests/claude-cli (scripts/test does)";
        s_stub = new StubProcess;
        s_orchestration = new Orchestration;
    }
    static void TearDownTestSuite()
    {
        delete s_orchestration;
        s_orchestration = nullptr;
        delete s_stub;
        s_stub = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_stub && s_stub->port > 0) << "the model stand-in did not start";
        clearBoards();
        setScript({});
        m_logStart = log().size();
        makeRepo(repo.path, QStringLiteral("main"));
        writeHome();
    }

    void TearDown() override { quitApp(); }

    // ---- the model

    // The turns the model gives from now on, in order (see model_stub.mjs).
    void setScript(const QJsonArray& turns)
    {
        QFile f(s_stub->script());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"id", ++s_stub->scripts}, {"turns", turns}}).toJson());
    }
    static QJsonObject text(const QString& t) { return {{"text", t}}; }
    static QJsonObject tool(const QString& name, const QJsonObject& input) { return {{"tool", name}, {"input", input}}; }

    // The requests of this test, oldest first.
    std::vector<ModelRequest> requests() const
    {
        std::vector<ModelRequest> out;
        const QByteArray all = log().mid(m_logStart);
        for (const QByteArray& line : all.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty())
                continue;
            QStringList tools;
            for (const QJsonValue& v : o.value("tools").toArray())
                tools << v.toString();
            out.push_back({o.value("main").toBool(), o.value("messages").toInt(), o.value("last").toString(), tools});
        }
        return out;
    }
    std::vector<ModelRequest> mainRequests() const
    {
        std::vector<ModelRequest> out;
        for (const ModelRequest& r : requests())
            if (r.main)
                out.push_back(r);
        return out;
    }
    // Waits for a conversation request whose newest user message contains `needle`.
    bool waitForRequest(const QString& needle, int ms = kAgentMs)
    {
        return waitFor([&] {
            for (const ModelRequest& r : mainRequests())
                if (r.last.contains(needle))
                    return true;
            return false;
        }, ms);
    }

    // ---- the board and the application

    Tile claudeTile(const QString& title, QRectF frame = QRectF(12060, 12060, 620, 400)) const
    {
        Tile t;
        t.kind = QStringLiteral("claude");
        t.title = title;
        t.command = QString::fromLatin1(kClaude);
        t.cwd = repo.path;
        t.frame = frame;
        t.sessionID = QUuid::createUuid();
        return t;
    }

    Board boardWith(std::vector<Tile> tiles) const
    {
        Board b = board(repo.url, QStringLiteral("Agents"), std::move(tiles));
        return b;
    }

    // Starts the application on the newest saved board, as main() does.
    void startApp()
    {
        app = std::make_unique<AppRoot>(*s_orchestration);
        // No first-run card over the window.
        if (app->welcome().isOpen())
            app->welcome().close();
        app->window().resize(1400, 900);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    }

    // Ends the application the way quitting does: the board is written, every process stopped.
    void quitApp()
    {
        if (!app)
            return;
        Startup::finish(app->lifecycle(), &app->consoles());
        app.reset();
        QCoreApplication::processEvents();
    }

    Console* console(const QUuid& tile) const { return app ? app->consoles().console(tile) : nullptr; }

    // The console's screen, for failure messages.
    QString screen(const QUuid& tile) const
    {
        Console* c = console(tile);
        return c && c->terminal() ? c->terminal()->visibleLines().join(u'\n') : QStringLiteral("(no terminal)");
    }

    // The claude CLI shows its input prompt: it is ready for the user's text.
    bool waitForPrompt(const QUuid& tile, int ms = kAgentMs)
    {
        return waitFor([&] { return screen(tile).contains(QStringLiteral("\u276F")); }, ms);
    }

    // The canvas item showing the console of `tile`.
    ConsoleItem* consoleItem(const QUuid& tile) const
    {
        for (QGraphicsItem* item : app->canvas().scene()->items())
            if (auto* c = dynamic_cast<ConsoleItem*>(item->toGraphicsObject()); c && c->console() && c->console()->id() == tile)
                return c;
        return nullptr;
    }

    // Clicks the button titled `title` inside `host` (a card or bar on the canvas) through the
    // canvas's viewport, as the pointer would.
    void clickOnCanvas(QWidget* host, const QString& title)
    {
        ASSERT_TRUE(host);
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : host->findChildren<QAbstractButton*>())
            if (b->text() == title)
                button = b;
        ASSERT_TRUE(button) << "no button " << title.toStdString();
        QGraphicsProxyWidget* proxy = host->graphicsProxyWidget();
        ASSERT_TRUE(proxy);
        const QPointF inHost = button->mapTo(host, button->rect().center());
        const QPoint at = app->canvas().mapFromScene(proxy->mapToScene(inHost));
        QTest::mouseMove(app->canvas().viewport(), at);
        QTest::mouseClick(app->canvas().viewport(), Qt::LeftButton, {}, at);
    }

    // Types an order into the window's command bar and sends it.
    void order(const QString& line)
    {
        auto* bar = app->window().findChild<CommandBar*>();
        ASSERT_TRUE(bar);
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), line);
        QTest::keyClick(bar->field(), Qt::Key_Return);
    }

    // The replies the thread of the running application shows, oldest first.
    QStringList threadReplies() const
    {
        QStringList out;
        for (const OrderThread::Entry& e : app->orders().thread().entries())
            if (e.kind == OrderThread::Entry::Kind::reply)
                out << e.text;
        return out;
    }

    static bool processGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0; }

    // Starts the application on the saved boards and waits until `agent` shows its prompt;
    // answers the agent's process id (0 when it never got that far, after a failed check).
    pid_t startAndWaitForAgent(const QUuid& agent)
    {
        startApp();
        EXPECT_TRUE(waitForPrompt(agent)) << screen(agent).toStdString();
        const pid_t pid = console(agent) ? console(agent)->pid() : 0;
        EXPECT_GT(pid, 0);
        return pid;
    }

    // The window alert that comes up is answered with its first button, as a user would; its
    // texts are kept here. False when no alert came up.
    struct Asked {
        QString message;
        QString informative;
    };
    static bool answerAlertWithFirstButton(Asked& asked)
    {
        VeskAlert* alert = test::awaitAlert();
        if (!alert)
            return false;
        asked.message = alert->messageText();
        asked.informative = alert->informativeText();
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        return true;
    }

    // How long an agent may take for one step (a start, a turn).
    static constexpr int kAgentMs = 60000;

    Folder repo{QStringLiteral("project")};
    std::unique_ptr<AppRoot> app;

private:
    // The model stand-in, one for the whole suite. It runs detached, as a service apart from the
    // application: quitting the application stops what the application started, not it.
    struct StubProcess {
        TempDir dir;
        qint64 pid = 0;
        int port = 0;
        int scripts = 0;
        StubProcess()
        {
            QFile(script()).open(QIODevice::WriteOnly);
            const QString portFile = QString::fromStdString(dir.file("port"));
            QProcess stub;
            stub.setProgram(QStringLiteral("node"));
            stub.setArguments({test::sourcePath(QStringLiteral("tests/claude-cli/model_stub.mjs")), script(), logFile(), portFile,
                               QString::number(QCoreApplication::applicationPid())});
            stub.setStandardOutputFile(QProcess::nullDevice());
            stub.setStandardErrorFile(QString::fromStdString(dir.file("stub.err")));
            if (!stub.startDetached(&pid))
                return;
            waitFor([&] { return QFile::exists(portFile); }, 20000);
            port = QString::fromStdString(readFile(portFile.toStdString())).toInt();
        }
        ~StubProcess()
        {
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
        QString script() const { return QString::fromStdString(dir.file("script.json")); }
        QString logFile() const { return QString::fromStdString(dir.file("requests.jsonl")); }
    };

    static QByteArray log()
    {
        QFile f(s_stub->logFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The home the consoles' login shells and the CLI read.
    void writeHome()
    {
        const QString home = Paths::homeDir();
        const QString key = QString::fromLatin1(kKey);
        // What the CLI asks on a first run is answered: onboarding, the key, trusting the folder.
        QJsonObject projects;
        projects.insert(repo.path, QJsonObject{{"hasTrustDialogAccepted", true}, {"hasCompletedProjectOnboarding", true}});
        const QJsonObject config{
            {"hasCompletedOnboarding", true},
            {"customApiKeyResponses", QJsonObject{{"approved", QJsonArray{key.right(20)}}, {"rejected", QJsonArray{}}}},
            {"projects", projects},
        };
        writeFile(QString(home + QStringLiteral("/.claude.json")).toStdString(), QJsonDocument(config).toJson().toStdString());
        // Consoles start through the login shell: its start-up file sets what the CLI needs.
        const std::string profile = "export PATH=\"" + test::sourcePath(QStringLiteral("tests/claude-cli/node_modules/.bin")).toStdString() + ":$PATH\"\n"
                                    "export ANTHROPIC_BASE_URL=http://127.0.0.1:"
            + std::to_string(s_stub->port) + "\nexport ANTHROPIC_API_KEY=" + kKey
            + "\nexport DISABLE_AUTOUPDATER=1\nexport DISABLE_TELEMETRY=1\n"
              "export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1\n";
        for (const char* name : {"/.profile", "/.bash_profile", "/.zprofile"})
            writeFile(QFile::encodeName(home).toStdString() + name, profile);
        // Live status: the hook script beside the status socket, registered for the CLI's events.
        const std::string link = QFile::encodeName(home + QStringLiteral("/.vesk")).toStdString();
        std::error_code ec;
        if (!std::filesystem::exists(link, ec))
            std::filesystem::create_directory_symlink(QFile::encodeName(StatusServer::dir()).toStdString(), link, ec);
        StatusServer::start();
        const std::string script = QFile::encodeName(HookInstaller::script()).toStdString();
        writeFile(script, HookInstaller::scriptBody().toStdString());
        ::chmod(script.c_str(), 0755);
        QDir().mkpath(home + QStringLiteral("/.claude"));
        HookInstaller::edit(home + QStringLiteral("/.claude/settings.json"), HookInstaller::events());
    }

    qsizetype m_logStart = 0;
    static inline StubProcess* s_stub = nullptr;
    // The orchestration owners, one for the suite as main() has one for the process: the tool
    // socket, started once by the first application, serves the board open in them.
    static inline Orchestration* s_orchestration = nullptr;
};

} // namespace vesk::test
