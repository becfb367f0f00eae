#pragma once
// The application put together: the services, the consoles of the open board, the orders
// owners over their terminals, the window's UI state (studio flags, spawner, drawing tool, radial
// menu, the welcome and feedback sheets), its loops, drawing state and studios, the open board's
// lifecycle, the window with its board canvas, and every subsystem's views installed into it.
// main() builds one over its QApplication; the end-to-end tests build it the same way. Main
// thread.
#include "app/board_lifecycle.h"
#include "app/feedback.h"
#include "app/welcome.h"
#include "canvas/ui/radial_menu.h"
#include "consoles/ui/terminal_wheel.h"
#include "shell/window_state.h"
#include "tools/agent_tools.h"
#include "ui_kit/alert_prompts.h"

#include <memory>

namespace vesk {

class BoardCanvas;
namespace CalendarScheduler {
class Scheduler;
}
class CanvasView;
class ConsoleRegistry;
class FramePacer;
class DocumentStudio;
class Ink;
class Loops;
class MainWindow;
class NoteStudio;
class Orchestration;
class Orders;
class Prompts;

class AppRoot {
public:
    // Starts the services, opens the start-up board and builds the window (not shown yet), on
    // the orchestration owners `orchestration` (built by main, outliving the application).
    explicit AppRoot(Orchestration& orchestration);
    ~AppRoot();
    AppRoot(const AppRoot&) = delete;
    AppRoot& operator=(const AppRoot&) = delete;

    // Looks for the installed agents and shows the window.
    void show();

    BoardLifecycle& lifecycle() { return m_lifecycle; }
    MainWindow& window() { return *m_window; }
    // Holds the window's repaints to one per frame.
    FramePacer& framePacer() { return *m_pacer; }
    CanvasView& canvas() { return *m_canvas; }
    BoardCanvas& bridge() { return *m_bridge; }
    ConsoleRegistry& consoles() { return *m_consoles; }
    Orders& orders() { return *m_orders; }
    Loops& loops() { return *m_loops; }
    Ink& ink() { return *m_ink; }
    NoteStudio& notes() { return *m_notes; }
    DocumentStudio& documents() { return *m_documents; }

    // The questions every view puts to the user.
    Prompts& prompts() { return m_prompts; }
    // The window's UI state.
    WindowState& windowState() { return m_state; }
    RadialMenu& radialMenu() { return m_radial; }
    Welcome& welcome() { return *m_welcome; }
    Feedback& feedback() { return m_feedback; }

private:
    Orchestration& m_orchestration;
    AlertPrompts m_prompts;
    // Before the orders owners, which read its terminals, and gone after them.
    std::unique_ptr<ConsoleRegistry> m_consoles;
    std::unique_ptr<Orders> m_orders;
    // The agents' tool socket; it reads through the orders owners, so it ends before them.
    AgentTools::Socket m_tools;
    // Hands the wheel over reporting terminals to their programs.
    TerminalWheel::Monitor m_wheel;
    // Sends the calendar cards' orders through the orders owners, so it ends before them.
    std::unique_ptr<CalendarScheduler::Scheduler> m_calendar;
    // The window's own state, handed to its views; it outlives the window.
    WindowState m_state;
    std::unique_ptr<Loops> m_loops;
    std::unique_ptr<Ink> m_ink;
    std::unique_ptr<NoteStudio> m_notes;
    std::unique_ptr<DocumentStudio> m_documents;
    BoardLifecycle m_lifecycle;
    RadialMenu m_radial;
    std::unique_ptr<Welcome> m_welcome;  // made once the board store is read
    Feedback m_feedback;
    std::unique_ptr<MainWindow> m_window;
    FramePacer* m_pacer = nullptr;  // owned by the window
    CanvasView* m_canvas = nullptr; // the window's board area owns it
    std::unique_ptr<BoardCanvas> m_bridge;
};

} // namespace vesk
