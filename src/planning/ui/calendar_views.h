#pragma once
// Start-up of the calendar side of the planning cards: the question that asks the user for
// access to the system calendars, and the scheduler of calendar orders. The window registers
// the card itself (CalendarCardView::make, on the open board) for tiles of kind "calendar".
namespace vesk::CalendarViews {

// Once, after the agent tools have started.
void install();

} // namespace vesk::CalendarViews
