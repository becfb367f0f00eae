#pragma once
// Installs the planning cards' views: the checklist, kanban and inbox card factories of the
// canvas, and the PDF page reader of files_read. The cards edit the board open in `board`
// (which outlives them). Called once by the composition root before the board shows.
namespace vesk {

class OpenBoard;

namespace PlanningViews {

void install(OpenBoard& board);

} // namespace PlanningViews

} // namespace vesk
