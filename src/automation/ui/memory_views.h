#pragma once
// Puts project memory in the window: the panel as the host's "memory" overlay (made afresh
// each time it opens over a board with a repository folder, closed at once over one without),
// the card of "memory" tiles, and where the store's check messages go. Called once from main().
namespace vesk {

class OverlayHost;

namespace MemoryViews {
void install(OverlayHost* host);
// The card factory alone (what tests of the canvas need).
void installCards();
} // namespace MemoryViews

} // namespace vesk
