// The git badge's reading of a real repository: branch and change count, the short commit id
// on a detached head, nothing for a folder that is no repository or for no folder, a new
// folder read at once, and no reading while nothing happens.
#include "app/git_badge_model.h"
#include "app/home_fixture.h"

#include "support/qt_print.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QTest>

namespace vesk {
namespace {

using test::Folder;

void write(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x\n");
}

// Waits until the model has an answer and no read runs.
void settle(GitBadgeModel& model)
{
    ASSERT_TRUE(test::waitFor([&] { return !model.reading(); }, 20000)) << "the git read never ended";
    QCoreApplication::processEvents();
}

TEST(GitBadgeModelTest, ReadsBranchChangesAndDetachedHead)
{
    Folder repo(QStringLiteral("repo"));
    test::makeRepo(repo.path, QStringLiteral("main"));
    GitBadgeModel model;
    model.setRepo(repo.url);
    model.setActive(true);
    ASSERT_TRUE(test::waitFor([&] { return model.state().branch == std::optional<QString>(QStringLiteral("main")); }, 20000))
        << "the badge never showed branch main, last " << testing::PrintToString(model.state().branch);
    EXPECT_EQ(model.state().changes, 0);

    for (const char* name : {"a", "b", "c"})
        write(repo.path + QLatin1Char('/') + QLatin1String(name));
    model.refresh();
    ASSERT_TRUE(test::waitFor([&] { return model.state().changes == 3; }, 20000))
        << "the badge never counted the three new files, last " << testing::PrintToString(model.state().changes);

    ASSERT_TRUE(test::git(repo.path, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")}));
    model.refresh();
    ASSERT_TRUE(test::waitFor([&] { return model.state().branch && *model.state().branch != QStringLiteral("main"); }, 20000)) << "the badge never left branch main for the detached head";
    EXPECT_GE(model.state().branch->size(), 7) << "the short commit id";
}

TEST(GitBadgeModelTest, NoRepositoryOrNoFolderHidesAndAnotherFolderIsReadAtOnce)
{
    Folder plain(QStringLiteral("plain"));
    Folder other(QStringLiteral("other"));
    test::makeRepo(other.path, QStringLiteral("trunk"));

    GitBadgeModel model;
    model.setRepo(plain.url);
    model.setActive(true);
    ASSERT_NO_FATAL_FAILURE(settle(model));
    EXPECT_FALSE(model.state().branch) << "a folder that is no repository shows no badge";

    // Switching folders while a read may still run: the new folder's answer wins.
    model.setRepo(other.url);
    ASSERT_TRUE(test::waitFor([&] { return model.state().branch == std::optional<QString>(QStringLiteral("trunk")); }, 20000))
        << "the badge never showed the other folder's branch trunk, last " << testing::PrintToString(model.state().branch);

    model.setRepo(std::nullopt);
    EXPECT_FALSE(model.state().branch);

    // Off screen the state starts afresh.
    model.setRepo(other.url);
    ASSERT_NO_FATAL_FAILURE(settle(model));
    ASSERT_TRUE(model.state().branch);
    model.setActive(false);
    EXPECT_FALSE(model.state().branch);
    EXPECT_FALSE(model.active());
}

TEST(GitBadgeModelTest, AnIdleApplicationRunsNoGitUntilSomethingHappens)
{
    Folder repo(QStringLiteral("repo"));
    test::makeRepo(repo.path, QStringLiteral("main"));
    GitBadgeModel model(nullptr, 50);
    model.setRepo(repo.url);
    model.setActive(true);
    ASSERT_TRUE(test::waitFor([&] { return model.state().branch == std::optional<QString>(QStringLiteral("main")); }, 20000))
        << "the badge never showed branch main, last " << testing::PrintToString(model.state().branch);
    // Passes that find nothing new pause the reading.
    ASSERT_TRUE(test::waitFor([&] { return !model.polling(); }, 20000)) << "the reading never paused after passes that found nothing";
    EXPECT_TRUE(model.active());

    // A key reaching the application reads again, and finds what changed meanwhile.
    write(repo.path + QStringLiteral("/a"));
    QObject receiver;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&receiver, &key);
    EXPECT_TRUE(model.polling());
    ASSERT_TRUE(test::waitFor([&] { return model.state().changes == 1; }, 20000))
        << "the badge never counted the written file, last " << testing::PrintToString(model.state().changes);
    ASSERT_TRUE(test::waitFor([&] { return !model.polling(); }, 20000)) << "the reading never paused again";

    // So does a change of the repository's git folder: staging, a commit, a checkout.
    ASSERT_TRUE(test::git(repo.path, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("topic")}));
    ASSERT_TRUE(test::waitFor([&] { return model.state().branch == std::optional<QString>(QStringLiteral("topic")); }, 20000))
        << "the badge never followed the checkout to topic, last " << testing::PrintToString(model.state().branch);
}

} // namespace
} // namespace vesk
