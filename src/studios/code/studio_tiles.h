#pragma once
// The tiles the studios put on the board: a file from the code studio, a document from the
// document studio. Both are placed at a free spot of the visible board, clear of the other
// tiles and of the drawings.
#include "board/board.h"
#include "board/board_ops.h"

#include <QString>

#include <optional>

namespace vesk::StudioTiles {

// The tile for `path` (a file or folder): a folder "folder" 340 x 420, a text file "code"
// 620 x 460 with its text cut after 5000 lines, a Markdown file "note" 520 x 600, a PDF
// "file" 520 x 680, anything else "file" 260 x 300. Placed at the free spot found for a 640 x
// 420 area, or at a free spot of its own size when that overlaps a tile. Nothing without a
// repository folder.
std::optional<Tile> fileTile(const Board& board, const BoardOps::Placement& placement, const QString& path);

// A 560 x 640 "document" tile holding the Markdown, working in the repository folder.
std::optional<Tile> documentTile(const Board& board, const BoardOps::Placement& placement, const QString& title,
                                 const QString& markdown);

} // namespace vesk::StudioTiles
