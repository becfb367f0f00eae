#pragma once
// Start-up of the calendar side of the planning cards: the question that asks the user for
// access to the system calendars, the scheduler of calendar orders, and the card itself
// (CalendarCardView, on the open board) for tiles of kind "calendar".
namespace vesk {
class Clock;
class OpenBoard;
class Orders;
class Prompts;
} // namespace vesk

namespace vesk::CalendarInstaller {

// Once, after the agent tools have started. The access question goes to `prompts`, the
// scheduler reads the board open in `board` at `clock`'s time and orders through `orders`; all
// outlive the event loop.
void install(OpenBoard& board, Prompts& prompts, Orders& orders, const Clock& clock);

// The calendar card as the content of "calendar" tiles; before the canvas shows a board.
void installCards();

} // namespace vesk::CalendarInstaller
