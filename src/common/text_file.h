#pragma once
// Reading the user's files: those of repositories, notes and cards. Such a path may name
// anything a repository can carry or a user can make, a link to a device or a named pipe
// among them, so only regular files are read: the open cannot block (O_NONBLOCK), what was
// opened is checked (fstat) before a byte is read, and every reader states how much it
// takes. When a file is not read, problemNote() says why, for the place where it would show.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace vesk {

enum class FileProblem { none, missing, notRegular, tooLarge, unreadable };

// The regular file at `path` (a link to one is followed), opened for reading, when it holds
// at most `limit` bytes; null otherwise, with `problem` (when given) set.
std::unique_ptr<QFile> openUserFile(const QString& path, qint64 limit, FileProblem* problem = nullptr);

// The whole regular file at `path` when it holds at most `limit` bytes.
std::optional<QByteArray> readUserFile(const QString& path, qint64 limit, FileProblem* problem = nullptr);

// The file's text, or nothing when readUserFile() gives nothing or it is not valid UTF-8
// (then `problem` is `unreadable`).
std::optional<QString> readUtf8File(const QString& path, qint64 limit, FileProblem* problem = nullptr);

// One sentence for where the file would show: "This is not a regular file …".
QString problemNote(FileProblem problem, const QString& path, qint64 limit);

} // namespace vesk
