#pragma once
// The user's live-status switch: installs or removes the hooks, forgets stale hook states when
// turned off, and offers to restart running claude consoles when turned on.
class QObject;

namespace vesk {
class Orders;
class Prompts;
}

namespace vesk::HookInstaller {

// Callers store the "liveStatus" user default first. The hook states and running consoles are
// those of `orders` (outliving `context`). The restart offer is put to `prompts`; its answer
// acts while `context` lives, on the agents that still run then.
void toggle(Orders& orders, bool on, Prompts& prompts, QObject* context);

} // namespace vesk::HookInstaller
