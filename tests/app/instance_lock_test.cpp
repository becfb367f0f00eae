/*
 * Checks that a data root has one InstanceLock holder at a time, that the lock ends with its
 * holder, and that a second program on the same root gives up with a message. A lock is taken by
 * constructing the object and released by destroying it, so scopes and temporaries set the order
 * of events.
 */
#include "app/instance_lock.h"
#include "support/test_paths.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

namespace vesk {
namespace {

// The folder isn't created here: a test that plants files in it must make it first, while the
// others leave that to the lock.
QString rootOf(const test::TempDir& dir) { return QString::fromStdString(dir.path()) + QStringLiteral("/data"); }

TEST(InstanceLock, OneHolderPerDataRootUntilItLetsGo)
{
    test::TempDir dir;
    const QString root = rootOf(dir);
    // A child started while the lock is held (an agent, a shell) must not keep it after us.
    QProcess child;
    {
        InstanceLock first(root);
        ASSERT_TRUE(first.held()) << first.problem().toStdString();
        EXPECT_TRUE(first.problem().isEmpty());
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(child.waitForStarted(10000));

        // Both objects live in one process, so holder() is our own pid. A lock owned per process,
        // such as a POSIX record lock, would not refuse the second.
        InstanceLock second(root);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.heldElsewhere());
        EXPECT_EQ(second.holder(), ::getpid());
        EXPECT_TRUE(second.problem().contains(QStringLiteral("already uses"))) << second.problem().toStdString();

        test::TempDir other;
        EXPECT_TRUE(InstanceLock(rootOf(other)).held()) << "another data root has its own lock";
    }
    // The sleep child is still running here, so a lock descriptor it had inherited would make this
    // fail.
    EXPECT_TRUE(InstanceLock(root).held()) << "free again once the holder is gone, children or not";
    child.kill();
    child.waitForFinished();
}

TEST(InstanceLock, LeftoverFilesAndPlantedLinks)
{
    // A lock file left by a process that ended holds no lock: the next start takes it.
    test::TempDir leftover;
    ASSERT_TRUE(QDir().mkpath(rootOf(leftover)));
    // The number in the file doesn't count; what matters is whether a lock is held on it.
    test::writeFile(QString(rootOf(leftover) + QStringLiteral("/vesk.lock")).toStdString(), "999999\n");
    EXPECT_TRUE(InstanceLock(rootOf(leftover)).held());

    // A link in place of the lock file is never followed.
    test::TempDir planted;
    ASSERT_TRUE(QDir().mkpath(rootOf(planted)));
    const QString target = QString::fromStdString(planted.file("elsewhere"));
    test::writeFile(target.toStdString(), "keep");
    ASSERT_TRUE(QFile::link(target, rootOf(planted) + QStringLiteral("/vesk.lock")));
    const InstanceLock lock(rootOf(planted));
    EXPECT_FALSE(lock.held());
    // The root is unusable, but not because of another holder, and callers can tell the two apart.
    EXPECT_FALSE(lock.heldElsewhere());
    EXPECT_FALSE(lock.problem().isEmpty());
    // Writing through the link would have changed this text.
    EXPECT_EQ(test::readFile(target.toStdString()), "keep");
}

TEST(InstanceLock, ASecondVeskOnTheSameDataRootSaysSoAndExits)
{
    test::TempDir dir;
    const QString root = rootOf(dir);
    InstanceLock running(root);
    ASSERT_TRUE(running.held());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_HOME"), root);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(test::binPath(QStringLiteral("vesk")), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // A hung process is killed and reaped before FAIL leaves the test.
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        FAIL() << "the second instance kept running";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Vesk: Vesk is already running"))) << err.toStdString();
    EXPECT_TRUE(err.contains(root)) << err.toStdString();
}

} // namespace
} // namespace vesk
