#pragma once
// The autopilot of an orchestrator: once the user has given its lead an order, a loop waits for
// the lead to finish each turn and sends it a standing order to carry the pipeline on, until
// the lead reports every card done ("AUTOPILOT DONE"), 40 orders were sent or 240 minutes have
// passed. No state of its own: whether it runs is read from the active loops of the engine it
// is handed. Main thread only.
#include "board/board_fwd.h"

#include <QString>

#include <vector>

namespace vesk {
class Loops;
class Orders;
}

namespace vesk::Autopilot {

// The standing order.
const QString& nudge();
// The text in a reply of the lead that ends the loop.
inline constexpr const char* kDoneMarker = "AUTOPILOT DONE";

// Starts the autopilot loop of `console` in `loops` (ordering through `orders`) when it leads an
// orchestrator with autopilot on and has no loop yet; silent and harmless for any other console.
void engage(Loops& loops, Orders& orders, const Tile& console, const std::vector<Tile>& tiles,
            const std::vector<BoardGroup>& groups);

// engage() over `board`'s tiles and groups: what the command bar and the orchestrator card are
// handed (bound to the window's loops and their orders) to engage the autopilot after their
// orders.
void engageOn(Loops& loops, Orders& orders, const Tile& console, const Board& board);

} // namespace vesk::Autopilot
