/*
 * Gives the rail a maker for the preset menu and the host one lasting mission map, both over the
 * same open board. Neither view holds the canvas itself: the menu reports through a callback and
 * the map through signals, which are joined to the canvas here.
 */
#include "app/install/orchestration_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "app/ui/right_rail.h"
#include "canvas/ui/canvas_view.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/mission_map_view.h"
#include "orchestration/ui/preset_menu.h"

#include <QPointer>

namespace vesk::OrchestrationInstaller {

void install(OverlayHost* host, RightRail* rail, Orchestration& orchestration, const ConsoleStatus& consoles,
             Prompts* prompts, CanvasView* canvas)
{
    OpenBoard& board = orchestration.openBoard();
    // The menu's callback may run after the canvas is gone; the guarded pointer then makes the fit
    // do nothing.
    const QPointer<CanvasView> view(canvas);
    if (rail)
        rail->setPresetMenu([b = &board, prompts, view](QWidget* parent, std::function<void()> done) -> QWidget* {
            auto* menu = new PresetMenu(*b, 420, std::move(done), prompts, parent);
            // A new team is fitted into view once it is on the board.
            menu->setLanded([view] {
                if (view)
                    view->fitAll();
            });
            return menu;
        });
    // Checked only after the rail is served, so a window without an overlay host still gets its
    // preset menu.
    if (!host)
        return;
    auto* map = new MissionMapView(board, consoles, host->overlays());
    host->setView(Overlays::Studio::missionMap, map);
    if (canvas) {
        QObject::connect(map, &MissionMapView::frameRequested, canvas, &CanvasView::frameTiles);
        QObject::connect(map, &MissionMapView::focusRequested, canvas, &CanvasView::focusTile);
    }
}

void openMissionMap(Overlays& overlays)
{
    // The flag is set inside the callback and not directly, which leaves the moment of the switch
    // to show.
    overlays.show([&overlays] { overlays.setOpen(Overlays::Studio::missionMap, true); });
}

} // namespace vesk::OrchestrationInstaller
