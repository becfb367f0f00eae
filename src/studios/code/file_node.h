#pragma once
// One entry of the code studio's file tree, the names the studio never shows, how a folder's
// entries are listed and ordered, and the bounded walk the search uses. Nothing is cached:
// every call reads the file system again. Paths are local file-system paths.
#include "files/board_files.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesk {

struct FileNode {
    QString path;
    bool isFolder = false;  // a directory itself, not a link to one
    bool isLink = false;    // a symbolic link (shown as a link, never entered)

    QString name() const;
    // The shown entries of a folder: folders first, then files, each by lower-cased name;
    // none for a node that is not a folder, an empty list for one that cannot be listed.
    std::optional<std::vector<FileNode>> children() const;

    // Up to `limit` files below `folder` in walk order (each folder's contents right after
    // it), never entering a skipped folder or a link; unsorted.
    static QStringList allFiles(const QString& folder, int limit);

    // Names never shown nor searched, file or folder, matched exactly (letter case counts).
    // Neither is a folder "worktrees" inside a folder ".vesk": the agents' checkouts.
    static const QSet<QString>& skipped();

    friend bool operator==(const FileNode&, const FileNode&) = default;
};

// The path of `file` relative to `repo` (both made absolute and clean first); the full path
// when `repo` is empty.
QString relativePath(const QString& repo, const QString& file);

// Whether `file`, with every link resolved, lies inside `repo` (links resolved too). A file
// that cannot be resolved is not inside.
bool resolvesInside(const QString& repo, const QString& file);

// How the studio treats a file: the board's own classification.
using FileKind = BoardFiles::Kind;

// Text files above this size go to the system; Markdown files above it open read-only.
inline constexpr qint64 kEditorLimit = BoardFiles::kReadLimit;

// BoardFiles::kind: folder, image, markdown ("md" in any letter case, at any size), text (at
// most kEditorLimit bytes of a text type or of UTF-8), other.
inline FileKind fileKind(const QString& path) { return BoardFiles::kind(path); }

} // namespace vesk
