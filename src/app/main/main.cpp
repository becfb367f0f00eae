#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "app/instance_lock.h"
#include "app/overlays.h"
#include "app/spawner.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "app/ui/content_layers.h"
#include "app/ui/guards.h"
#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "app/ui/top_bar.h"
#include "app/ui/vesk_alert.h"
#include "app/ui/window_chrome.h"
#include "automation/ui/loop_views.h"
#include "automation/ui/memory_views.h"
#include "canvas/canvas_commands.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_menus.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/mini_map.h"
#include "canvas/ui/radial_menu.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "common/paths.h"
#include "common/std/log.h"
#include "consoles/ui/hook_toggle.h"
#include "consoles/ui/terminal_wheel.h"
#include "consoles/ui/usage_view.h"
#include "files/ui/files_views.h"
#include "git/ui/git_views.h"
#include "ink/ui/ink_views.h"
#include "orders/orders.h"
#include "orchestration/ui/orchestration_views.h"
#include "orchestration/ui/orchestrator_card.h"
#include "planning/ui/planning_views.h"
#include "studios/ui/studio_views.h"
#include "planning/ui/calendar_card.h"
#include "planning/ui/calendar_views.h"
#include "orders/ui/orders_views.h"
#include "ink/ui/ink_scheme_handler.h"
#include "web/ui/web_views.h"

#include <QApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Whether a window can be shown: a display server is named and Qt is not told to draw
// nowhere.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

void setUpApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Vesk"));
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));
    vesk::Theme::applyDarkAppearance();
    vesk::installApplicationIcon();
}

// A second Vesk on the same data root says why it stops, in a window when it can.
int refuseToStart(int argc, char** argv, const vesk::InstanceLock& lock)
{
    const QString title = lock.heldElsewhere() ? QStringLiteral("Vesk is already running")
                                               : QStringLiteral("Vesk cannot start");
    vesk::log(QString(title + QStringLiteral(". ") + lock.problem()).toStdString());
    if (!hasDisplay())
        return 1;
    QApplication app(argc, argv);
    setUpApplication();
    auto alert = vesk::VeskAlert::vesk();
    alert->setMessageText(title);
    alert->setInformativeText(lock.problem());
    alert->addButton(QStringLiteral("OK"));
    alert->runModal();
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // A peer that goes away mid-write must never end the application.
    std::signal(SIGPIPE, SIG_IGN);

    // Before any window: two instances on one data root would overwrite each other's boards.
    const vesk::InstanceLock lock(vesk::Paths::dataRoot());
    if (!lock.held())
        return refuseToStart(argc, argv, lock);

    // The drawing editor page's scheme must be known to the web engine before it starts.
    vesk::InkSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    setUpApplication();

    // The services, then the board the window opens on, before any window exists.
    vesk::BoardLifecycle lifecycle;
    vesk::Startup::start(lifecycle, [] { vesk::TerminalWheel::install(); });

    // Calendar cards: the system-calendar consent question, the order scheduler, the card.
    vesk::CalendarViews::install();
    vesk::TileContent::registerFactory(QStringLiteral("calendar"), &vesk::CalendarCardView::make);

    vesk::MainWindow window(&lifecycle);
    // Needs-you notifications are for when the window is not in front; clicking one brings it
    // forward (the tile is focused through the registry).
    vesk::Orders::shared().setInFront([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    if (vesk::Notifier* notifier = vesk::Orders::shared().notifier())
        QObject::connect(notifier, &vesk::Notifier::activated, &window, [&window] {
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
            window.raise();
            window.activateWindow();
        });
    window.setLiveStatusHook([&window](bool on) { vesk::HookInstaller::toggle(on, &window); });
    vesk::WindowChrome::setCloseGuardInstaller(
        [&window](QWidget* w) { vesk::CloseGuard::install(w, [&window] { window.requestQuit(); }); });

    // The session manager ending the session, or a plain kill: save, stop the children, end.
    vesk::TerminationSignals::install([&lifecycle](int) {
        vesk::Startup::finish(lifecycle);
        QCoreApplication::quit();
    });
    // However the event loop ends, the board on screen is written last.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &lifecycle, [&lifecycle] { lifecycle.saveNow(); });

    // The planning cards' views, before the board shows its tiles.
    vesk::PlanningViews::install();
    // The web card, before the board shows its tiles.
    vesk::WebViews::install();
    // Project memory: the panel over the board and the memory card.
    vesk::MemoryViews::install(window.overlayHost());

    // The board canvas in the window's board area, following the open board.
    auto* canvas = new vesk::CanvasView;
    // The canvas shows and edits the window's one selection, which the group actions read.
    vesk::BoardCanvas bridge(canvas, &lifecycle.selection());
    bridge.placeHook = [](vesk::BoardDocument& document, QPointF click) {
        return vesk::Spawner::shared().drop(document, click);
    };
    // Files and notes: the file and note cards (before the board shows its tiles), the notes
    // studio and files dropped on the board.
    vesk::FilesViews::install(window.overlayHost(), &bridge);
    // Orchestration: the orchestrator card, the preset panel and the Mission Map.
    vesk::OrchestrationViews::install(window.overlayHost());
    vesk::TileContent::registerFactory(QStringLiteral("orchestrator"),
                                       [](const vesk::Tile& t) { return new vesk::OrchestratorCard(t.id); });
    vesk::OrchestratorCard::restartHook() = [](const QUuid& id) { vesk::TileView::requestRestart(id); };
    bridge.menus().hooks.missionMap = [] { vesk::OrchestrationViews::openMissionMap(); };
    // The teammate note after a console gets its own worktree is an order like any other.
    bridge.commands().deliver = [](const QString& text, const QUuid& tile, const QString& title) {
        vesk::Orders::shared().deliver(text, tile, title);
    };
    bridge.followOpenBoard();
    // The board surface (the canvas under the drawing layer) in the window's board area, with the
    // board keys, the drawing tools, agent diagrams and image markup.
    vesk::InkViews::install(window, lifecycle, bridge);

    // The chrome's own parts of the canvas and the consoles: the background menu's window-wide
    // hooks, the radial menu over the window, the mini map above the zoom control and the usage
    // chip in the top bar.
    bridge.menus().hooks.compose = [] {
        if (const auto& a = vesk::BoardActions::current(); a && a->compose)
            a->compose();
    };
    // Cards the radial menu adds at the clicked point, as the rails' armed cards place them.
    const auto placeCard = [&bridge](const vesk::Spawner::Armed& card, QPointF at) -> std::optional<QUuid> {
        vesk::BoardDocument* document = bridge.document();
        if (!document || !card.place)
            return std::nullopt;
        const std::size_t before = document->board().tiles.size();
        card.place(*document, at);
        if (document->board().tiles.size() == before)
            return std::nullopt;
        return document->board().tiles.back().id;
    };
    bridge.menus().hooks.addWeb = [placeCard](QPointF at) { placeCard(vesk::Chrome::webCard(), at); };
    bridge.menus().hooks.addMemory = [placeCard](QPointF at) { return placeCard(vesk::Chrome::memoryCard(), at); };
    if (vesk::ContentLayers* layers = window.layers()) {
        auto* radial = new vesk::RadialMenuView(
            {[&bridge](QPointF point, bool more) { return bridge.menus().backgroundItems(point, more); },
             [&bridge] { return bridge.document() && bridge.document()->board().repo.has_value(); }});
        layers->setLayer(vesk::Layer::radialMenu, radial, [radial] { return radial->wanted(); });
        QObject::connect(radial, &vesk::RadialMenuView::wantedChanged, layers, &vesk::ContentLayers::refresh);
        layers->setLayer(vesk::Layer::mapAndZoom, new vesk::MiniMap(canvas));
        layers->topBar()->setUsageChip(new vesk::UsageChip);
    }
    // The code and document studios over the board, and the document card.
    vesk::StudioViews::install(window.overlayHost());

    // The command bar, the agent-team composer and the loops sheet at the bottom of the board.
    vesk::OrdersViews::install(window, lifecycle);
    // The loop panel in that stack, the running loops on the right rail, and the autopilot.
    vesk::LoopViews::install(window);
    // The git panel in its layer, the branches card and its canvas menu entry.
    vesk::GitViews::install(window.layers(), &bridge);

    window.detectInstalledAgents();
    window.show();
    return app.exec();
}
