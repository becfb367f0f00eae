#pragma once
// Puts the loops into the window: the loop panel in the bottom stack whenever the window shows
// loops, the count of running loops on the right rail's loops button, and the autopilot behind
// the orders of the command bar and the orchestrator cards.
namespace vesk {

class MainWindow;
class OrdersStack;

namespace LoopsInstaller {

// `stack` is the window's bottom stack (none: no loop panel shows).
void install(MainWindow& window, OrdersStack* stack);

} // namespace LoopsInstaller

} // namespace vesk
