#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>

#include <set>
#include "support/test_paths.h"

namespace vesk {
namespace {

// Every symbol name the sources hand to an icon: the literal given to a function whose name
// says icon or symbol (Icons::icon, a view's symbol(...) helper), or as a menu item's symbol.
std::set<QString> symbolNamesInSources()
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"re(\b\w*(?:[Ii]con|[Ss]ymbol)\w*\s*\(\s*(?:QStringLiteral\(|QString::fromLatin1\(|u)?"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(ClosureMenuItem\s*[({][^,;]*,\s*(?:QStringLiteral\(|QString::fromLatin1\(|u)?"([^"]+)")re")),
    };
    std::set<QString> names;
    QDirIterator it(test::sourcePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpression& pattern : patterns)
            for (const QRegularExpressionMatch& m : pattern.globalMatch(text))
                names.insert(m.captured(1));
    }
    return names;
}

TEST(Icons, EveryNameTheSourcesUseHasAnIcon)
{
    const std::set<QString> used = symbolNamesInSources();
    ASSERT_FALSE(used.empty()) << "no symbol names found under " << test::sourcePath(QStringLiteral("src")).toStdString();
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(Icons::icon(name).isNull());
    }
    // Every entry of the table loads, not only the names in use.
    for (const QString& name : Icons::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(Icons::icon(name).pixmap(16, 16).isNull());
    }
}

TEST(Icons, UnknownNamesGiveNoIcon)
{
    for (const char* name : {"", "no.such.symbol", "Folder", "xmark "}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Icons::icon(QString::fromLatin1(name)).isNull());
        EXPECT_TRUE(Icons::icon(QString::fromLatin1(name), Theme::accent()).isNull());
        EXPECT_TRUE(Icons::file(QString::fromLatin1(name)).isEmpty());
    }
}

// The artwork strokes in "currentColor"; drawn as given, it would be black on the dark surfaces.
TEST(Icons, DrawsInTheAskedColour)
{
    const QColor colours[] = {Theme::accent(), Theme::textSecondary()};
    for (const QColor& colour : colours) {
        SCOPED_TRACE(colour.name().toStdString());
        const QImage img = Icons::icon(QStringLiteral("plus"), colour).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
        int inColour = 0;
        int other = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                if (px.alpha() < 250)
                    continue;
                if (px.rgb() == colour.rgb())
                    ++inColour;
                else
                    ++other;
            }
        }
        EXPECT_GT(inColour, 20);
        EXPECT_EQ(other, 0);
    }
}

} // namespace
} // namespace vesk
