#pragma once
// The "vesk-ink" scheme's resolution: which file of the page folder a request names, and its
// MIME type. Only the URL's path counts (host, query and fragment are ignored); the path is
// fully percent-decoded, cleaned, and must lie strictly below the folder, so no request reaches
// a file outside it, nor the folder itself.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::ink {

struct SchemeFile {
    QString path;     // the absolute, clean file path
    QByteArray mime;  // its MIME type
    friend bool operator==(const SchemeFile&, const SchemeFile&) = default;
};

// The MIME type of a file by its extension, looked up in lower case: html, js, css, woff2,
// json, svg, png (and the page's other fonts and images); "application/octet-stream" else.
QByteArray schemeMimeType(const QString& path);

// The file below `root` that `url` names, when it lies strictly inside `root` and is a
// readable regular file; none otherwise.
std::optional<SchemeFile> resolveSchemeFile(const QString& root, const QUrl& url);

} // namespace vesk::ink
