#include "app/install/orchestration_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "app/ui/right_rail.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/mission_map_view.h"
#include "orchestration/ui/preset_menu.h"

namespace vesk::OrchestrationInstaller {

void install(OverlayHost* host, Orchestration& orchestration)
{
    OpenBoard& board = orchestration.openBoard();
    RightRail::setPresetMenu(
        [b = &board](QWidget* parent, std::function<void()> done) { return PresetMenu::make(*b, parent, std::move(done)); });
    if (host)
        host->setView(Overlays::Studio::missionMap, new MissionMapView(board));
}

void openMissionMap()
{
    Overlays::shared().show([] { Overlays::shared().setOpen(Overlays::Studio::missionMap, true); });
}

} // namespace vesk::OrchestrationInstaller
