#include "files/note_file.h"

#include "common/std/atomic_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <string_view>

namespace vesk::NoteFile {

Stamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.lastModified(), info.size()};
}

QByteArray hash(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

std::optional<QString> write(const QString& path, const QByteArray& bytes)
{
    std::string error;
    if (writeFileAtomic(QFile::encodeName(path).toStdString(),
                        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &error))
        return std::nullopt;
    return QString::fromLocal8Bit(error.data(), static_cast<qsizetype>(error.size()));
}

} // namespace vesk::NoteFile
