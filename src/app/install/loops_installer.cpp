/*
 * Hands the stack a maker for the loop panel, which runs each time the stack needs one, and pushes
 * the size of the active loops list to the right rail, once at install and again on each change.
 */
#include "app/install/loops_installer.h"

#include "app/ui/content_layers.h"
#include "app/ui/main_window.h"
#include "app/ui/right_rail.h"
#include "automation/loop_engine.h"
#include "automation/ui/loop_panel.h"
#include "orders/ui/bottom_panel.h"
#include "app/install/orders_installer.h"

#include <QPointer>

namespace vesk::LoopsInstaller {

void install(MainWindow& window, OrdersStack* stack, OpenBoard& board, Loops& loops, Orders& orders)
{
    if (stack)
        stack->setLoopsPanel([&board, &loops, &orders](std::function<void()> close) -> QWidget* {
            return LoopPanel::inFrame(board, loops, orders, std::move(close));
        });
    QPointer<MainWindow> guarded(&window);
    // Layers and rail are looked up on every call, and a missing one merely skips the update.
    const auto count = [guarded, &loops] {
        if (guarded && guarded->layers() && guarded->layers()->rightRail())
            guarded->layers()->rightRail()->setActiveLoops(int(loops.active().size()));
    };
    QObject::connect(&loops, &Loops::activeChanged, &window, count);
    // activeChanged tells only of later changes, so the rail gets its first number here.
    count();
}

} // namespace vesk::LoopsInstaller
