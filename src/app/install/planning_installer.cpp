/*
 * Registers makers for three kinds of planning card, which all yield no widget when the card
 * context carries no orders, and counts PDF pages with a short-lived reader.
 */
#include "app/install/planning_installer.h"

#include "board/board.h"
#include "board/card_kind.h"
#include "canvas/ui/tile_content.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/inbox_card_view.h"
#include "planning/ui/kanban_card_view.h"
#include "shell/window_state.h"

#include <QPdfDocument>

namespace vesk::PlanningInstaller {

void install()
{
    TileContent::registerFactory(CardKinds::checklist, [](const Tile& tile, const CardContext& cards) -> QWidget* {
        if (!cards.orders)
            return nullptr;
        auto* card = new ChecklistCardView(cards.document(), *cards.orders, tile.id);
        // The undo stack belongs to the window's state, not to the card; a context without that
        // state leaves the card with no stack set.
        if (cards.windowState)
            card->setUndoStack(&cards.windowState->undo.stack());
        return card;
    });
    TileContent::registerFactory(CardKinds::kanban, [](const Tile& tile, const CardContext& cards) -> QWidget* {
        if (!cards.orders)
            return nullptr;
        auto* card = new KanbanCardView(cards.document(), *cards.orders, tile.id);
        card->setPrompts(cards.prompts);
        return card;
    });
    TileContent::registerFactory(CardKinds::inbox, [](const Tile& tile, const CardContext& cards) -> QWidget* {
        return cards.orders ? new InboxCardView(cards.document(), *cards.orders, tile.id) : nullptr;
    });
}

int pdfPages(const QString& path)
{
    // The document is loaded anew on each call and released on return, so nothing is cached
    // between calls. No password is set, so a file that needs one fails to load and counts as 0,
    // like a missing file.
    QPdfDocument pdf;
    return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : 0;
}

} // namespace vesk::PlanningInstaller
