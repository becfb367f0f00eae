/*
 * Registers the functions that build the checklist, kanban and inbox cards of the canvas, and
 * counts the pages of a PDF.
 */
#include "planning/ui/planning_views.h"

#include "canvas/ui/tile_content.h"
#include "orchestration/open_board.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/inbox_card_view.h"
#include "planning/ui/kanban_card_view.h"

#include <QPdfDocument>

namespace vesk::PlanningViews {

void install(OpenBoard& board, Prompts* prompts)
{
    // Keeps a pointer to the board and asks for its document when a card is built, not at
    // registration, so the board must stay alive as long as the factory can be called.
    TileContent::registerFactory(QStringLiteral("checklist"), [b = &board](const Tile& tile) -> QWidget* {
        return new ChecklistCardView(b->document(), tile.id);
    });
    TileContent::registerFactory(QStringLiteral("kanban"), [b = &board, prompts](const Tile& tile) -> QWidget* {
        auto* card = new KanbanCardView(b->document(), tile.id);
        card->setPrompts(prompts);
        return card;
    });
    TileContent::registerFactory(QStringLiteral("inbox"), [b = &board](const Tile& tile) -> QWidget* {
        return new InboxCardView(b->document(), tile.id);
    });
}

int pdfPages(const QString& path)
{
    QPdfDocument pdf;
    return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : 0;
}

} // namespace vesk::PlanningViews
