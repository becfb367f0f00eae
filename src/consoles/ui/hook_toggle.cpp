#include "consoles/ui/hook_toggle.h"

#include "common/prompts.h"
#include "consoles/console_status.h"
#include "consoles/hook_installer.h"

#include <QUuid>

namespace vesk::HookInstaller {

void toggle(ConsoleStatus& consoles, bool on, Prompts& prompts, QObject* context,
            std::function<void(const QUuid& tile)> restart)
{
    setEnabled(on);
    if (!on) {
        // Forgotten, and shown so at once: a console whose last hook said working or error
        // shows what its screen says, not that.
        consoles.setHookStatus({});
        consoles.tick();
    }
    const QList<QUuid> running = runningAgents(consoles);
    if (!on || running.isEmpty())
        return;
    prompts.ask(Question{QStringLiteral("Live status enabled"),
                         QStringLiteral("Running agents (%1) will see the hooks after a restart. "
                                        "Conversations will continue.")
                             .arg(running.size()),
                         {QStringLiteral("Restart"), QStringLiteral("Later")}, std::nullopt, {}, std::nullopt},
                context, [&consoles, running, restart = std::move(restart)](const Answer& a) {
                    if (!a.is(0) || !restart)
                        return;
                    // The agents asked about that still run now.
                    const QList<QUuid> now = runningAgents(consoles);
                    for (const QUuid& tile : running)
                        if (now.contains(tile))
                            restart(tile);
                });
}

} // namespace vesk::HookInstaller
