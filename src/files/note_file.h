#pragma once
// A note's file as the notes studio keeps it: what it looked like when last read or written
// (its date, size and content hash, to tell a change made under the studio), and the write
// of the user's text, replacing the whole file atomically. Any thread.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vesk::NoteFile {

struct Stamp {
    bool exists = false;
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const Stamp&) const = default;
};

// The file's date and size; `exists` false (and nothing else) when there is no file.
Stamp stampOf(const QString& path);

// SHA-256 of the bytes.
QByteArray hash(const QByteArray& bytes);
// SHA-256 of the file's bytes; empty when it cannot be read.
QByteArray hashOf(const QString& path);

// Replaces the file with `bytes` through the one atomic write: the old file stays whole on
// any failure. Nothing on success, else what failed.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

} // namespace vesk::NoteFile
