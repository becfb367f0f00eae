#pragma once
// An agent's live state, as its hook events report it and as the board shows it.
#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

namespace vesk {

class AgentStatus {
public:
    enum Value { working, needsYou, ready, error, idle };

    constexpr AgentStatus(Value value = idle) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "WORKING", "NEEDS YOU", "READY", "ERROR", "IDLE".
    QString rawValue() const;

    // Exactly the five raw values, nothing else.
    static std::optional<AgentStatus> fromRawValue(const QString& rawValue);

    // The status a hook event stands for; nothing for an event that says nothing about the
    // agent's state. Never `idle`: that one is the status pass's own.
    static std::optional<AgentStatus> fromHook(const QString& hookEvent, const std::optional<QString>& notificationType);

private:
    Value m_value;
};

inline size_t qHash(AgentStatus status, size_t seed = 0) { return ::qHash(int(AgentStatus::Value(status)), seed); }

} // namespace vesk

Q_DECLARE_METATYPE(vesk::AgentStatus)
