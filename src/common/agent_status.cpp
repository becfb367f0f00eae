/*
 * Maps agent states to their fixed texts and back, and turns hook event names into states; input
 * it doesn't know gives nullopt rather than a default state.
 */
#include "common/agent_status.h"

namespace vesk {

QString AgentStatus::rawValue() const
{
    switch (m_value) {
    case working: return QStringLiteral("WORKING");
    case needsYou: return QStringLiteral("NEEDS YOU");
    case ready: return QStringLiteral("READY");
    case error: return QStringLiteral("ERROR");
    case idle: return QStringLiteral("IDLE");
    }
    return {};
}

std::optional<AgentStatus> AgentStatus::fromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps both directions in step, but a new state must be added to
    // this list too, or its text won't be recognised.
    for (Value v : {working, needsYou, ready, error, idle})
        if (AgentStatus(v).rawValue() == raw)
            return AgentStatus(v);
    return std::nullopt;
}

std::optional<AgentStatus> AgentStatus::fromHook(const QString& event, const std::optional<QString>& notificationType)
{
    if (event == u"UserPromptSubmit" || event == u"PreToolUse" || event == u"PostToolUse")
        return AgentStatus(working);
    if (event == u"PermissionRequest")
        return AgentStatus(needsYou);
    if (event == u"Notification") {
        // A missing type becomes an empty string, which matches none of the types below, so such a
        // notification yields no status.
        const QString type = notificationType.value_or(QString());
        if (type == u"permission_prompt" || type == u"elicitation_dialog" || type == u"elicitation_url_dialog"
            || type == u"agent_needs_input")
            return AgentStatus(needsYou);
        return std::nullopt;
    }
    if (event == u"SessionStart" || event == u"Stop")
        return AgentStatus(ready);
    if (event == u"StopFailure")
        return AgentStatus(error);
    return std::nullopt;
}

} // namespace vesk
