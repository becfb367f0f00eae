/*
 * Applies the live-status switch step by step: the hooks are put in or taken out first, then the
 * stored states are cleared when turning off, or a restart is offered when turning on. Only a
 * failed install ends the sequence early. The restart offer is answered later, in a callback, so a
 * true result says nothing about whether agents were restarted.
 */
#include "consoles/ui/hook_toggle.h"

#include "common/prompts.h"
#include "common/settings.h"
#include "consoles/claude_config.h"
#include "consoles/console_status.h"
#include "consoles/hook_installer.h"

#include <QUuid>

namespace vesk::HookInstaller {

bool toggle(ConsoleStatus& consoles, bool on, Prompts& prompts, QObject* context,
            std::function<void(const QUuid& tile)> restart)
{
    if (!setEnabled(on) && on) {
        // Nothing would report: the switches must not say otherwise.
        Settings::shared().setValue(QStringLiteral("liveStatus"), false);
        prompts.ask(Question{QStringLiteral("Live status could not be turned on"),
                             QStringLiteral("Vesk could not add its hooks to %1. Check that the folder and the file "
                                            "are yours and hold valid JSON, then try again.")
                                 .arg(ClaudeConfig::defaultDir() + QStringLiteral("/settings.json")),
                             {QStringLiteral("OK")}, std::nullopt, {}, std::nullopt},
                    context, [](const Answer&) {});
        return false;
    }
    if (!on) {
        // Forgotten, and shown so at once: a console whose last hook said working or error
        // shows what its screen says, not that.
        consoles.setHookStatus({});
        consoles.tick();
    }
    // This list is copied into the callback, which compares it with a fresh one when the answer
    // comes.
    const QList<QUuid> running = runningAgents(consoles);
    if (!on || running.isEmpty())
        return true;
    prompts.ask(Question{QStringLiteral("Live status enabled"),
                         QStringLiteral("Running agents (%1) will see the hooks after a restart. "
                                        "Conversations will continue.")
                             .arg(running.size()),
                         {QStringLiteral("Restart"), QStringLiteral("Later")}, std::nullopt, {}, std::nullopt},
                context, [&consoles, running, restart = std::move(restart)](const Answer& a) {
                    // Index 0 is Restart, the first button; any other answer leaves the agents
                    // running as they are.
                    if (!a.is(0) || !restart)
                        return;
                    // The agents asked about that still run now.
                    const QList<QUuid> now = runningAgents(consoles);
                    // If A and B were running, and by the answer B has ended and C has started,
                    // only A is restarted: C was never part of the question.
                    for (const QUuid& tile : running)
                        if (now.contains(tile))
                            restart(tile);
                });
    return true;
}

} // namespace vesk::HookInstaller
