/*
 * Takes the stamp and the hash by which a note's file can be compared with an earlier state, and
 * replaces its contents through the shared atomic writer.
 */
#include "files/note_file.h"

#include "common/std/atomic_file.h"
#include "common/text_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace vesk::NoteFile {

Stamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    // A missing file gives the default stamp with size -1, which differs from an empty file's size
    // 0; two stamps of missing files compare equal.
    if (!info.exists())
        return {};
    return {true, info.lastModified(), info.size()};
}

QByteArray hash(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QByteArray hashOf(const QString& path)
{
    // Notes are regular files: anything else (a link to a device, a pipe) has no hash.
    const std::unique_ptr<QFile> f = openUserFile(path, std::numeric_limits<qint64>::max());
    if (!f)
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Reads from the open device, so a large file is hashed without being loaded whole.
    h.addData(f.get());
    return h.result();
}

std::optional<QString> write(const QString& path, const QByteArray& bytes)
{
    std::string error;
    if (writeFileAtomic(QFile::encodeName(path).toStdString(),
                        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &error,
                        usersOwnFile()))
        return std::nullopt;
    return QString::fromLocal8Bit(error.data(), static_cast<qsizetype>(error.size()));
}

} // namespace vesk::NoteFile
