#include "app/main/app_root.h"

#include "app/ui/frame_pacer.h"
#include "automation/autopilot.h"
#include "automation/loop_engine.h"
#include "board/board_document.h"
#include "common/clock.h"
#include "common/prompts.h"
#include "consoles/console_registry.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "platform/notify/notifier.h"

#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "shell/overlays.h"
#include "shell/spawner.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "app/ui/content_layers.h"
#include "app/ui/guards.h"
#include "app/ui/left_rail.h"
#include "app/ui/main_window.h"
#include "app/ui/right_rail.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/theme.h"
#include "app/ui/top_bar.h"
#include "app/ui/web_views_notice.h"
#include "ui_kit/vesk_alert.h"
#include "ui_kit/web_views.h"
#include "app/install/loops_installer.h"
#include "app/install/memory_installer.h"
#include "canvas/canvas_commands.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_menus.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/mini_map.h"
#include "canvas/ui/radial_menu.h"
#include "canvas/ui/tile_content.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/std/log.h"
#include "consoles/ui/hook_toggle.h"
#include "consoles/ui/terminal_wheel.h"
#include "consoles/ui/usage_view.h"
#include "app/install/files_installer.h"
#include "files/ui/note_studio.h"
#include "ink/ink_state.h"
#include "app/install/git_installer.h"
#include "app/install/ink_installer.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "app/install/orchestration_installer.h"
#include "orchestration/orchestration.h"
#include "orchestration/presets.h"
#include "orchestration/ui/orchestrator_card.h"
#include "app/install/planning_installer.h"
#include "studios/documents/document_studio.h"
#include "app/install/studio_installer.h"
#include "tools/agent_tools.h"
#include "app/install/calendar_installer.h"
#include "planning/calendar_scheduler.h"
#include "app/install/orders_installer.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orders/ui/command_bar.h"
#include "orders/ui/thread_view.h"
#include "app/install/web_installer.h"

#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>

namespace vesk {

AppRoot::AppRoot(Orchestration& orchestration)
    : m_orchestration(orchestration),
      m_consoles(std::make_unique<ConsoleRegistry>(orchestration)),
      m_orders(std::make_unique<Orders>(m_consoles->terminals(), Clock::system(), &orchestration)),
      m_loops(std::make_unique<Loops>()),
      m_ink(std::make_unique<Ink>()),
      m_notes(std::make_unique<NoteStudio>(m_state.overlays)),
      m_documents(std::make_unique<DocumentStudio>()),
      m_lifecycle(orchestration.openBoard())
{
    // The orders side, handed to every part that works with it: the consoles list their titles
    // and sessions in it; it reads the consoles' transcripts and asks its questions (stopping a
    // session) with the window's alerts.
    Orders& orders = *m_orders;
    m_consoles->setConsoleStatus(&orders.consoles());
    orders.delivery().setTranscripts(Delivery::claudeTranscripts());
    orders.delivery().setPrompts(&m_prompts);
    // Orders from the command bar engage the autopilot, which runs in the window's loops.
    const CommandActions::Autopilot autopilot = [loops = m_loops.get(), owners = &orders](const Tile& console,
                                                                                         const Board& board) {
        Autopilot::engageOn(*loops, *owners, console, board);
    };

    // The services, then the board the window opens on, before any window exists.
    BoardLifecycle& lifecycle = m_lifecycle;
    // files_read counts a PDF's pages with the PDF reader of the views.
    Startup::start(lifecycle, orders, m_tools, [this] { m_wheel.install(); },
                   AgentTools::Readers{&PlanningInstaller::pdfPages, &orchestration.openBoard()});

    // Calendar cards: the order scheduler, the card.
    m_calendar = std::make_unique<CalendarScheduler::Scheduler>(orchestration.openBoard(), orders, Clock::system());
    CalendarInstaller::installCards();

    // The first-run card opens only when no board is stored, so it is made after the start.
    m_welcome = std::make_unique<Welcome>();
    m_window = std::make_unique<MainWindow>(m_state, *m_welcome, m_feedback, orders, &m_lifecycle,
                                            &orchestration.connectMode(), m_consoles.get());
    MainWindow& window = *m_window;
    m_pacer = new FramePacer(&window);
    // Needs-you notifications are for when the window is not in front; clicking one brings it
    // forward (the tile is focused through the registry).
    orders.consoles().setInFront([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    if (Notifier* notifier = orders.consoles().notifier())
        QObject::connect(notifier, &Notifier::activated, &window, [&window] {
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
            window.raise();
            window.activateWindow();
        });
    window.setLiveStatusHook([&window, owners = &orders, prompts = &m_prompts, consoles = m_consoles.get()](bool on) {
        HookInstaller::toggle(owners->consoles(), on, *prompts, &window,
                              [consoles](const QUuid& tile) { consoles->restart(tile); });
    });
    // The resume toast's "Yes".
    QObject::connect(&window, &MainWindow::resumeAllRequested, m_consoles.get(), &ConsoleRegistry::resumeAll);
    window.setCloseGuardInstaller([&window](QWidget* w) { CloseGuard::install(w, [&window] { window.requestQuit(); }); });
    // The window destroyed from outside: nothing is left to ask in, so the application ends as
    // the session ending it would.
    WindowLoss::install(&window, [&lifecycle, consoles = m_consoles.get()] {
        Startup::finish(lifecycle, consoles);
        QCoreApplication::quit();
    });

    // The session manager ending the session, or a plain kill: save, stop the children, end.
    TerminationSignals::install([&lifecycle, consoles = m_consoles.get()](int) {
        Startup::finish(lifecycle, consoles);
        QCoreApplication::quit();
    });
    // However the event loop ends, the board on screen is written last.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &lifecycle, [&lifecycle] { lifecycle.saveNow(); });

    // The planning cards' views, before the board shows its tiles.
    PlanningInstaller::install();
    // The web card, before the board shows its tiles.
    WebInstaller::install();
    // Project memory: the panel over the board and the memory card.
    MemoryInstaller::install(window.overlayHost(), m_orchestration);

    // The board canvas in the window's board area, following the open board.
    auto* canvas = new CanvasView;
    m_canvas = canvas;
    // What the window's menus and chrome ask of the board view, and a clicked needs-you
    // notification's tile.
    QObject::connect(&window, &MainWindow::zoomRequested, canvas, &CanvasView::applyZoom);
    QObject::connect(&window, &MainWindow::focusRequested, canvas, &CanvasView::focusTile);
    QObject::connect(&window, &MainWindow::ungroupSelectedGroupRequested, canvas, &CanvasView::ungroupSelected);
    QObject::connect(&orders.consoles(), &ConsoleStatus::tileActivated, canvas, &CanvasView::focusTile);
    // The canvas shows and edits the window's one selection, which the group actions read.
    m_bridge = std::make_unique<BoardCanvas>(m_orchestration, *m_consoles, orders, canvas, &lifecycle.selection());
    BoardCanvas& bridge = *m_bridge;
    // Images the left rail imports are added as files dropped at their board point.
    QObject::connect(&window, &MainWindow::dropRequested, &bridge, &BoardCanvas::drop);
    // The cards work with the window's state; a right click on bare board opens its radial menu.
    bridge.setWindowState(&m_state);
    bridge.setRadialMenu(&m_radial);
    bridge.menus().hooks.drawingTool = &m_state.drawingTool;
    bridge.placeHook = [spawner = &m_state.spawner](BoardDocument& document, QPointF click) {
        return spawner->drop(document, click);
    };
    // Files and notes: the file and note cards (before the board shows its tiles), the notes
    // studio and files dropped on the board.
    FilesInstaller::install(window.overlayHost(), m_orchestration.openBoard(), &bridge, *m_notes);
    // Orchestration: the orchestrator card, the preset panel and the Mission Map.
    OrchestrationInstaller::install(window.overlayHost(), window.layers() ? window.layers()->rightRail() : nullptr,
                                    orchestration, orders.consoles(), &m_prompts, canvas);
    // Saved presets that cannot be read: the thread says why and where they are kept.
    const auto presetNotice = [owners = &orders] {
        if (const auto& notice = PresetStore::shared().notice())
            owners->thread().note(*notice);
    };
    QObject::connect(&PresetStore::shared(), &PresetStore::noticeChanged, &window, presetNotice);
    presetNotice();
    // Restarts from the tiles and the orchestrator cards ask the window's prompts first.
    bridge.setPrompts(&m_prompts);
    // Notes open in the window's notes studio; an orchestrator's autopilot runs in its loops.
    bridge.setNotes(m_notes.get());
    bridge.setLoops(m_loops.get());
    TileContent::registerFactory(QStringLiteral("orchestrator"), [](const Tile& t, const CardContext& cards) -> QWidget* {
        if (!cards.orchestration || !cards.loops || !cards.orders)
            return nullptr;
        Loops* loops = cards.loops;
        Orders* owners = cards.orders;
        auto* card = new OrchestratorCard(*cards.orchestration, *owners, t.id, [loops, owners](const Tile& console, const Board& board) {
            Autopilot::engageOn(*loops, *owners, console, board);
        });
        if (cards.canvas) {
            QObject::connect(card, &OrchestratorCard::restartRequested, cards.canvas, &BoardCanvas::restartTile);
            if (CanvasView* view = cards.canvas->view())
                QObject::connect(card, &OrchestratorCard::showTileRequested, view, &CanvasView::focusTile);
        }
        return card;
    });
    bridge.menus().hooks.missionMap = [overlays = &m_state.overlays] { OrchestrationInstaller::openMissionMap(*overlays); };
    // The teammate note after a console gets its own worktree is an order like any other.
    bridge.commands().deliver = [owners = &orders](const QString& text, const QUuid& tile, const QString& title) {
        owners->delivery().deliver(text, tile, title);
    };
    // Every card kind's view is registered before the canvas follows the open board: a tile
    // made before its kind is known shows the placeholder for as long as it lives.
    GitInstaller::installCards();
    StudioInstaller::installCards();
    // With every kind known: the window is composed on the GPU from its first frame when the
    // board shows web pages, else when the first comes.
    WebInstaller::composeWindow(window, lifecycle.document());
    bridge.followOpenBoard();
    // The board surface (the canvas under the drawing layer) in the window's board area, with the
    // board keys, the drawing tools, agent diagrams and image markup.
    BoardSurface* surface
        = InkInstaller::install(window, lifecycle, bridge, m_radial, *m_ink, orders, InkSchemeHandler::bundledPageFolder());
    if (surface)
        QObject::connect(&window, &MainWindow::exportDrawingRequested, surface, &BoardSurface::exportDrawing);
    // Where this process may make no web views, the window says why once, at the top of the board.
    if (ContentLayers* layers = window.layers(); layers && !WebViews::available()) {
        auto* notice = new WebViewsNotice(WebViews::notice());
        layers->setLayer(Layer::topChips, notice, [notice] { return notice->wanted(); });
        QObject::connect(notice, &WebViewsNotice::wantedChanged, layers, &ContentLayers::refresh);
    }

    // The chrome's own parts of the canvas and the consoles: the background menu's window-wide
    // hooks, the radial menu over the window, the mini map above the zoom control and the usage
    // chip in the top bar.
    bridge.menus().hooks.compose = [&window] {
        if (window.boardActions().compose)
            window.boardActions().compose();
    };
    // Cards the radial menu adds at the clicked point, as the rails' armed cards place them.
    const auto placeCard = [&bridge](const Spawner::Armed& card, QPointF at) -> std::optional<QUuid> {
        BoardDocument* document = bridge.document();
        if (!document || !card.place)
            return std::nullopt;
        const std::size_t before = document->board().tiles.size();
        card.place(*document, at);
        if (document->board().tiles.size() == before)
            return std::nullopt;
        return document->board().tiles.back().id;
    };
    bridge.menus().hooks.addWeb = [placeCard](QPointF at) { placeCard(Chrome::webCard(), at); };
    bridge.menus().hooks.addMemory = [placeCard, mode = &m_orchestration.connectMode()](QPointF at) {
        return placeCard(Chrome::memoryCard(mode), at);
    };
    if (ContentLayers* layers = window.layers()) {
        auto* radial = new RadialMenuView(
            m_radial,
            {[&bridge](QPointF point, bool more) { return bridge.menus().backgroundItems(point, more); },
             [&bridge] { return bridge.document() && bridge.document()->board().repo.has_value(); }});
        layers->setLayer(Layer::radialMenu, radial, [radial] { return radial->wanted(); });
        QObject::connect(radial, &RadialMenuView::wantedChanged, layers, &ContentLayers::refresh);
        layers->setLayer(Layer::mapAndZoom, new MiniMap(m_orchestration.openBoard(), canvas));
        layers->topBar()->setUsageChip(new UsageChip);
        // The rails and the top bar's panels float over the board: a console printing under
        // one leaves the panel's opaque inside out of its repaints.
        for (RailPanel* panel : {layers->leftRail()->panel(), layers->rightRail()->panel()})
            canvas->addCover(panel, [panel] { return panel->solid(); });
        for (auto& [widget, solid] : layers->topBar()->covers())
            canvas->addCover(widget, std::move(solid));
    }
    // The code and document studios over the board, and the document card.
    StudioInstaller::install(window.overlayHost(), m_orchestration.openBoard(), *m_documents);

    // The command bar, the agent-team composer and the loops sheet at the bottom of the board.
    OrdersStack* stack = OrdersInstaller::install(window, lifecycle, orders, m_orchestration.commands(), autopilot);
    // A reply in the orders thread leads to its console.
    if (stack)
        QObject::connect(stack->commandBar()->threadView(), &ThreadView::focusRequested, canvas, &CanvasView::focusTile);
    // The loop panel in that stack, the running loops on the right rail, and the autopilot.
    LoopsInstaller::install(window, stack, m_orchestration.openBoard(), *m_loops, orders);
    // The git panel in its layer, the branches card and its canvas menu entry.
    GitInstaller::install(window.layers(), &bridge, m_orchestration.openBoard(), m_state.overlays);

}

AppRoot::~AppRoot() = default;

void AppRoot::show()
{
    m_window->detectInstalledAgents();
    m_window->show();
}

} // namespace vesk
