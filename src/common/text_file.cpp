/*
 * Opens and reads files named by a path that may lead to anything, and reports why one was
 * refused. The readers are layered: opening checks type and size on the descriptor, reading whole
 * files applies the limit again to the bytes received, and the text reader adds decoding. Each
 * layer passes the same problem pointer down, so the innermost reason reaches the caller.
 */
#include "common/text_file.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

std::unique_ptr<QFile> openUserFile(const QString& path, qint64 limit, FileProblem* problem)
{
    auto fail = [&](FileProblem p) -> std::unique_ptr<QFile> {
        if (problem)
            *problem = p;
        return nullptr;
    };
    // Cleared first, so a caller may reuse one variable for several files.
    if (problem)
        *problem = FileProblem::none;
    if (path.isEmpty())
        return fail(FileProblem::missing);
    // O_NOCTTY keeps a terminal device at the path from becoming the process's controlling
    // terminal before the type check refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? FileProblem::missing : FileProblem::unreadable);
    // Asks the open descriptor, not the path, so the file checked is the one read even if the path
    // is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(FileProblem::notRegular);
    }
    if (st.st_size > limit) {
        ::close(fd);
        return fail(FileProblem::tooLarge);
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // From here the QFile owns the descriptor and closes it; the exits above must close it
    // themselves.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(FileProblem::unreadable);
    }
    return file;
}

std::optional<QByteArray> readUserFile(const QString& path, qint64 limit, FileProblem* problem)
{
    const std::unique_ptr<QFile> file = openUserFile(path, limit, problem);
    if (!file)
        return std::nullopt;
    // The file may have grown since it was measured: never more than the limit.
    QByteArray bytes = file->read(limit + 1);
    // With a limit of 10, up to 11 bytes are requested; receiving 11 proves the file too large,
    // while exactly 10 passes.
    if (bytes.size() > limit || file->error() != QFileDevice::NoError) {
        if (problem)
            *problem = bytes.size() > limit ? FileProblem::tooLarge : FileProblem::unreadable;
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> readUtf8File(const QString& path, qint64 limit, FileProblem* problem)
{
    const std::optional<QByteArray> bytes = readUserFile(path, limit, problem);
    if (!bytes)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(*bytes);
    if (utf8.hasError()) {
        if (problem)
            *problem = FileProblem::unreadable;
        return std::nullopt;
    }
    return text;
}

QString problemNote(FileProblem problem, const QString& path, qint64 limit)
{
    switch (problem) {
    case FileProblem::none:
        break;
    case FileProblem::missing:
        return QStringLiteral("File not found: ") + path;
    case FileProblem::notRegular:
        return QStringLiteral("Not shown: ") + path + QStringLiteral(" is not a regular file (a device, a pipe or a folder).");
    // The limit must be the one given to the reader, since the sentence quotes it.
    case FileProblem::tooLarge:
        return QStringLiteral("Not shown: ") + path + QStringLiteral(" is larger than ") + QLocale::c().formattedDataSize(limit)
               + QStringLiteral(".");
    case FileProblem::unreadable:
        return QStringLiteral("Not shown: ") + path + QStringLiteral(" cannot be read as text.");
    }
    return {};
}

} // namespace vesk
