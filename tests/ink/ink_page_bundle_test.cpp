// Bundling the drawing editor page again into a folder pages read from: whatever moment a page
// reads, it finds a whole file, the old one or the new one.
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace vesk::test;

namespace {

const QString kInk = sourcePath(QStringLiteral("web/ink"));

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the page's build into `out` and reads its page over and over while it runs; returns what
// the reads found that was neither `before` nor `after` ("missing" when the file was not there).
QStringList bundleWhileReading(const QString& out, const QByteArray& before, const QByteArray& after)
{
    QProcess node;
    node.setWorkingDirectory(kInk);
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral("node"), {QStringLiteral("build.mjs"), out});
    EXPECT_TRUE(node.waitForStarted(30000));
    QStringList odd;
    const QDateTime limit = QDateTime::currentDateTime().addSecs(240);
    const QString page = out + QStringLiteral("/index.html");
    // Polled until the build ends (each wait returns as soon as it does).
    while (!node.waitForFinished(5) && QDateTime::currentDateTime() < limit) {
        QFile f(page);
        if (!f.open(QIODevice::ReadOnly)) {
            if (!odd.contains(QStringLiteral("missing")))
                odd << QStringLiteral("missing");
            continue;
        }
        const QByteArray read = f.readAll();
        if (read != before && read != after && !odd.contains(QString::fromUtf8(read)))
            odd << QString::fromUtf8(read);
    }
    EXPECT_EQ(node.state(), QProcess::NotRunning) << "the build took more than 4 minutes";
    node.kill();
    node.waitForFinished(30000);
    EXPECT_EQ(node.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(node.exitCode(), 0);
    return odd;
}

} // namespace

// The folder's files are replaced one by one, each whole; a chunk of the bundle before stays for
// one more build (a page loaded from it still finds it), and unchanged files are not rewritten.
TEST(InkPageBundle, ARebuildReplacesEachFileWholeAndKeepsThePreviousChunksOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()
        || !QFileInfo::exists(kInk + QStringLiteral("/node_modules/esbuild")))
        GTEST_SKIP() << "node or the page's packages (web/ink/bundle.sh installs them) are missing";

    TempDir dir;
    const QString out = QString::fromStdString(dir.path()) + QStringLiteral("/excalidraw");
    QDir().mkpath(out);
    const QByteArray oldPage = "<html>the page before</html>\n";
    writeFile(out.toStdString() + "/index.html", oldPage.toStdString());
    writeFile(out.toStdString() + "/chunk-BEFORE.js", "export const before = 1;\n");
    const QByteArray newPage = readAll(kInk + QStringLiteral("/src/index.html"));
    ASSERT_FALSE(newPage.isEmpty());

    EXPECT_EQ(bundleWhileReading(out, oldPage, newPage), QStringList());
    EXPECT_EQ(readAll(out + QStringLiteral("/index.html")), newPage);
    ASSERT_TRUE(QFileInfo::exists(out + QStringLiteral("/index.js")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/chunk-BEFORE.js"))) << "the bundle before went at once";
    const QDateTime written = QFileInfo(out + QStringLiteral("/index.js")).lastModified();

    EXPECT_EQ(bundleWhileReading(out, newPage, newPage), QStringList());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/chunk-BEFORE.js"))) << "two bundles back is kept";
    EXPECT_EQ(QFileInfo(out + QStringLiteral("/index.js")).lastModified(), written) << "an unchanged file was rewritten";
    EXPECT_TRUE(QDir(out).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}
