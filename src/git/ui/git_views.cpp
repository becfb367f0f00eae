/*
 * Puts the git features within the user's reach by registering callbacks and connections once at
 * start-up. The tile factory, the menu hook and the panel slot are set by `install` and run later;
 * the hook and `openRepo` look up the open board when they are called, so switching boards needs
 * no new installation. Menu clicks end in `addBranches`, which edits the document, and board
 * changes end in the slot's `follow`.
 */
#include "git/ui/git_views.h"

#include "app/overlays.h"
#include "app/ui/content_layers.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/canvas_menus.h"
#include "canvas/ui/tile_content.h"
#include "git/ui/branches_card.h"
#include "git/ui/git_panel.h"
#include "orchestration/orchestration.h"

namespace vesk::GitViews {

namespace {

std::optional<QString> openRepo()
{
    const BoardDocument* d = Orchestration::current().openBoard().document();
    if (!d || !d->board().repo)
        return std::nullopt;
    const QString path = BoardOps::repoPath(*d->board().repo);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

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
        // Occupied rectangles grow by 20 on all sides before the test: beside a tile ending at x =
        // 440, a frame starting at 450 is refused, while one at 460 only touches the edge and
        // passes.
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
    document.edit([&](BoardDocument::Edit& e) { e.insert(tile); });
    return id;
}

void install(ContentLayers* layers, BoardCanvas* canvas)
{
    TileContent::registerFactory(QStringLiteral("branches"),
                                 [](const Tile& tile) -> QWidget* { return new BranchesCard(tile.cwd); });
    if (canvas)
        canvas->menus().hooks.addBranches = [](QPointF point) {
            if (BoardDocument* d = Orchestration::current().openBoard().document())
                addBranches(*d, point);
        };
    if (layers) {
        auto* slot = new GitPanelSlot(openRepo);
        layers->setLayer(Layer::gitPanel, slot);
        // Returning to a document seen before would connect it again; UniqueConnection keeps
        // `follow` at one call per `replaced`, and it works only with member function pointers,
        // not lambdas.
        QObject::connect(&Orchestration::current().openBoard(), &OpenBoard::documentChanged, slot, [slot](BoardDocument* d) {
            slot->follow();
            if (d)
                QObject::connect(d, &BoardDocument::replaced, slot, &GitPanelSlot::follow, Qt::UniqueConnection);
        });
        // `documentChanged` reports later changes only, so a document that is already open is
        // connected here.
        if (BoardDocument* d = Orchestration::current().openBoard().document())
            QObject::connect(d, &BoardDocument::replaced, slot, &GitPanelSlot::follow, Qt::UniqueConnection);
    }
}

} // namespace vesk::GitViews
