#pragma once
// The operations that edit a board: placing new tiles at a free spot, adding consoles and
// notes, giving consoles their own git worktree, arranging, grouping, renaming and removing
// tiles, and dropping links to things that are gone.
//
// The board records stay plain values (board.h); every operation here takes the board it
// reads or edits as its first argument, so `board.freeOrigin(size, avoiding)` is written
// `BoardOps::freeOrigin(board, size, avoiding)`, `board.add(agent, ...)` is
// `BoardOps::add(board, placement, agent, ...)`, and so on. The placement inputs that are
// not part of the board (the visible view size and the drawings' rectangles) are passed in;
// the open board's document keeps them for its board.
//
// Everything here runs on the main thread. `isolate` runs git and blocks until the
// worktrees are made.
#include "board/board_fwd.h"
#include "board/placement.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUrl>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::BoardOps {

// What new tiles keep clear of: every tile's frame (in tile order), then one halo per group
// with members on the board (the members' union grown by 14 left, right and below and by 34
// above).
std::vector<QRectF> occupied(const Board& board);

// The path of the repository folder, without the trailing "/" of a folder URL.
QString repoPath(const QUrl& repo);

// `base`, else the first of "base 2", "base 3", ... whose name key is not in `taken`.
QString unique(const QString& base, const QSet<QString>& taken);

// The top-left corner for a new tile of `size`: inside the visible part of the board (a view
// of `view` points at the board's viewport), at least 20 clear of every occupied rectangle and of `avoiding`, packed in reading order.
// Always returns a point (centred in the view when nothing is free). Changes nothing.
QPointF freeOrigin(const Board& board, const QSizeF& view, const QSizeF& size,
                   const std::vector<QRectF>& avoiding);

// --- Adding tiles -----------------------------------------------------------------------

// Appends a 640 x 420 console for `agent`, titled "<name> <n>" with n one above the largest
// number ending the title of a tile of the same kind. Goes to `origin` when that spot is
// free, else to a free place (keeping clear of the drawings). Returns the new tile's id; nothing (and no change) when the
// board has no repository folder.
std::optional<QUuid> add(Board& board, const Placement& placement, const Agent& agent,
                         const std::optional<QString>& command = std::nullopt,
                         const std::optional<QPointF>& origin = std::nullopt,
                         const std::optional<QString>& initialPrompt = std::nullopt,
                         const std::optional<QUuid>& profile = std::nullopt);

// Appends a 520 x 600 note card for `file` at a free place. Nothing without a repository.
void addNote(Board& board, const Placement& placement, const QString& file, const QString& title);

// Gives each listed console that has no worktree yet its own git worktree: its folder moves
// there, `worktree` records the branch and the teammate note is added to its first prompt.
// Returns how many worktrees were made (0 without a repository). Blocks while git runs.
int isolate(Board& board, const std::vector<QUuid>& ids);

// --- Arranging, grouping and removing ---------------------------------------------------

// Lays every tile out in rows of three, group by group and then the ungrouped ones, from
// the top-left corner of the placement area of a `view`-sized view. Sizes and order are kept.
void arrange(Board& board, const QSizeF& view);

// Takes `ids` out of every group (dropping groups left empty) and appends a new group with
// those members and a name made unique among the remaining groups.
void group(Board& board, const std::vector<QUuid>& ids, const QString& name,
           std::optional<std::int64_t> color = std::nullopt);

// `wanted` trimmed of blanks, with " 2", " 3", ... appended until no group other than
// `except` has the same name key.
QString groupName(const Board& board, const QString& wanted,
                  const std::optional<QUuid>& except = std::nullopt);

// Makes the tile a member of `group` only (at the end of its members). Nothing at all when
// no such group exists.
void move(Board& board, const QUuid& tile, const QUuid& group);

// Takes the tile out of every group.
void leaveGroup(Board& board, const QUuid& tile);

// Removes every group that has one of `tiles` as a member; the tiles stay.
void ungroup(Board& board, const QSet<QUuid>& tiles);

// Gives the tile `title` trimmed of blanks, made unique among the other tiles' titles.
// An empty title changes nothing.
void rename(Board& board, const QUuid& tile, const QString& title);

// Removes the tile, its group memberships and every link and lead that named it.
void remove(Board& board, const QUuid& tile);

// Drops every link and lead that names neither a tile nor a group of the board.
void pruneLinks(Board& board);

} // namespace vesk::BoardOps
