#pragma once
// The user's live-status switch: installs or removes the hooks, forgets stale hook states when
// turned off, and offers to restart running claude consoles when turned on.
#include <functional>

class QObject;
class QUuid;

namespace vesk {
class ConsoleStatus;
class Prompts;
}

namespace vesk::HookInstaller {

// Callers store the "liveStatus" user default first. The hook states and running consoles are
// those of `consoles` (outliving `context`). The restart offer is put to `prompts`; its answer
// acts while `context` lives, on the agents that still run then, each handed to `restart`.
// When the hooks cannot be put in place, live status is stored as off again (so no switch shows
// it on) and `prompts` says so; the answer is then false.
bool toggle(ConsoleStatus& consoles, bool on, Prompts& prompts, QObject* context,
            std::function<void(const QUuid& tile)> restart);

} // namespace vesk::HookInstaller
