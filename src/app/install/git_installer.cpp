/*
 * Ties the git views to whichever document the open board holds at the moment: the menu entry and
 * the panel slot ask the board again each time they run instead of keeping a document pointer, so
 * they stay right after another document is opened. The slot reads its folder through a callback
 * and is told to look again by two signals, a change of document and a replacement of the current
 * document's content.
 */
#include "app/install/git_installer.h"

#include "board/board_ops.h"
#include "shell/overlays.h"
#include "app/ui/content_layers.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/canvas_menus.h"
#include "canvas/ui/tile_content.h"
#include "git/ui/branches_card.h"
#include "git/ui/branches_placement.h"
#include "git/ui/git_panel.h"
#include "orchestration/open_board.h"

namespace vesk::GitInstaller {

namespace {

// Gives nothing for a missing document, a board without a repository and a repository whose path
// comes out empty, so a caller never receives an empty path.
std::optional<QString> openRepo(const OpenBoard& board)
{
    const BoardDocument* d = board.document();
    if (!d || !d->board().repo)
        return std::nullopt;
    const QString path = BoardOps::repoPath(*d->board().repo);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

void installCards()
{
    TileContent::registerFactory(QStringLiteral("branches"), [](const Tile& tile, const CardContext& cards) -> QWidget* {
        auto* card = new BranchesCard(tile.cwd, cards.openBoard());
        card->prompts = cards.prompts;
        return card;
    });
}

void install(ContentLayers* layers, BoardCanvas* canvas, OpenBoard& board, Overlays& overlays)
{
    installCards();
    if (canvas)
        canvas->menus().hooks.addBranches = [b = &board](QPointF point) {
            if (BoardDocument* d = b->document())
                BranchesPlacement::addBranches(*d, point);
        };
    if (layers) {
        auto* slot = new GitPanelSlot([b = &board] { return openRepo(*b); }, overlays);
        layers->setLayer(Layer::gitPanel, slot);
        // follow runs even for a null document, so the slot also notices when none is open. Coming
        // back to a document seen earlier would connect it a second time; the unique connection
        // prevents that, and it needs a member function as its target, not a lambda.
        QObject::connect(&board, &OpenBoard::documentChanged, slot, [slot](BoardDocument* d) {
            slot->follow();
            if (d)
                QObject::connect(d, &BoardDocument::replaced, slot, &GitPanelSlot::follow, Qt::UniqueConnection);
        });
        // The connection above hears only of later changes, so a document that is already open is
        // hooked up here.
        if (BoardDocument* d = board.document())
            QObject::connect(d, &BoardDocument::replaced, slot, &GitPanelSlot::follow, Qt::UniqueConnection);
    }
}

} // namespace vesk::GitInstaller
