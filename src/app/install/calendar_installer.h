#pragma once
// The calendar card (CalendarCardView, on the open board) for tiles of kind "calendar"; it asks
// for access to the system calendars through the window's prompts. The scheduler of calendar
// orders is owned by the composition root.
namespace vesk::CalendarInstaller {

// The calendar card as the content of "calendar" tiles; before the canvas shows a board.
void installCards();

} // namespace vesk::CalendarInstaller
