#pragma once
// The tiles the studios put on the board: a file from the code studio, a document from the
// document studio. Both are placed at a free spot of the visible board, clear of the other
// tiles and of the drawings.
#include "board/board_fwd.h"
#include "board/placement.h"

#include <QString>

#include <optional>

namespace vesk::StudioTiles {

// The tile for `path` (a file or folder), as BoardFiles::fileTile makes it, dropped at the
// free spot found for a 640 x 420 area. Nothing without a repository folder.
std::optional<Tile> fileTile(const Board& board, const BoardOps::Placement& placement, const QString& path);

// A 560 x 640 "document" tile holding the Markdown, working in the repository folder.
std::optional<Tile> documentTile(const Board& board, const BoardOps::Placement& placement, const QString& title,
                                 const QString& markdown);

} // namespace vesk::StudioTiles
