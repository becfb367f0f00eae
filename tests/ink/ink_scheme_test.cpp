// Which file of the page folder a "vesk-ink" request reaches, and with which type.
#include "ink/ink_scheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The assertion returns from this helper only; the calling test is marked as failed but goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(InkScheme, ResolvesOnlyFilesStrictlyInsideThePageFolder)
{
    // The page folder sits one level below the temporary folder, so secret.txt and
    // excalidraw-other are real files outside it. Their refusal then comes from where they lie,
    // not from their being absent.
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("excalidraw"));
    write(root + QStringLiteral("/index.html"), "<html>");
    write(root + QStringLiteral("/fonts/Virgil/Virgil.WOFF2"), "font");
    write(root + QStringLiteral("/index.js.map"), "{}");
    write(root + QStringLiteral("/a b/c.css"), "p{}");
    write(tmp.filePath(QStringLiteral("secret.txt")), "no");
    write(tmp.filePath(QStringLiteral("excalidraw-other/x.js")), "no");

    struct Case {
        const char* url;
        const char* file;  // relative to the page folder; nullptr: refused
        const char* mime;
    };
    // Dots are resolved before the check: fonts/../index.html stays inside and is served, while
    // fonts/%2e%2e/%2e%2e/secret.txt climbs from fonts to the page folder and then out of it. The
    // path of excalidraw-other begins with the same characters as the page folder's, so comparing
    // prefixes without the separating slash would let it through.
    const Case cases[] = {
        {"vesk-ink://app/index.html", "index.html", "text/html"},
        {"vesk-ink://other-host/index.html?x=1#y", "index.html", "text/html"},  // only the path counts
        {"vesk-ink://app/fonts/Virgil/Virgil.WOFF2", "fonts/Virgil/Virgil.WOFF2", "font/woff2"},
        {"vesk-ink://app/index.js.map", "index.js.map", "application/octet-stream"},
        {"vesk-ink://app/a%20b/c.css", "a b/c.css", "text/css"},
        {"vesk-ink://app/fonts/../index.html", "index.html", "text/html"},
        {"vesk-ink://app/", nullptr, nullptr},                      // the folder itself
        {"vesk-ink://app", nullptr, nullptr},
        {"vesk-ink://app/fonts", nullptr, nullptr},                 // a folder
        {"vesk-ink://app/missing.js", nullptr, nullptr},
        {"vesk-ink://app/../secret.txt", nullptr, nullptr},
        {"vesk-ink://app/%2e%2e/secret.txt", nullptr, nullptr},     // encoded dots
        {"vesk-ink://app/%2E%2E%2Fsecret.txt", nullptr, nullptr},   // encoded slash too
        {"vesk-ink://app/fonts/%2e%2e/%2e%2e/secret.txt", nullptr, nullptr},
        {"vesk-ink://app/../excalidraw-other/x.js", nullptr, nullptr},  // a sibling sharing the prefix
        {"vesk-ink://app/%00index.html", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto got = ink::resolveSchemeFile(root, QUrl(QString::fromLatin1(c.url)));
        if (!c.file) {
            // The message is evaluated only when the check fails, which is when `got` holds a
            // value, so the dereference is valid.
            EXPECT_FALSE(got.has_value()) << got->path.toStdString();
            continue;
        }
        ASSERT_TRUE(got.has_value());
        // The expected path is cleaned but symbolic links in it are not followed, so the resolver
        // has to return the path in terms of the root it was given.
        EXPECT_EQ(got->path, QDir::cleanPath(root + QLatin1Char('/') + QString::fromLatin1(c.file)));
        EXPECT_EQ(got->mime, QByteArray(c.mime));
    }
    EXPECT_FALSE(ink::resolveSchemeFile(QString(), QUrl(QStringLiteral("vesk-ink://app/index.html"))));
}

TEST(InkScheme, MimeTypesByLowerCaseExtension)
{
    // The type comes from the name alone; none of these files exist. The extension is compared
    // without regard to case, and an unlisted or absent one falls back to
    // application/octet-stream.
    const std::pair<const char*, const char*> cases[] = {
        {"a.html", "text/html"},   {"a.JS", "text/javascript"},  {"a.css", "text/css"},
        {"a.woff2", "font/woff2"}, {"a.json", "application/json"}, {"a.svg", "image/svg+xml"},
        {"a.PNG", "image/png"},    {"a.map", "application/octet-stream"},
        {"README", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(ink::schemeMimeType(QString::fromLatin1(name)), QByteArray(mime)) << name;
}

} // namespace
