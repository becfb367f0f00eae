// Start-up order, and the end of the application: SIGTERM saves the board and stops every
// child process with everything it started.
#include "app/board_lifecycle.h"
#include "app/child_processes.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "consoles/status_server.h"
#include "consoles/tool_config.h"
#include "orchestration/orchestration.h"
#include "planning/planning.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// Starts `sh -c script` as a child, in a process group of its own when `ownGroup`.
pid_t spawn(const std::string& script, bool ownGroup)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup)
            ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The pid a child wrote into `file`, once it is there.
pid_t waitForPid(const std::string& file)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        const std::string text = fs::exists(file) ? test::readFile(file) : std::string();
        if (!text.empty() && text.back() == '\n')
            return static_cast<pid_t>(std::stoi(text));
        ::usleep(10000);
    }
    return -1;
}

// Whether `pid` is a process that has not ended (a zombie has ended).
bool running(pid_t pid)
{
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!fs::exists(stat))
        return false;
    const std::string text = test::readFile(stat);
    const auto close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] != 'Z';
}

TEST(Startup, StartsTheServicesThenTheBoardThenTheWheelThenTheCalendarTimer)
{
    BoardLifecycle life;
    bool wheelInstalled = false;
    Startup::start(life, [&] {
        // By the time the wheel monitor is installed: both servers listen, the board is open.
        EXPECT_TRUE(QFileInfo(StatusServer::socket()).exists());
        EXPECT_TRUE(QFileInfo(AgentTools::socket()).exists());
        EXPECT_TRUE(life.started());
        EXPECT_EQ(Orchestration::shared().document(), &life.document());
        EXPECT_EQ(Startup::calendarTimer(), nullptr) << "the calendar timer comes last";
        wheelInstalled = true;
    });
    EXPECT_TRUE(wheelInstalled);
    ASSERT_NE(Startup::calendarTimer(), nullptr);
    EXPECT_TRUE(Startup::calendarTimer()->isActive());
    EXPECT_EQ(Startup::calendarTimer()->intervalAsDuration(), std::chrono::seconds(20));
    EXPECT_TRUE(life.snapshotTimer().isActive());
}

TEST(Shutdown, SigtermSavesTheBoardAndStopsEveryChildWithWhatItStarted)
{
    test::TempDir tmp;
    Board board = Board::make();
    board.repo = folderUrl(QString::fromStdString(tmp.path()));
    ASSERT_TRUE(BoardStore::save(board));
    BoardLifecycle life;
    life.start();
    ASSERT_EQ(life.board().id, board.id);
    life.document().edit([](BoardDocument::Edit& e) { e.whole().name = QStringLiteral("unsaved"); });

    // One child in a group of its own that ignores SIGTERM's first ask only through its
    // grandchild, and one child in our group whose grandchild stays in our group too.
    const std::string g1 = tmp.file("g1"), g2 = tmp.file("g2");
    const pid_t own = spawn("sleep 60 & echo $! > " + g1 + "; wait", true);
    const pid_t shared = spawn("sh -c 'trap \"\" TERM; sleep 60' & echo $! > " + g2 + "; wait", false);
    const pid_t grand1 = waitForPid(g1), grand2 = waitForPid(g2);
    ASSERT_GT(grand1, 0);
    ASSERT_GT(grand2, 0);
    const auto children = ChildProcesses::live();
    EXPECT_NE(std::find(children.begin(), children.end(), own), children.end());
    EXPECT_NE(std::find(children.begin(), children.end(), shared), children.end());

    int handled = 0;
    TerminationSignals::install([&](int sig) {
        EXPECT_EQ(sig, SIGTERM);
        Startup::finish(life);
        ++handled;
    });
    ::raise(SIGTERM);
    QElapsedTimer t;
    t.start();
    while (!handled && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(handled, 1);

    EXPECT_EQ(decodeBoard(test::readFile(BoardStore::dir().toStdString() + "/" + uuidText(board.id) + ".json"))->name,
              QStringLiteral("unsaved"));
    for (pid_t pid : {own, shared}) {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_FALSE(running(grand1));
    EXPECT_FALSE(running(grand2)) << "a grandchild that ignores SIGTERM is killed after the grace";
    EXPECT_TRUE(ChildProcesses::live().empty());
    fs::remove_all(BoardStore::dir().toStdString());
}

} // namespace

namespace {

// The application itself: SIGTERM from the session writes the open board and ends the process
// normally.
TEST(Shutdown, TheApplicationSavesAndEndsOnSigterm)
{
    test::TempDir home, repo;
    const std::string boards = home.path() + "/boards";
    fs::create_directories(boards);
    Board board = Board::make();
    board.name = QStringLiteral("Session");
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
    app.start(QStringLiteral(VESK_BIN_DIR "/vesk"), {});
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
}

} // namespace
