#include "app/install/orchestration_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "app/ui/right_rail.h"
#include "orchestration/ui/mission_map_view.h"
#include "orchestration/ui/preset_menu.h"

namespace vesk::OrchestrationInstaller {

void install(OverlayHost* host, RightRail* rail, Prompts* prompts)
{
    if (rail)
        rail->setPresetMenu([prompts](QWidget* parent, std::function<void()> done) -> QWidget* {
            return new PresetMenu(420, std::move(done), prompts, parent);
        });
    if (host)
        host->setView(Overlays::Studio::missionMap, new MissionMapView);
}

void openMissionMap()
{
    Overlays::shared().show([] { Overlays::shared().setOpen(Overlays::Studio::missionMap, true); });
}

} // namespace vesk::OrchestrationInstaller
