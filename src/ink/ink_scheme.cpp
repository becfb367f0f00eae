/*
 * Maps a request URL to a file below the page folder and the MIME type to serve it with. The
 * decoded path is joined to the cleaned root and compared as text, and the disk is asked last. The
 * only state is a constant suffix table.
 */
#include "ink/ink_scheme.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace vesk::ink {

QByteArray schemeMimeType(const QString& path)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("html"), "text/html"},
        {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("mjs"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},
        {QStringLiteral("woff2"), "font/woff2"},
        {QStringLiteral("woff"), "font/woff"},
        {QStringLiteral("ttf"), "font/ttf"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("png"), "image/png"},
    };
    return types.value(QFileInfo(path).suffix().toLower(), QByteArrayLiteral("application/octet-stream"));
}

std::optional<SchemeFile> resolveSchemeFile(const QString& root, const QUrl& url)
{
    if (root.isEmpty() || !url.isValid())
        return std::nullopt;
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    // Fully decoded: "%2e%2e" is ".." here, and cleaning removes it below.
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.contains(QChar(0)))
        return std::nullopt;
    const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + path);
    // The trailing slash in the compare matters: with root "/app/web", the path "/../web2/a.js"
    // cleans to "/app/web2/a.js", which starts with "/app/web" but not with "/app/web/".
    if (!candidate.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo info(candidate);
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    return SchemeFile{candidate, schemeMimeType(candidate)};
}

} // namespace vesk::ink
