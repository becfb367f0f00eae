#pragma once
// Puts the loops into the window: the loop panel in the bottom stack whenever the window shows
// loops and the count of running loops on the right rail's loops button. (The autopilot behind the
// orders of the command bar and the orchestrator cards is handed to them by the application.)
namespace vesk {

class Loops;
class MainWindow;
class OrdersStack;

namespace LoopsInstaller {

// `stack` is the window's bottom stack (none: no loop panel shows); `loops` (outliving the
// window) are the loops the panel and the rail show.
void install(MainWindow& window, OrdersStack* stack, Loops& loops);

} // namespace LoopsInstaller

} // namespace vesk
