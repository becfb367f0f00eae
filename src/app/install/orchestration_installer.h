#pragma once
// Puts the orchestration views where the window expects them: the preset panel into the
// rails' and the empty board's popovers and the Mission Map into the overlay layer, both on
// `orchestration`, which outlives them.
// Called once by the composition root after the window exists.
class QWidget;

namespace vesk {
class OverlayHost;
class Orchestration;

namespace OrchestrationInstaller {
void install(OverlayHost* host, Orchestration& orchestration);
// Opens the Mission Map through the overlay switch (the radial menu's entry).
void openMissionMap();
} // namespace OrchestrationInstaller

} // namespace vesk
