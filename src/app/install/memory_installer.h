#pragma once
// Puts project memory in the window: the panel as the host's "memory" overlay (made afresh
// each time it opens over a board with a repository folder, closed at once over one without),
// and the card of "memory" tiles, on the board open in `orchestration` (outliving the host).
// Called once by the composition root.
namespace vesk {

class Orchestration;
class OverlayHost;

namespace MemoryInstaller {
void install(OverlayHost* host, Orchestration& orchestration);
// The card factory alone (what tests of the canvas need).
void installCards();
} // namespace MemoryInstaller

} // namespace vesk
