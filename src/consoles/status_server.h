#pragma once
// The receiving end of live status: a Unix-domain socket ("vesk.sock" in the agent folder) to
// which the hook script sends one line per hook event: the console's tile id, a space and the
// event's JSON. Each line becomes an AgentStatus, posted as Events::AgentStatusChanged on the
// event bus, which delivers it on the main thread.
#include "common/agent_status.h"

#include <QString>
#include <QUuid>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk::StatusServer {

// The agent folder: ~/.vesk, or "dot-vesk" in the data root when $VESK_HOME is set.
QString dir();
// "vesk.sock" in the agent folder.
QString socket();

// How long a hook client may take, and how many are held at once.
struct Limits {
    std::chrono::milliseconds firstByte{1000};
    std::chrono::milliseconds idle{1000};
    std::chrono::milliseconds connection{3000};
    std::size_t maxConnections = 0;  // 0: a share of the descriptor limit
};

// Opens the socket and serves it on the thread "vesk.status" for the life of the process; all
// connections side by side, so idle or slow clients hold up no hook line. Without a socket
// (another instance serves it, or it cannot be made; the reason is logged) there is no live
// status. Only the first call does anything, with its limits. Returns whether the socket is
// served.
bool start();
bool start(const Limits& limits);

// One parsed hook line.
struct Event {
    QUuid tile;
    AgentStatus status;
    QString reply;
    std::optional<QUuid> session;
    bool operator==(const Event&) const = default;
};

// The event a hook line stands for; nothing for a line that does not parse or an event that
// does not map to a status.
std::optional<Event> parse(std::string_view line);

} // namespace vesk::StatusServer
