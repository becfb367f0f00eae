#pragma once
// Installs the planning cards' views: the checklist, kanban and inbox card factories of the
// canvas, and the PDF page reader that main() hands to files_read. Called once by main() before the board shows.
// The cards put their questions to `prompts` (owned by the caller, outliving the cards).
#include <QString>

namespace vesk {
class Prompts;
}

namespace vesk::PlanningViews {

void install(Prompts* prompts);

// A PDF's page count as the PDF reader sees it (0 when it does not open); the agent tools'
// files_read reads pages through it.
int pdfPages(const QString& path);

} // namespace vesk::PlanningViews
