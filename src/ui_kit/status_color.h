#pragma once
// The colour of an agent's state, wherever it shows: working in the accent, needs-you amber,
// ready green, error red, idle tertiary text.
#include "common/agent_status.h"
#include "ui_kit/theme.h"

#include <QColor>

namespace vesk {

inline QColor statusColor(AgentStatus status)
{
    switch (AgentStatus::Value(status)) {
    case AgentStatus::working: return Theme::accent();
    case AgentStatus::needsYou: return Theme::amber();
    case AgentStatus::ready: return Theme::green();
    case AgentStatus::error: return Theme::red();
    case AgentStatus::idle: return Theme::textTertiary();
    }
    return Theme::textTertiary();
}

} // namespace vesk
