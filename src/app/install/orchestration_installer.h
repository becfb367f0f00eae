#pragma once
// Puts the orchestration views where the window expects them: the preset panel into the
// rails' and the empty board's popovers, the Mission Map into the overlay layer. Called once
// by main() after the window exists.
class QWidget;

namespace vesk {
class OverlayHost;

namespace OrchestrationInstaller {
void install(OverlayHost* host);
// Opens the Mission Map through the overlay switch (the radial menu's entry).
void openMissionMap();
} // namespace OrchestrationInstaller

} // namespace vesk
