// The application itself started as root on a display, without the web sandbox opt-out, on a
// board whose cards would show web pages: it comes up, says on standard error that web views are
// off and why, keeps running, and ends normally when the session asks it to.
#include "board/board.h"
#include "board/board_json.h"
#include "common/record_text.h"
#include "support/test_env.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;

TEST(WebViewsOffApplication, AsRootItComesUpSaysWhyAndKeepsRunning)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root is refused the web engine's sandbox";
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";

    test::TempDir home, repo;
    const std::string boards = home.path() + "/boards";
    fs::create_directories(boards);
    test::writeFile(repo.file("PLAN.md"), "# Plan\n\nShip it.\n");
    Board board = Board::make();
    board.name = QStringLiteral("Root");
    board.repo = folderUrl(QString::fromStdString(repo.path()));
    board.tiles = {Tile{.kind = QStringLiteral("note"), .title = QStringLiteral("Plan"), .cwd = QString::fromStdString(repo.path()),
                        .frame = QRectF(12100, 12100, 420, 320), .file = QStringLiteral("PLAN.md")},
                   Tile{.kind = QStringLiteral("web"), .title = QStringLiteral("Web"), .frame = QRectF(12600, 12100, 620, 420),
                        .url = QStringLiteral("http://127.0.0.1:9/")}};
    const std::string file = boards + "/" + uuidText(board.id) + ".json";
    test::writeFile(file, *encodeBoard(board));
    const timespec old{::time(nullptr) - 7200, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto mtime = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
    };

    // As a user starts it: on a display, without the opt-out the test runner sets.
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), QString::fromStdString(home.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // In a sanitizer build the leak checker does not judge what the display's libraries keep at
    // the exit: the exit status is the application's own.
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    app.setProcessEnvironment(env);
    const std::string pidFile = home.file("pid");
    app.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                        QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("echo $$ > \"$0\"; exec \"$1\""), QString::fromStdString(pidFile),
                        test::binPath(QStringLiteral("vesk"))});
    ASSERT_TRUE(app.waitForStarted(10000));
    const std::shared_ptr<void> cleanUp(nullptr, [&](void*) {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    });

    // The board it opened is written once the window is up; meanwhile it must not have ended.
    QElapsedTimer t;
    t.start();
    while (mtime() == old.tv_sec && app.state() == QProcess::Running && t.elapsed() < 60000)
        app.waitForFinished(50);
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    ASSERT_NE(mtime(), old.tv_sec) << "the start-up board was never written";
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Vesk: Web views are off: Vesk runs as root"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Running as root without"))) << err.toStdString();

    const pid_t vesk = static_cast<pid_t>(std::stoi(test::readFile(pidFile)));
    ASSERT_GT(vesk, 0);
    ASSERT_EQ(::kill(vesk, SIGTERM), 0);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
}

} // namespace
} // namespace vesk
