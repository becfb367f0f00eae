#pragma once
// Installs the planning cards' views: the checklist, kanban and inbox card factories of the
// canvas. The cards edit the board open in `board` (which outlives them) and put their
// questions to `prompts` (owned by the caller, outliving the cards). Called once by the
// composition root before the board shows.
#include <QString>

namespace vesk {
class OpenBoard;
class Prompts;
} // namespace vesk

namespace vesk::PlanningViews {

void install(OpenBoard& board, Prompts* prompts);

// A PDF's page count as the PDF reader sees it (0 when it does not open); the agent tools'
// files_read reads pages through it.
int pdfPages(const QString& path);

} // namespace vesk::PlanningViews
