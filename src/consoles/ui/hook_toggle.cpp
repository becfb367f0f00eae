#include "consoles/ui/hook_toggle.h"

#include "ui_kit/vesk_alert.h"
#include "common/event_bus.h"
#include "consoles/hook_installer.h"
#include "orders/console_status.h"
#include "orders/orders.h"

#include <QUuid>

namespace vesk::HookInstaller {

void toggle(Orders& orders, bool on, QWidget* parent)
{
    setEnabled(on);
    if (!on) {
        // Forgotten, and shown so at once: a console whose last hook said working or error
        // shows what its screen says, not that.
        orders.consoles().setHookStatus({});
        orders.consoles().tick();
    }
    const QList<QUuid> running = runningAgents(orders);
    if (!on || running.isEmpty())
        return;
    auto alert = VeskAlert::vesk(parent);
    alert->setMessageText(QStringLiteral("Live status enabled"));
    alert->setInformativeText(QStringLiteral("Running agents (%1) will see the hooks after a restart. "
                                             "Conversations will continue.")
                                  .arg(running.size()));
    alert->addButton(QStringLiteral("Restart"));
    alert->addButton(QStringLiteral("Later"));
    if (alert->runModal() != VeskAlert::firstButton)
        return;
    for (const QUuid& tile : running)
        EventBus::shared().post<Events::RestartTile>(tile);
}

} // namespace vesk::HookInstaller
