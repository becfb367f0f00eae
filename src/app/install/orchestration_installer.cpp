#include "app/install/orchestration_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "app/ui/right_rail.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/mission_map_view.h"
#include "orchestration/ui/preset_menu.h"

namespace vesk::OrchestrationInstaller {

void install(OverlayHost* host, RightRail* rail, Orchestration& orchestration, const ConsoleStatus& consoles,
             Prompts* prompts)
{
    OpenBoard& board = orchestration.openBoard();
    if (rail)
        rail->setPresetMenu([b = &board, prompts](QWidget* parent, std::function<void()> done) -> QWidget* {
            return new PresetMenu(*b, 420, std::move(done), prompts, parent);
        });
    if (host)
        host->setView(Overlays::Studio::missionMap, new MissionMapView(board, consoles, host->overlays()));
}

void openMissionMap(Overlays& overlays)
{
    overlays.show([&overlays] { overlays.setOpen(Overlays::Studio::missionMap, true); });
}

} // namespace vesk::OrchestrationInstaller
