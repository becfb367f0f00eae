#include "planning/ui/planning_views.h"

#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/inbox_card_view.h"
#include "planning/ui/kanban_card_view.h"

#include <QPdfDocument>

namespace vesk::PlanningViews {

void install(Prompts* prompts)
{
    TileContent::registerFactory(QStringLiteral("checklist"), [](const Tile& tile) -> QWidget* {
        return new ChecklistCardView(Orchestration::shared().document(), tile.id);
    });
    TileContent::registerFactory(QStringLiteral("kanban"), [prompts](const Tile& tile) -> QWidget* {
        auto* card = new KanbanCardView(Orchestration::shared().document(), tile.id);
        card->setPrompts(prompts);
        return card;
    });
    TileContent::registerFactory(QStringLiteral("inbox"), [](const Tile& tile) -> QWidget* {
        return new InboxCardView(Orchestration::shared().document(), tile.id);
    });
}

int pdfPages(const QString& path)
{
    QPdfDocument pdf;
    return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : 0;
}

} // namespace vesk::PlanningViews
