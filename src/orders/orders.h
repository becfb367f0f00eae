#pragma once
// The owners of the orders side, built together over the consoles' terminals, a clock and the
// orchestration of the open board (which the console statuses follow):
//   consoles()   ConsoleStatus    the running consoles' titles, sessions and statuses, the status
//                                 pass, needs-you notifications and the launcher count
//   thread()     OrderThread      the thread of orders, replies and notes
//   delivery()   Delivery         typing orders into consoles, the queue, reply pick-up, the team
//                                 reports, stopping
//   commandBar() CommandBarModel  the command bar's open thread, draft and focus requests
// The composition root builds one set and hands each part the owners it works with. Main thread
// only.
#include "common/clock.h"

#include <memory>

namespace vesk {

class CommandBarModel;
class ConsoleStatus;
class Delivery;
class OrderThread;
class Orchestration;
class Terminals;

class Orders {
public:
    // `orchestration` outlives the set; none: the console statuses follow no board.
    explicit Orders(Terminals& terminals, Clock& clock = Clock::system(), Orchestration* orchestration = nullptr);
    ~Orders();
    Orders(const Orders&) = delete;
    Orders& operator=(const Orders&) = delete;

    Terminals& terminals() const { return m_terminals; }
    Clock& clock() const { return m_clock; }
    ConsoleStatus& consoles() const { return *m_consoles; }
    OrderThread& thread() const { return *m_thread; }
    Delivery& delivery() const { return *m_delivery; }
    CommandBarModel& commandBar() const { return *m_commandBar; }

private:
    Terminals& m_terminals;
    Clock& m_clock;
    std::unique_ptr<OrderThread> m_thread;
    std::unique_ptr<ConsoleStatus> m_consoles;
    std::unique_ptr<Delivery> m_delivery;
    std::unique_ptr<CommandBarModel> m_commandBar;
};

} // namespace vesk
