#pragma once
// Every named notification of the application, declared once with the payload it carries.
// Post and observe them through the event bus by type:
//
//     EventBus::shared().post<Events::LocalServer>({tile, url});
//     EventBus::shared().observe<Events::LocalServer>(this, [this](const Events::LocalServer::Payload& p) { ... });
//
// An event whose Payload is void carries nothing: post<Events::SpawnerChanged>() and an
// observer that takes no argument. The bus carries notifications only (something happened);
// a request to one part (zoom, focus a tile, restart a console, ...) is a call of its owner or
// a signal the composition root connects to it.
#include "common/agent_status.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vesk::Events {

// ---- The board canvas ------------------------------------------------------------------

// Something was armed or disarmed in the spawner.
struct SpawnerChanged {
    static constexpr char name[] = "VeskSpawnerChanged";
    using Payload = void;
};

// ---- The orders registry ---------------------------------------------------------------

// A tile's status changed; no status when the tile's console went away.
struct TileStatusChanged {
    static constexpr char name[] = "VeskTileStatusChanged";
    struct Payload {
        QUuid tile;
        std::optional<AgentStatus> status;
        friend bool operator==(const Payload&, const Payload&) = default;
    };
};

// A console's program answers on a local address.
struct LocalServer {
    static constexpr char name[] = "VeskLocalServer";
    struct Payload {
        QUuid tile;
        QString url;
        friend bool operator==(const Payload&, const Payload&) = default;
    };
};

// ---- Consoles --------------------------------------------------------------------------

// One hook event of an agent, as the live-status socket received it.
struct AgentStatusChanged {
    static constexpr char name[] = "VeskAgentStatusChanged";
    struct Payload {
        QUuid tile;
        AgentStatus status;
        QString reply;
        std::optional<QUuid> session;
        friend bool operator==(const Payload&, const Payload&) = default;
    };
};

// ---- Wires -----------------------------------------------------------------------------

// A packet along the wire from one tile to another (or to none).
struct WirePulse {
    static constexpr char name[] = "VeskWirePulse";
    struct Payload {
        QUuid from;
        std::optional<QUuid> to;
        friend bool operator==(const Payload&, const Payload&) = default;
    };
};

} // namespace vesk::Events
