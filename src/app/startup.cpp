#include "app/startup.h"

#include "app/child_processes.h"
#include "consoles/claude_config.h"
#include "consoles/console_registry.h"
#include "consoles/console_status.h"
#include "consoles/hook_installer.h"
#include "consoles/status_server.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "platform/notify/desktop_notifier.h"
#include "tools/agent_tools.h"

#include <QCoreApplication>

namespace vesk::Startup {

void start(BoardLifecycle& lifecycle, Orders& orders, AgentTools::Socket& tools,
           const std::function<void()>& installWheel, AgentTools::Readers readers)
{
    StatusServer::start();
    // Live status left on: hooks that went missing since (claude's folder made afresh, a
    // settings file replaced) are put back before any console starts.
    HookInstaller::ensureWhileOn(ClaudeConfig::allDirs());
    readers.orders = &orders;
    tools.start(std::move(readers));
    // The status pass runs from here on, whenever a console's status can move; its needs-you notifications and the
    // launcher count go to the session bus (without one, nowhere).
    ConsoleStatus& consoles = orders.consoles();
    if (!consoles.notifier())
        consoles.setNotifier(new DesktopNotifier(DesktopNotifier::sessionBus()));
    // What reading cut of a board past its limits shows in the thread once the board is on
    // screen.
    QObject::connect(&lifecycle, &BoardLifecycle::cut, &lifecycle,
                     [owners = &orders](const QString& note) { owners->thread().note(note); });
    // A board file another program changed, replaced by the next save: said once in the thread.
    QObject::connect(&lifecycle, &BoardLifecycle::changedElsewhere, &lifecycle,
                     [owners = &orders](const QString& note) { owners->thread().note(note); });
    lifecycle.start();
    if (installWheel)
        installWheel();
}

void finish(BoardLifecycle& lifecycle, ConsoleRegistry* consoles)
{
    if (lifecycle.started())
        lifecycle.saveNow();
    // Everything started for the user is stopped side by side, within one grace period: the
    // consoles are closed through their owner, which forgets them (their terminals hang up, their
    // groups get SIGTERM), then every group still running, theirs included, is followed until it
    // is gone and killed when the grace is over. The consoles' leaders are collected last.
    if (consoles)
        consoles->closeAll();
    ChildProcesses::stopAll();
    if (consoles)
        consoles->shutdown();
}

} // namespace vesk::Startup
