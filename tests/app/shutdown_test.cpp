// Start-up order, and the end of the application: SIGTERM saves the board and stops what was
// started for the user with everything it started, and nothing else.
#include "app/board_lifecycle.h"
#include "app/child_processes.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "board/board_document.h"
#include "board/board_json.h"
#include "board/board_limits.h"
#include "board/board_store.h"
#include "common/record_text.h"
#include "common/std/process_runner.h"
#include "consoles/console_registry.h"
#include "consoles/status_server.h"
#include "consoles/tool_config.h"
#include "orchestration/orchestration.h"
#include "orders/order_thread.h"
#include "support/test_paths.h"
#include "support/board_owners.h"
#include "support/orders_set.h"
#include "support/processes.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRectF>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// The pid a child wrote into `file`, once it is there.
pid_t waitForPid(const std::string& file, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        const std::string text = fs::exists(file) ? test::readFile(file) : std::string();
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::stoi(text));
        ::usleep(10000);
    }
    return -1;
}

TEST(Startup, StartsTheServicesThenTheBoardThenTheWheel)
{
    Orchestration orchestration;
    BoardLifecycle life{orchestration.openBoard()};
    test::OrdersSet orders;
    bool wheelInstalled = false;
    AgentTools::Socket tools;
    Startup::start(life, orders.orders, tools, [&] {
        // By the time the wheel monitor is installed: both servers listen, the board is open.
        EXPECT_TRUE(QFileInfo(StatusServer::socket()).exists());
        EXPECT_TRUE(QFileInfo(AgentTools::socket()).exists());
        EXPECT_TRUE(life.started());
        EXPECT_EQ(orchestration.openBoard().document(), &life.document());
        wheelInstalled = true;
    });
    EXPECT_TRUE(wheelInstalled);
    EXPECT_TRUE(life.snapshotTimer().isActive());
}

// A board file past a board's limits opens cut, and the thread says what was cut.
TEST(Startup, WhatReadingCutOfTheBoardIsNotedInTheThread)
{
    fs::remove_all(BoardStore::dir().toStdString());
    test::TempDir tmp;
    Board board = Board::make();
    board.name = QStringLiteral("long");
    board.repo = folderUrl(QString::fromStdString(tmp.path()));
    board.tiles.push_back(Tile{.kind = QStringLiteral("note"), .title = QString(BoardLimits::kTitleChars + 1, u't'),
                               .frame = QRectF(12000, 12000, 280, 200)});
    ASSERT_TRUE(BoardStore::save(board));

    Orchestration orchestration;
    BoardLifecycle life{orchestration.openBoard()};
    test::OrdersSet orders;
    AgentTools::Socket tools;
    Startup::start(life, orders.orders, tools, {});
    ASSERT_EQ(life.board().id, board.id);
    EXPECT_EQ(life.board().tiles[0].title.size(), BoardLimits::kTitleChars);
    const auto entries = orders.orders.thread().entries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].kind, OrderThread::Entry::Kind::note);
    EXPECT_EQ(entries[0].text, cutNote(board, {.titles = 1}));
    fs::remove_all(BoardStore::dir().toStdString());
}

// A child of ours that nobody started for the user: a stand-in for the web engine's helper
// processes, which stay in our process group. It would end at the first signal.
pid_t helperStandIn()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// SIGTERM ends the application: the board is saved, and what was started for the user is
// stopped side by side with what it started, whatever it does with SIGTERM: a console that
// ignores it (with the process it left in its group) and a runner's child whose own child
// ignores it. Before that, the quit question counts exactly these two. A child of ours that was
// not started for the user is neither counted nor signalled.
TEST(Shutdown, SigtermSavesTheBoardAndStopsWhatWasStartedForTheUser)
{
    test::TempDir tmp;
    Board board = Board::make();
    board.repo = folderUrl(QString::fromStdString(tmp.path()));
    ASSERT_TRUE(BoardStore::save(board));
    test::BoardOwners owners;
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, board.id);
    life.document().edit([](BoardDocument::Edit& e) { e.whole().name = QStringLiteral("unsaved"); });

    const pid_t helper = helperStandIn();
    // The console's program and the process it leaves behind ignore SIGTERM and SIGHUP.
    const std::string g1 = tmp.file("g1"), g2 = tmp.file("g2");
    Tile tile{.kind = QStringLiteral("custom"), .title = QStringLiteral("Stubborn"),
              .command = QString::fromStdString("sh -c 'trap \"\" TERM HUP; sleep 300 & echo $! > " + g1
                                                + "; while :; do sleep 1; done'"),
              .cwd = QString::fromStdString(tmp.path())};
    Console* console = owners.consoles.open(tile);
    std::atomic<bool> cancel = false;
    ProcessResult result;
    std::thread runner;
    // Whatever happens below, nothing of this test outlives it.
    const std::shared_ptr<void> cleanUp(nullptr, [&](void*) {
        cancel = true;
        if (runner.joinable())
            runner.join();
        owners.consoles.shutdown();
        ::kill(helper, SIGKILL);
        ::waitpid(helper, nullptr, 0);
    });
    runner = std::thread([&] {
        ProcessRequest request;
        request.program = "/bin/sh";
        request.arguments = {"-c", "sh -c 'trap \"\" TERM; sleep 300' & echo $! > " + g2 + "; wait"};
        request.environment = {{"PATH", "/usr/bin:/bin"}};
        request.timeout = std::chrono::minutes(10);
        request.cancel = &cancel;
        result = runProcess(request);
    });
    const pid_t grand1 = waitForPid(g1, 30000), grand2 = waitForPid(g2);
    ASSERT_GT(grand1, 0);
    ASSERT_GT(grand2, 0);
    const pid_t consolePid = console->pid();
    const pid_t runnerPid = processEntry(grand2)->pgid;

    std::vector<pid_t> live = ChildProcesses::live();
    std::sort(live.begin(), live.end());
    std::vector<pid_t> expected{consolePid, runnerPid};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(live, expected) << "the console and the runner's child, not the helper " << helper;

    int handled = 0;
    TerminationSignals::install([&](int sig) {
        EXPECT_EQ(sig, SIGTERM);
        Startup::finish(life, &owners.consoles);
        ++handled;
    });
    ::raise(SIGTERM);
    QElapsedTimer t;
    t.start();
    while (!handled && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(handled, 1);

    EXPECT_EQ(decodeBoard(test::readFile(BoardStore::dir().toStdString() + "/" + uuidText(board.id) + ".json"))->name,
              QStringLiteral("unsaved"));
    EXPECT_TRUE(owners.consoles.tiles().isEmpty());
    for (pid_t pid : {consolePid, grand1, runnerPid, grand2})
        EXPECT_FALSE(test::running(pid)) << pid;
    EXPECT_TRUE(ChildProcesses::live().empty());
    runner.join();
    EXPECT_TRUE(result.signalled) << "ended by the stop, not by the runner's own deadline";
    EXPECT_FALSE(result.timedOut || result.cancelled);
    EXPECT_TRUE(test::running(helper)) << "never signalled";
    fs::remove_all(BoardStore::dir().toStdString());
}

} // namespace

namespace {

// The application itself: SIGTERM from the session writes the open board and ends the process
// normally, with the board's cards shown in its window until then: an empty board, and one
// with a web card showing a page (the canvas ends before the card that placed the page on it).
struct SessionCase {
    const char* name;
    std::vector<Tile> tiles;
};

class ApplicationSession : public testing::TestWithParam<SessionCase> {};

INSTANTIATE_TEST_SUITE_P(Shutdown, ApplicationSession,
                         testing::Values(SessionCase{"Empty", {}},
                                         SessionCase{"WebCard", {Tile{.kind = QStringLiteral("web"),
                                                                      .title = QStringLiteral("Web"),
                                                                      .frame = QRectF(12100, 12100, 720, 520),
                                                                      .url = QStringLiteral("http://127.0.0.1:9/")}}}),
                         [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

TEST_P(ApplicationSession, SavesAndEndsOnSigterm)
{
    test::TempDir home, repo;
    const std::string boards = home.path() + "/boards";
    fs::create_directories(boards);
    Board board = Board::make();
    board.name = QStringLiteral("Session");
    board.tiles = GetParam().tiles;
    board.repo = folderUrl(QString::fromStdString(repo.path()));
    const std::string file = boards + "/" + uuidText(board.id) + ".json";
    test::writeFile(file, *encodeBoard(board));
    const timespec old{::time(nullptr) - 7200, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), QString::fromStdString(home.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(test::binPath(QStringLiteral("vesk")), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The board it opened is written soon after the window opens: then it is up.
    const auto mtime = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
    };
    QElapsedTimer t;
    t.start();
    while (mtime() == old.tv_sec && t.elapsed() < 20000)
        ::usleep(20000);
    ASSERT_NE(mtime(), old.tv_sec) << "the start-up board was never written";

    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_NE(mtime(), old.tv_sec) << "written again at the end";
    EXPECT_EQ(decodeBoard(test::readFile(file))->name, QStringLiteral("Session"));
    EXPECT_EQ(decodeBoard(test::readFile(file))->tiles.size(), GetParam().tiles.size());
}

} // namespace

namespace {

// The application killed outright (SIGKILL: nothing of it runs any more) takes its consoles
// along, with what they started: two consoles whose programs ignore the hang-up and SIGTERM, and
// whose own children do too.
TEST(Shutdown, NoConsoleOutlivesTheApplicationKilled)
{
    test::TempDir home, repo;
    const std::string boards = home.path() + "/boards";
    fs::create_directories(boards);
    Board board = Board::make();
    board.repo = folderUrl(QString::fromStdString(repo.path()));
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i) {
        const std::string self = home.file("console" + std::to_string(i)), child = home.file("child" + std::to_string(i));
        files.push_back(self);
        files.push_back(child);
        board.tiles.push_back(Tile{
            .kind = QStringLiteral("custom"),
            .title = QStringLiteral("Stubborn %1").arg(i),
            .command = QString::fromStdString("sh -c 'trap \"\" TERM HUP; echo $$ > " + self
                                              + "; sh -c \"trap \\\"\\\" TERM HUP; exec sleep 300\" & echo $! > "
                                              + child + "; while :; do sleep 1; done'"),
            .cwd = QString::fromStdString(repo.path()),
            .frame = QRectF(12100 + i * 700, 12100, 640, 420)});
    }
    test::writeFile(boards + "/" + uuidText(board.id) + ".json", *encodeBoard(board));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), QString::fromStdString(home.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(test::binPath(QStringLiteral("vesk")), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    std::vector<pid_t> pids;
    for (const std::string& file : files)
        pids.push_back(waitForPid(file, 30000));
    // Whatever happens below, nothing of this test outlives it.
    const std::shared_ptr<void> cleanUp(nullptr, [&](void*) {
        for (pid_t pid : pids)
            if (pid > 0)
                ::kill(pid, SIGKILL);
    });
    for (pid_t pid : pids)
        ASSERT_GT(pid, 0) << "a console never started";

    ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(10000));
    QElapsedTimer t;
    t.start();
    const auto anyLeft = [&] { return std::any_of(pids.begin(), pids.end(), [](pid_t p) { return test::running(p); }); };
    while (anyLeft() && t.elapsed() < 30000)
        ::usleep(50000);
    for (pid_t pid : pids)
        EXPECT_FALSE(test::running(pid)) << pid;
}

} // namespace
