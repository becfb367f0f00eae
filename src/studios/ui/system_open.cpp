/*
 * Opens a file with its default application if it passes the board's check, and otherwise shows it
 * in the file manager.
 */
#include "studios/ui/system_open.h"

#include "files/board_files.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vesk::SystemOpen {

bool judgedSafe(const QString& path)
{
    return BoardFiles::isSafeToOpen(path);
}

void open(const QString& path)
{
    // The application gets the canonical path, so it is handed the link's target and not the link.
    if (judgedSafe(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
    else
        reveal(path);
}

void reveal(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // Only made absolute, so a link is shown itself; the empty string is the call's startup id.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // Blocks the caller for up to 2000 ms; a timeout or an error reply leads to the folder being
    // opened instead.
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (answer.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace vesk::SystemOpen
