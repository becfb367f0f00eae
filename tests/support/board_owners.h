#pragma once
// The owners a test builds for itself, as main() builds them for the window: the orchestration
// of the open board and the consoles of that board (which follow it).
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"

namespace vesk::test {

struct BoardOwners {
    Orchestration orchestration;
    ConsoleRegistry consoles{orchestration};
};

} // namespace vesk::test
