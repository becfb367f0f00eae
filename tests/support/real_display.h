#pragma once
// Runs one test of the current executable again in a process of its own, on a private virtual X
// display (xvfb-run) with the windowing system's own platform plugin: what the offscreen
// platform cannot show (native windows made and made again, GPU composition) is seen there.
//
//   TEST_F(Suite, Name) {
//       if (!test::onRealDisplay())
//           return test::runOnRealDisplay("Suite.Name");
//       ... the test itself, under X ...
//   }
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vesk::test {

inline bool onRealDisplay() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Runs test `name` (Suite.Name) under xvfb-run and fails with its output when it fails. Skips
// when the machine has no xvfb-run. Called from the test itself: the caller returns after it.
// `countLeaks` false: a leak checker of a sanitizer build does not judge the child at its exit
// (for a test that loads and unloads the software GL driver, whose allocations it reports
// with the driver's frames already gone). `unset`: variables of this process the child does
// not get.
inline void runOnRealDisplay(const char* name, int timeoutMs = 240000, bool countLeaks = true,
                             const QStringList& unset = {})
{
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (runner.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString& variable : unset)
        env.remove(variable);
    if (!countLeaks && env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(runner, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                         QCoreApplication::applicationFilePath(),
                         QStringLiteral("--gtest_filter=") + QString::fromLatin1(name)});
    ASSERT_TRUE(child.waitForStarted()) << "xvfb-run did not start";
    const bool finished = child.waitForFinished(timeoutMs);
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(finished) << "the test on the virtual display did not end\n" << output.toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace vesk::test
