/*
 * Carries drawings and images between Qt's strings and byte arrays and the shared file functions.
 * Failures come back as an empty text, none or false, with no reason given, so a caller of
 * `readDrawing` cannot tell a missing file from an empty one.
 */
#include "ink/ink_files.h"

#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "ink/ink_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <string_view>

namespace vesk::InkFiles {

namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Borrows the bytes without copying. A temporary such as `text.toUtf8()` works as the argument
// because it lives until the whole write call has ended.
std::string_view view(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

} // namespace

QString readDrawing(const QString& path)
{
    const std::optional<std::string> bytes = readFile(local(path));
    if (!bytes)
        return {};
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder(QByteArrayView(bytes->data(), qsizetype(bytes->size())));
    // The decoder replaces bad bytes and carries on, so the error is asked for afterwards and one
    // bad sequence rejects the whole text.
    if (decoder.hasError())
        return {};
    return text;
}

bool writeDrawing(const QString& path, const QString& text)
{
    Paths::makeDataDir(QFileInfo(path).absolutePath());
    return writeFileAtomic(local(path), view(text.toUtf8()), nullptr, privateFile());
}

bool writeImage(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomic(local(path), view(bytes));
}

std::optional<QByteArray> readImage(const QString& path)
{
    const std::optional<std::string> bytes = readFile(local(path));
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

std::optional<QString> writeAttachment(const QString& folder, const QByteArray& bytes, const QDateTime& now)
{
    Paths::ensurePrivateDir(folder);
    AtomicWriteOptions options;
    options.mode = 0600;
    options.followSymlink = false;
    options.replace = false;
    // With `replace` off, a file that appears between choosing the name and writing makes the
    // write fail, and the next round picks another name. The link test catches a dangling symbolic
    // link, which `exists` reports as absent.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = ink::uniqueAttachmentPath(folder, now);
        if (writeFileAtomic(local(path), view(bytes), nullptr, options))
            return path;
        // Only a name taken meanwhile is worth another try.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vesk::InkFiles
