/*
 * Builds tiles for a file or a Markdown text at a free origin of the board, and gives nothing when
 * the board has no repository.
 */
#include "studios/code/studio_tiles.h"

#include "board/board.h"
#include "board/board_ops.h"
#include "files/board_files.h"


namespace vesk::StudioTiles {

std::optional<Tile> fileTile(const Board& board, const BoardOps::Placement& placement, const QString& path)
{
    if (!board.repo)
        return std::nullopt;
    const QPointF at = BoardOps::freeOrigin(board, placement.view, {640, 420}, placement.drawings);
    return BoardFiles::fileTile(board, placement, path, at);
}

std::optional<Tile> documentTile(const Board& board, const BoardOps::Placement& placement, const QString& title,
                                 const QString& markdown)
{
    if (!board.repo)
        return std::nullopt;
    Tile tile;
    tile.kind = QStringLiteral("document");
    tile.title = title;
    tile.cwd = BoardOps::repoPath(*board.repo);
    // The size searched for and the size of the frame must stay equal, or the tile could reach
    // beyond the area found free.
    tile.frame = QRectF(BoardOps::freeOrigin(board, placement.view, {560, 640}, placement.drawings), QSizeF(560, 640));
    tile.text = markdown;
    return tile;
}

} // namespace vesk::StudioTiles
