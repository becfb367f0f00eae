#include "planning/ui/planning_views.h"

#include "canvas/ui/tile_content.h"
#include "orchestration/open_board.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/inbox_card_view.h"
#include "planning/ui/kanban_card_view.h"
#include "tools/agent_tools.h"

#include <QPdfDocument>

namespace vesk::PlanningViews {

void install(OpenBoard& board)
{
    TileContent::registerFactory(QStringLiteral("checklist"), [b = &board](const Tile& tile) -> QWidget* {
        return new ChecklistCardView(b->document(), tile.id);
    });
    TileContent::registerFactory(QStringLiteral("kanban"), [b = &board](const Tile& tile) -> QWidget* {
        return new KanbanCardView(b->document(), tile.id);
    });
    TileContent::registerFactory(QStringLiteral("inbox"), [b = &board](const Tile& tile) -> QWidget* {
        return new InboxCardView(b->document(), tile.id);
    });
    AgentTools::pdfPages() = [](const QString& path) {
        QPdfDocument pdf;
        return pdf.load(path) == QPdfDocument::Error::None ? pdf.pageCount() : 0;
    };
}

} // namespace vesk::PlanningViews
