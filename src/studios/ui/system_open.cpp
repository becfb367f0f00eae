#include "studios/ui/system_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace vesk::SystemOpen {

bool judgedSafe(const QString& path)
{
    const QFileInfo info(QFileInfo(path).canonicalFilePath());
    if (!info.exists() || !info.isFile() || info.isExecutable())
        return false;
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(info);
    for (const char* unsafe : {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
                               "text/html", "image/svg+xml", "application/x-desktop", "application/javascript",
                               "application/x-msdownload", "application/vnd.microsoft.portable-executable"})
        if (type.inherits(QString::fromLatin1(unsafe)))
            return false;
    const QString name = type.name();
    if (name.contains(QLatin1String("script")) || name.startsWith(QLatin1String("application/x-")))
        return false;
    return name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("audio/"))
           || name.startsWith(QLatin1String("video/")) || name == QLatin1String("application/pdf")
           || name.startsWith(QLatin1String("application/vnd.")) || name == QLatin1String("application/zip")
           || name.startsWith(QLatin1String("font/"));
}

void open(const QString& path)
{
    if (judgedSafe(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
    else
        reveal(path);
}

void reveal(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace vesk::SystemOpen
