#pragma once
// Installs the planning cards' views: the checklist, kanban and inbox card factories of the
// canvas, and the PDF page reader of files_read. Called once by main() before the board shows.
namespace vesk::PlanningViews {

void install();

} // namespace vesk::PlanningViews
