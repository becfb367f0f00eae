#pragma once
// Installs the planning cards' views: the checklist, kanban and inbox card factories of the
// canvas, and the PDF page reader of files_read. Called once by main() before the board shows.
// The cards put their questions to `prompts` (owned by the caller, outliving the cards).
namespace vesk {
class Prompts;
}

namespace vesk::PlanningViews {

void install(Prompts* prompts);

} // namespace vesk::PlanningViews
