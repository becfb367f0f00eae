#pragma once
// Puts the loops into the window: the loop panel in the bottom stack whenever the window shows
// loops and the count of running loops on the right rail's loops button. (The autopilot behind the
// orders of the command bar and the orchestrator cards is handed to them by the application.)
namespace vesk {

class Loops;
class MainWindow;
class OpenBoard;
class Orders;
class OrdersStack;

namespace LoopsInstaller {

// `stack` is the window's bottom stack (none: no loop panel shows); the panel reads the board
// open in `board` and starts loops on the consoles of `orders`; `loops` are the loops the panel
// and the rail show. All outlive the window.
void install(MainWindow& window, OrdersStack* stack, OpenBoard& board, Loops& loops, Orders& orders);

} // namespace LoopsInstaller

} // namespace vesk
