#pragma once
// Software updates. An installed Vesk is updated by the system's package manager, so the
// application carries no updater of its own: the "Check for Updates…" command stays disabled.
namespace vesk::Updates {

// Whether an update controller exists (the "Check for Updates…" command is enabled exactly
// then). Always false: there is no updater on this platform.
constexpr bool available() { return false; }

} // namespace vesk::Updates
