#pragma once
// Every named notification of the application, declared once with the payload it carries.
// Post and observe them through the event bus by type:
//
//     EventBus::shared().post<Events::FocusTile>(tile.id);
//     EventBus::shared().observe<Events::FocusTile>(this, [this](const QUuid& id) { ... });
//
// An event whose Payload is void carries nothing: post<Events::ResumeAll>() and an observer
// that takes no argument.
#include "common/agent_status.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include <optional>

namespace vesk::Events {

// ---- The board canvas ------------------------------------------------------------------

// "in", "out" and "fit"; any other text returns to 100 %.
struct Zoom {
    static constexpr char name[] = "VeskZoom";
    using Payload = QString;
};

// Paste the clipboard at a board point, or where the canvas chooses when there is none.
struct Paste {
    static constexpr char name[] = "VeskPaste";
    using Payload = std::optional<QPointF>;
};

// Files dropped at a board point, as if dragged there; nothing happens without a point.
struct DropFiles {
    static constexpr char name[] = "VeskDropFiles";
    struct Payload {
        QList<QUrl> urls;
        std::optional<QPointF> point;
        friend bool operator==(const Payload&, const Payload&) = default;
    };
};

// Scroll so that a board point is in the middle of the view.
struct CenterOn {
    static constexpr char name[] = "VeskCenterOn";
    using Payload = QPointF;
};

// Fit the view to these tiles.
struct FrameTiles {
    static constexpr char name[] = "VeskFrameTiles";
    using Payload = QList<QUuid>;
};

// Dissolve the group whose halo is selected.
struct UngroupSelected {
    static constexpr char name[] = "VeskUngroupSelected";
    using Payload = void;
};

// Something was armed or disarmed in the spawner.
struct SpawnerChanged {
    static constexpr char name[] = "VeskSpawnerChanged";
    using Payload = void;
};

// ---- The orders registry ---------------------------------------------------------------

// Bring a tile into view and give it the focus.
struct FocusTile {
    static constexpr char name[] = "VeskFocusTile";
    using Payload = QUuid;
};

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

// Every console resumes its conversation.
struct ResumeAll {
    static constexpr char name[] = "VeskResumeAll";
    using Payload = void;
};

// ---- Consoles --------------------------------------------------------------------------

// Restart the console of this tile.
struct RestartTile {
    static constexpr char name[] = "VeskRestartTile";
    using Payload = QUuid;
};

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

// ---- The drawing layer -----------------------------------------------------------------

// Call the drawing editor's function `fn` with `args`.
struct InkMarkup {
    static constexpr char name[] = "VeskInkMarkup";
    struct Payload {
        QString fn;
        QVariantList args;
        friend bool operator==(const Payload&, const Payload&) = default;
    };
};

// Export the whole drawing as a PNG image.
struct InkExportPNG {
    static constexpr char name[] = "VeskInkExportPNG";
    using Payload = void;
};

// Export the selected part of the drawing.
struct InkExportSelection {
    static constexpr char name[] = "VeskInkExportSelection";
    using Payload = void;
};

} // namespace vesk::Events
