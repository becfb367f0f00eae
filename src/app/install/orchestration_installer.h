#pragma once
// Puts the orchestration views where the window expects them: the preset panel into the
// right rail's and the empty board's popovers and the Mission Map into the overlay layer, both on
// `orchestration`, which outlives them; what they ask of the board view (fitting a new team,
// framing or focusing tiles on leaving the map) goes to the window's canvas. Called once by the
// composition root after the window exists.
class QWidget;

namespace vesk {
class CanvasView;
class ConsoleStatus;
class OverlayHost;
class Overlays;
class Orchestration;
class Prompts;
class RightRail;

namespace OrchestrationInstaller {
// `host`, `rail` and `canvas` may be null. The preset panel asks `prompts` (outliving the window)
// before a large team starts; the Mission Map shows the states of `consoles` (outliving it too).
void install(OverlayHost* host, RightRail* rail, Orchestration& orchestration, const ConsoleStatus& consoles,
             Prompts* prompts, CanvasView* canvas);
// Opens the Mission Map through the window's overlay switch `overlays` (the radial menu's entry).
void openMissionMap(Overlays& overlays);
} // namespace OrchestrationInstaller

} // namespace vesk
