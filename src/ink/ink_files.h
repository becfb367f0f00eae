#pragma once
// The files the drawing layer reads and writes: the board's drawing file, images it exports
// and the images it sends to agents. Every write goes through the one atomic file write, so
// a failed write leaves the previous file as it was. Any thread.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vesk::InkFiles {

// The drawing file's text for the editor page: empty when the file is missing, unreadable, not
// a regular file or not UTF-8.
QString readDrawing(const QString& path);
// Writes the drawing's text, making its folder first. True when written.
bool writeDrawing(const QString& path, const QString& text);

// Writes an exported image where the user chose. True when written.
bool writeImage(const QString& path, const QByteArray& bytes);

// The bytes of an image file to put into the drawing; nothing when it cannot be read or is
// not a regular file.
std::optional<QByteArray> readImage(const QString& path);

// Writes an image sent to an agent into `folder` (made private first) under a fresh name
// (ink::uniqueAttachmentPath at `now`), readable by its owner only. An existing file is never
// replaced: a name taken meanwhile is given up for the next free one. The path written, or
// nothing.
std::optional<QString> writeAttachment(const QString& folder, const QByteArray& bytes, const QDateTime& now);

} // namespace vesk::InkFiles
