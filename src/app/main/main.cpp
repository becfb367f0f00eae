#include "app/board_lifecycle.h"
#include "app/instance_lock.h"
#include "app/spawner.h"
#include "app/startup.h"
#include "app/termination_signals.h"
#include "app/ui/guards.h"
#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "app/ui/vesk_alert.h"
#include "app/ui/window_chrome.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "common/paths.h"
#include "common/std/log.h"
#include "consoles/ui/hook_toggle.h"
#include "consoles/ui/terminal_wheel.h"
#include "git/ui/git_views.h"
#include "orders/orders.h"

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

    QApplication app(argc, argv);
    setUpApplication();

    // The services, then the board the window opens on, before any window exists.
    vesk::BoardLifecycle lifecycle;
    vesk::Startup::start(lifecycle, [] { vesk::TerminalWheel::install(); });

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

    // The board canvas in the window's board area, following the open board.
    auto* canvas = new vesk::CanvasView;
    vesk::BoardCanvas bridge(canvas);
    bridge.placeHook = [](vesk::BoardDocument& document, QPointF click) {
        return vesk::Spawner::shared().drop(document, click);
    };
    bridge.escapeHook = [] {
        if (vesk::Spawner::shared().armed())
            vesk::Spawner::shared().setArmed(std::nullopt);
    };
    // The window's group and ungroup actions read the selection the canvas makes, and the
    // canvas shows the selection the window changes.
    QObject::connect(&bridge, &vesk::BoardCanvas::selectionChanged, &lifecycle,
                     [&lifecycle](const QSet<QUuid>& ids) { lifecycle.setSelection(ids); });
    QObject::connect(&lifecycle, &vesk::BoardLifecycle::selectionChanged, &bridge,
                     [&lifecycle, &bridge] { bridge.setSelection(lifecycle.selection()); });
    bridge.followOpenBoard();
    window.setCanvas(canvas);

    // The git panel in its layer, the branches card and its canvas menu entry.
    vesk::GitViews::install(window.layers(), &bridge);

    window.detectInstalledAgents();
    window.show();
    return app.exec();
}
