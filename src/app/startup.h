#pragma once
// The application's start-up and end, in one place.
//
// start(): before any window exists, in this order: the live-status server, the agent tool
// socket `tools` (reading through the readers handed in, with the orders owners handed in), the desktop
// notifier of the consoles' status (whose pass runs whenever a console's status can move), the
// open board (registered as the open board, first save scheduled, hourly snapshots) and the terminal scroll-wheel monitor (handed in: it belongs to
// the view layer). The calendar scheduler's 20 s timer comes after, with the calendar views. A
// server that cannot listen logs why and start-up goes on. Main thread.
//
// finish(): the end of the application, whichever way it comes (the quit command after its
// question, the window's close button, SIGTERM or SIGHUP): the open board is written at once,
// then the consoles are closed through their registry `consoles` (none: there are none) and
// everything started for the user, the consoles included, is stopped side by side within one
// grace period (see ChildProcesses).
#include "app/board_lifecycle.h"
#include "tools/agent_tools.h"

#include <functional>

namespace vesk {
class ConsoleRegistry;
}

namespace vesk::Startup {

void start(BoardLifecycle& lifecycle, Orders& orders, AgentTools::Socket& tools,
           const std::function<void()>& installWheel, AgentTools::Readers readers = {});
void finish(BoardLifecycle& lifecycle, ConsoleRegistry* consoles);

} // namespace vesk::Startup
