#pragma once
// The orchestration owners of the window, built together by the composition root (`main`, or a
// test's own root): the open-board registry, the command channel to the open board, and
// connect mode. Each has one job; this object only holds them. A part that works with them is
// handed the one it needs (or this object, when it needs several) by whoever builds it.
#include "orchestration/command_channel.h"
#include "orchestration/connect_mode.h"
#include "orchestration/open_board.h"

namespace vesk {

class Orchestration {
public:
    Orchestration();
    ~Orchestration();
    Orchestration(const Orchestration&) = delete;
    Orchestration& operator=(const Orchestration&) = delete;

    OpenBoard& openBoard() { return m_openBoard; }
    CommandChannel& commands() { return m_commands; }
    ConnectMode& connectMode() { return m_connectMode; }

private:
    // In this order: the channel and connect mode follow the registry.
    OpenBoard m_openBoard;
    CommandChannel m_commands{m_openBoard};
    ConnectMode m_connectMode{m_openBoard};
};

} // namespace vesk
