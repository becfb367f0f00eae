#pragma once
// Puts the orchestration views where the window expects them: the preset panel into the
// right rail's and the empty board's popovers and the Mission Map into the overlay layer, both on
// `orchestration`, which outlives them. Called once by the composition root after the window
// exists.
class QWidget;

namespace vesk {
class ConsoleStatus;
class OverlayHost;
class Overlays;
class Orchestration;
class Prompts;
class RightRail;

namespace OrchestrationInstaller {
// `host` and `rail` may be null. The preset panel asks `prompts` (outliving the window) before a
// large team starts; the Mission Map shows the states of `consoles` (outliving it too).
void install(OverlayHost* host, RightRail* rail, Orchestration& orchestration, const ConsoleStatus& consoles,
             Prompts* prompts);
// Opens the Mission Map through the window's overlay switch `overlays` (the radial menu's entry).
void openMissionMap(Overlays& overlays);
} // namespace OrchestrationInstaller

} // namespace vesk
