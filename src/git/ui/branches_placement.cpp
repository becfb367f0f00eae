/*
 * Puts a branches tile for the board's repository into the document: the requested spot is tried
 * first, then a free one, and the new tile's id is returned.
 */
#include "git/ui/branches_placement.h"

#include "board/board_document.h"
#include "board/board_ops.h"

#include <QRectF>

namespace vesk::BranchesPlacement {

std::optional<QUuid> addBranches(BoardDocument& document, std::optional<QPointF> at)
{
    const Board& board = document.board();
    if (!board.repo)
        return std::nullopt;
    const QString repo = BoardOps::repoPath(*board.repo);
    if (repo.isEmpty())
        return std::nullopt;
    const QSizeF size(kCardWidth, kCardHeight);
    std::optional<QPointF> origin;
    if (at) {
        const QRectF frame(*at, size);
        bool clear = true;
        // Each occupied rectangle grows by 20 on all sides before the test. With a tile ending at
        // x = 100, a card beside it starting at x = 120 only touches the grown edge and stays
        // clear; at 119 it overlaps.
        for (const QRectF& r : BoardOps::occupied(board))
            clear = clear && !frame.intersects(r.adjusted(-20, -20, 20, 20));
        if (clear)
            origin = *at;
    }
    if (!origin)
        origin = BoardOps::freeOrigin(board, document.placement().view, size, document.placement().drawings);
    Tile tile;
    tile.kind = QStringLiteral("branches");
    tile.title = QStringLiteral("Branches");
    tile.cwd = repo;
    tile.frame = QRectF(*origin, size);
    const QUuid id = tile.id;
    // The card appears where it was asked for; the view stays where the user looks.
    document.edit([&](BoardDocument::Edit& e) { e.insert(tile, BoardDocument::Edit::Arrival::quiet); });
    return id;
}

} // namespace vesk::BranchesPlacement
