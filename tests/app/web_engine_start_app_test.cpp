// The application started on a display: a board of cards that draw themselves comes up without
// the GL driver loaded; a board with a web page makes the engine's shared GL context as the page
// comes, and the engine draws with GL.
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

// The GL driver's libraries mapped into process `pid` (the vendor library and the renderer, not
// the dispatch library every GL program links).
QStringList glLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
        if ((path.contains(QLatin1String("libGLX_")) || path.contains(QLatin1String("_dri.so")) || path.contains(QLatin1String("libEGL_")))
            && !found.contains(path))
            found << path;
    }
    return found;
}

TEST(WebEngineStartApplication, GlComesWithTheFirstWebPage)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";

    for (const bool withPage : {false, true}) {
        SCOPED_TRACE(withPage ? "a board with a web page" : "a board of cards");
        test::TempDir home, repo;
        const std::string boards = home.path() + "/boards";
        fs::create_directories(boards);
        test::writeFile(repo.file("PLAN.md"), "# Plan\n\nShip it.\n");
        Board board = Board::make();
        board.name = QStringLiteral("Start");
        board.repo = folderUrl(QString::fromStdString(repo.path()));
        board.tiles = {Tile{.kind = QStringLiteral("note"), .title = QStringLiteral("Plan"), .cwd = QString::fromStdString(repo.path()),
                            .frame = QRectF(12100, 12100, 420, 320), .file = QStringLiteral("PLAN.md")},
                       Tile{.kind = QStringLiteral("document"), .title = QStringLiteral("Doc"), .cwd = QString::fromStdString(repo.path()),
                            .frame = QRectF(12600, 12100, 420, 320), .text = QStringLiteral("# Doc\n\nText.")}};
        if (withPage)
            board.tiles.push_back(Tile{.kind = QStringLiteral("web"), .title = QStringLiteral("Web"), .frame = QRectF(12100, 12500, 620, 420),
                                       .url = QStringLiteral("http://127.0.0.1:9/")});
        const std::string file = boards + "/" + uuidText(board.id) + ".json";
        test::writeFile(file, *encodeBoard(board));
        const timespec old{::time(nullptr) - 7200, 0};
        const timespec times[2] = {old, old};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        const auto mtime = [&] {
            struct stat st {};
            return ::stat(file.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
        };

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_HOME"), QString::fromStdString(home.path()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // In a sanitizer build the leak checker does not judge what the display's libraries keep at
        // the exit: the exit status is the application's own.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        if (::getuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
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

        // The board it opened is written once the window is up.
        QElapsedTimer t;
        t.start();
        while (mtime() == old.tv_sec && app.state() == QProcess::Running && t.elapsed() < 60000)
            app.waitForFinished(50);
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
        ASSERT_NE(mtime(), old.tv_sec) << "the start-up board was never written";
        const pid_t vesk = static_cast<pid_t>(std::stoi(test::readFile(pidFile)));
        ASSERT_GT(vesk, 0);

        QString err;
        if (withPage) {
            // The engine says how it draws once its first page starts.
            while (!err.contains(QLatin1String("GL Type:")) && app.state() == QProcess::Running && t.elapsed() < 120000) {
                app.waitForReadyRead(100);
                err += QString::fromUtf8(app.readAllStandardError());
            }
            ASSERT_TRUE(err.contains(QLatin1String("GL Type:"))) << err.toStdString();
            const QString type = err.section(QLatin1String("GL Type:"), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
            EXPECT_NE(type, QLatin1String("none")) << err.toStdString();
            EXPECT_NE(type, QLatin1String("disabled")) << err.toStdString();
            EXPECT_FALSE(err.contains(QLatin1String("used before"))) << err.toStdString();
            EXPECT_FALSE(glLibraries(vesk).isEmpty());
        } else {
            EXPECT_EQ(glLibraries(vesk), QStringList()) << "the GL driver was loaded for a board without web pages";
        }

        ASSERT_EQ(::kill(vesk, SIGTERM), 0);
        ASSERT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitCode(), 0) << QString(err + QString::fromUtf8(app.readAllStandardError())).toStdString();
    }
}

} // namespace
} // namespace vesk
