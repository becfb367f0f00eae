/*
 * Covers how the folder of shipped files is chosen and how names in it become local file URLs. The
 * locator tests build candidate folders in a temporary directory, while the last test asks the
 * application's own lookup for real files.
 */
#include "ui_kit/vesk_resources.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace vesk {
namespace {

TEST(ResourceLocator, TakesTheFirstCandidateThatExists)
{
    test::TempDir tmp;
    const QString base = QString::fromStdString(tmp.path());
    QDir().mkpath(base + "/beside/notes");
    QDir().mkpath(base + "/beside/excalidraw");
    test::writeFile(tmp.file("beside/AppIcon.png"), "png");
    test::writeFile(tmp.file("beside/notes/marked.js"), "js");
    QDir().mkpath(base + "/later");

    // The first candidate does not exist and the last one does, so picking the middle one shows
    // that the search goes in order and stops at the first hit.
    ResourceLocator locator({base + "/missing", base + "/beside", base + "/later"});
    ASSERT_TRUE(locator.root());
    EXPECT_EQ(*locator.root(), base + "/beside");

    const struct {
        QString name;
        bool found;
    } cases[] = {
        {"AppIcon.png", true}, {"excalidraw", true}, {"notes/marked.js", true},
        {"missing.png", false}, {"notes/missing.js", false}, {"", false},
    };
    // Folders and nested paths resolve like plain files, while an empty name gives no URL instead
    // of the root folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto url = locator.url(c.name);
        ASSERT_EQ(url.has_value(), c.found);
        if (url) {
            EXPECT_TRUE(url->isLocalFile());
            EXPECT_EQ(url->toLocalFile(), base + "/beside/" + c.name);
        }
    }
}

TEST(ResourceLocator, DecidesOnceAndNeverLooksAgain)
{
    test::TempDir tmp;
    const QString folder = QString::fromStdString(tmp.path()) + "/resources";
    ResourceLocator locator({folder});
    // This first call settles the answer, so it must come before the folder is created; otherwise
    // the folder would be found.
    EXPECT_FALSE(locator.root());
    EXPECT_FALSE(locator.url("AppIcon.png"));

    QDir().mkpath(folder);
    test::writeFile(tmp.file("resources/AppIcon.png"), "png");
    EXPECT_FALSE(locator.root()) << "a folder created after first use is not seen";
    EXPECT_FALSE(locator.url("AppIcon.png"));
}

TEST(VeskResources, FindsTheShippedFilesOfADevelopmentBuild)
{
    ASSERT_TRUE(VeskResources::root());
    for (const char* name : {"AppIcon.png", "icons", "icons/LICENSE"}) {
        SCOPED_TRACE(name);
        const auto url = VeskResources::url(QString::fromLatin1(name));
        ASSERT_TRUE(url);
        EXPECT_TRUE(QFileInfo::exists(url->toLocalFile()));
    }
    EXPECT_FALSE(VeskResources::url("missing.png"));
}

} // namespace
} // namespace vesk
