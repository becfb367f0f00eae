#pragma once
// Wires between tiles: which ones a board has, where they run, and which of them a message
// lights up. The wire layer draws what these functions decide; nothing here paints.
//
// A wire runs from the tile that holds a link (or the console that serves a web page, or the
// lead that reports to an orchestrator) to the linked tile or to the halo of a linked group.
// Its ends are the frames of the views at both ends, so a wire follows a tile or a halo while
// it is dragged, before the board itself changes.
#include "board/board_fwd.h"
#include "board/card_kind.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vesk::Wires {

// The colours a wire or a group can take; the views map them to the theme's colours.
using Colour = CardColour;

// The six group colours, in order: lilac, teal, rose, periwinkle, peach, sage.
const std::array<Colour, 6>& groupPalette();
// A group's palette index: its own colour index, else its position in the board's group list,
// modulo the palette size (never negative).
int paletteIndex(const BoardGroup& group, int position);

// The halo around a group: the union of its members' frames grown by 14 points on the sides
// and at the bottom and by 34 points on top (the header).
QRectF haloFrame(const QRectF& membersUnion);
// The inverse: the members' area inside a halo frame.
QRectF haloContent(const QRectF& halo);

struct Wire {
    QRectF from;                 // frame of the view at the source end
    QRectF to;                   // frame of the view at the target end (a tile or a halo)
    Colour colour = Colour::accent;
    std::optional<QUuid> source; // tile at the source end
    std::optional<QUuid> target; // tile or group at the target end
    QString kind;                // "web", "lead", or the kind of the tile holding the link

    friend bool operator==(const Wire&, const Wire&) = default;
};

// The frame of the view shown for an id, none when it has no view.
using Frames = std::function<std::optional<QRectF>(const QUuid&)>;

// The card kinds whose links draw wires, with their colour (board/card_kind.h; orchestrators
// have none).
std::optional<Colour> kindColour(const QString& kind);
bool holdsWires(const QString& kind);

// Every wire of a board, in order: web wires, then card (and orchestrator) wires, then lead
// wires. A wire is made only when both ends have a view: `tileFrame` answers for tiles,
// `haloFrame` for groups. Links held by consoles, and by kinds not listed, draw nothing.
std::vector<Wire> build(const std::vector<Tile>& tiles, const std::vector<BoardGroup>& groups,
                        const Frames& tileFrame, const Frames& haloFrame);

// The curve of a wire: it leaves and enters at the middle of the facing edges and bends out at
// least 40 points from each edge. `c1` and `c2` are the control points of one cubic curve.
struct Route {
    QPointF start, end, c1, c2;
    // The curve's control polygon bounds (the curve lies inside it).
    QRectF bounds() const;
    // The point at `t` in [0, 1] along the curve.
    QPointF at(double t) const;
};
Route route(const QRectF& from, const QRectF& to);

// How long a packet travels along a route: the straight distance × 1.2 ÷ 900 seconds, at least
// 0.45 and at most 1.0.
double packetSeconds(const Route& r);

// Whether a wire end names `tile` itself or a group among `groups` that holds it.
bool endMatches(const std::optional<QUuid>& end, const QUuid& tile, const std::vector<BoardGroup>& groups);

// One packet to play: the wire's index in the list and its direction.
struct Pulse {
    int wire = 0;
    bool reverse = false;
    friend bool operator==(const Pulse&, const Pulse&) = default;
};
// The packets a message from `from` to `to` (or to no known tile) plays: forward along every
// wire `from` holds to `to` or to a group holding it; backward along every wire `to` holds to
// `from` (or to a group holding it); with no destination, backward along every orchestrator
// wire that reaches `from` directly or through its group.
std::vector<Pulse> pulses(const std::vector<Wire>& wires, const std::vector<BoardGroup>& groups,
                          const QUuid& from, const std::optional<QUuid>& to);

// Announces a message leaving tile `from` for tile `to` (none when unknown): posts the
// wire-pulse event. Whether a wire lights up is up to the canvas.
void flow(const QUuid& from, const std::optional<QUuid>& to);

// The user default "reduceMotion" (default off): packets are not animated while it is on.
bool reduceMotion();

} // namespace vesk::Wires

namespace vesk {
class Orchestration;
}

namespace vesk::Connect {

// Whether a tile is offered in connect mode: an agent console of the catalogue ("claude",
// "codex", "gemini") other than the tile whose links are being edited.
bool isTarget(const Tile& tile, const std::optional<QUuid>& connecting);

// The connect state of a target (a tile or a group) for the tile in connect mode: none outside
// connect mode, else whether that tile's links hold the target (false when it is missing).
std::optional<bool> linkState(const std::vector<Tile>& tiles, const std::optional<QUuid>& connecting,
                              const QUuid& target);

// A connect click on `target`: outside connect mode of `orchestration` it does nothing and
// returns false. Otherwise it sends toggleLink from the tile in connect mode to the target
// through its command channel, ends connect mode unless `keepConnecting` (Shift held), and
// returns true.
bool click(Orchestration& orchestration, const QUuid& target, bool keepConnecting);

} // namespace vesk::Connect
