#include "app/instance_lock.h"
#include "app/main/app_root.h"
#include "ui_kit/theme.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/vesk_alert.h"
#include "ui_kit/web_engine_start.h"
#include "ui_kit/web_views.h"
#include "common/login_environment.h"
#include "common/paths.h"
#include "common/std/group_guard.h"
#include "common/std/heap.h"
#include "common/std/log.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"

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
    vesk::Theme::applyFonts();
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
    // The application's one event loop runs until the notice is answered.
    vesk::alertPrompts().ask(vesk::Question{title, lock.problem(), {QStringLiteral("OK")}, std::nullopt, {}, std::nullopt},
                             &app, [](const vesk::Answer&) { QCoreApplication::exit(1); });
    app.exec();
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // What we start for the user ends with us, however we end: the watcher is made now, while
    // this process is small.
    vesk::GroupGuard::start();
    // A peer that goes away mid-write must never end the application.
    std::signal(SIGPIPE, SIG_IGN);
    // The window's pictures, copied every frame, reuse the pages of the frame before.
    vesk::Heap::keepLargeBlocks();
    // Memory freed by one thread's allocations is reused by the others.
    vesk::Heap::fewArenas();

    // Before any window: two instances on one data root would overwrite each other's boards.
    const vesk::InstanceLock lock(vesk::Paths::dataRoot());
    if (!lock.held())
        return refuseToStart(argc, argv, lock);

    // API keys and tokens stay out of what the web engine starts; consoles get them from the
    // user's login shell as before.
    vesk::dropCredentialsFromEnvironment();
    // Whether web views can be made is found while the window is built.
    vesk::WebViews::decideSoon();

    // The drawing editor page's scheme must be known to the web engine before it starts.
    vesk::InkSchemeHandler::registerScheme();
    // The GL context the web engine shares with its windows comes with the first web page, not
    // with the application: a board without web pages starts without the GL driver.
    vesk::WebEngineStart::deferSharedContext();
    QApplication app(argc, argv);
    setUpApplication();

    // The owners of the open board's orchestration, handed to the application.
    vesk::Orchestration orchestration;
    vesk::AppRoot root(orchestration);
    root.show();
    return app.exec();
}
