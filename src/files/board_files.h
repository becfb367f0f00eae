#pragma once
// How files and folders from the disk become tiles on a board: what kind of file a path is,
// whether it may be handed to its default application, which dropped files lie outside the
// repository, copying one into the repository under a free name, and the tile a file makes.
//
// Content types come from shared-mime-info (QMimeDatabase). Main thread; everything is
// synchronous and reads the file system. The dialogs and the hand-over to the desktop live in
// the views (files/ui).
#include "board/board_fwd.h"
#include "board/placement.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::BoardFiles {

enum class Kind { folder, image, markdown, text, other };

// Files above this size are never read whole (and are never "text").
inline constexpr qint64 kReadLimit = 800'000;
// A code snapshot keeps this many lines.
inline constexpr int kSnapshotLines = 5000;

// folder for a directory; image for an image type (by content, else by extension);
// markdown for the extension "md" in any letter case; other for a missing file, an
// unreadable one or one above kReadLimit bytes; text for a text or source type, or for bytes
// that decode as UTF-8 and hold no NUL; other for the rest.
Kind kind(const QString& path);

// Whether the file (links resolved) may be opened with its default application: a regular,
// non-executable file of an allowed type (images, PDF, audio, video, plain text, RTF, JSON,
// CSV) that is none of the refused types (scripts, programs, launchers, HTML, SVG, link
// files), also when the refused type counts as text.
bool isSafeToOpen(const QString& path);

// A file whose contents are likely a secret: ".env" files, key and certificate stores, and
// small files that hold a private-key header. Such a file is linked, never snapshotted into
// the board file nor copied around.
bool looksSecret(const QString& path);

// Whether `path` lies inside the repository folder `repo`, is that folder, or contains it
// (both compared as clean absolute paths).
bool inside(const QString& path, const QString& repo);

// The dropped files that lie outside `repo`, in the given order.
QList<QUrl> outside(const QList<QUrl>& urls, const QString& repo);

// Copies the file or folder into the top folder of `repo` under a free name (name, then
// base-2.ext, base-3.ext, ...), never overwriting anything. The new path, or nothing when the
// copy failed (`error` says why).
std::optional<QString> copyIntoRepo(const QString& path, const QString& repo, QString* error = nullptr);

// The `file` a tile stores: the path relative to the repository when the clean path lies
// below it, else the path as given (absolute).
QString storedPath(const QString& path, const QString& repo);

// The absolute path a card reads from a tile's `file`: absolute when it begins with "/",
// else relative to the tile's `cwd`. Empty when the tile has no file.
QString tilePath(const Tile& tile);

// The text a "code" tile keeps of the file: the UTF-8 text, cut after kSnapshotLines lines
// with a note; empty when the file cannot be read.
QString snapshot(const QString& path);

// The tile `addFile` appends for `path` dropped at `at` (its top-left corner): folder, note,
// code or file by kind, placed at `at` unless that comes within 20 of a tile or a group's area,
// then at a free place. A secret-looking text file becomes a "file" tile (no snapshot).
// Nothing without a repository folder.
std::optional<Tile> fileTile(const Board& board, const BoardOps::Placement& placement, const QString& path, QPointF at);

// The file browser's order of names: letter case ignored, runs of digits compared by value
// (note2 before note10). Negative, zero or positive.
int compareNames(const QString& a, const QString& b);

// Appends fileTile(...) to the board; nothing without a repository folder.
void addFile(Board& board, const BoardOps::Placement& placement, const QString& path, QPointF at);

} // namespace vesk::BoardFiles
