#pragma once
// The orchestration owners of the window, built together by the composition root (`main`, or a
// test's own root): the open-board registry, the command channel to the open board, and
// connect mode. Each has one job; this object only holds them and lets the parts that are not
// yet handed them reach the ones that are current.
//
// There is one at a time. While it lives it is `Orchestration::current()`; building a second
// while one lives, or asking for the current one while none does, is a programming error.
#include "orchestration/canvas_command.h"
#include "orchestration/command_channel.h"
#include "orchestration/connect_mode.h"
#include "orchestration/open_board.h"
#include "orchestration/teams.h"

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

    // The one that lives now.
    static Orchestration& current();
    static bool exists();

private:
    // In this order: the channel and connect mode follow the registry.
    OpenBoard m_openBoard;
    CommandChannel m_commands{m_openBoard};
    ConnectMode m_connectMode{m_openBoard};
};

} // namespace vesk
