#pragma once
// The user's live-status switch: installs or removes the hooks, forgets stale hook states when
// turned off, and offers to restart running claude consoles when turned on.
class QWidget;

namespace vesk {
class Orders;
}

namespace vesk::HookInstaller {

// Callers store the "liveStatus" user default first. The hook states and running consoles are
// those of `orders`. The restart offer is a modal alert over `parent` (the active window when
// null).
void toggle(Orders& orders, bool on, QWidget* parent = nullptr);

} // namespace vesk::HookInstaller
