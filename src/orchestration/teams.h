#pragma once
// The board operations of orchestrators: adding one, wiring and unwiring, the membership rule
// and the routing of one input line.
#include "board/board_fwd.h"
#include "board/placement.h"

#include <QPointF>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// The board operations of orchestrators and teams.
namespace Teams {

// The agent kinds: only consoles of these kinds are team members.
bool isAgentKind(const QString& kind);

// The number the next orchestrator gets: one above the largest signed integer ending an
// orchestrator's title (after its last space), 1 when none does.
qint64 nextOrchestratorNumber(const std::vector<Tile>& tiles);

// The new orchestrator tile for the board ("Orchestrator N", 360 x 440, cwd the repository,
// empty links) at `point` when that spot is at least 20 clear of everything occupied, else at
// a free place. Nothing without a repository folder.
std::optional<Tile> makeOrchestrator(const Board& board, const BoardOps::Placement& placement,
                                     const std::optional<QPointF>& point);
// Adds it to the board; its id, or nothing (and no change) without a repository folder.
std::optional<QUuid> addOrchestrator(BoardEdit& e, const std::optional<QPointF>& point = std::nullopt);

// Wires `target` (a tile, a group or any id) to the owner's links, or removes its first
// occurrence when wired. False (no change) when the owner is not on the board or is the target.
bool toggleLink(Board& board, const QUuid& owner, const QUuid& target);
bool toggleLink(BoardEdit& e, const QUuid& owner, const QUuid& target);

// The orchestrator's team: its links in order, a linked group replaced by its members (one
// level), resolved to tiles, agent consoles only, each once (the first occurrence wins).
std::vector<Tile> commandedBy(const Tile& orchestrator, const std::vector<Tile>& tiles,
                              const std::vector<BoardGroup>& groups);

// The way an order from `lead` to its teammate `target` could come back to `lead`: `target`
// leads an orchestrator whose team holds `lead`, or holds a console that leads one holding
// `lead`, and so on. The consoles along the way, from `target` to the last one before `lead`
// (the shortest such way); nothing when there is none.
std::optional<std::vector<QUuid>> leadCycle(const Board& board, const QUuid& lead, const QUuid& target);

// What the order language says of one line, as routing needs it: the names mentioned (without
// "@") and the message without them, for an order with targets; nothing for any other line.
struct Mentions {
    QStringList names;
    QString text;
};
// The order language as routing reads it. Filled by the orders library (its parser and its
// resolver of names); until then no line is an order with targets.
struct RouteLanguage {
    std::function<std::optional<Mentions>(const QString& line)> mentions;
    // The agent tiles one name stands for among `tiles`, in board order.
    std::function<std::vector<Tile>(const QString& name, const std::vector<Tile>& tiles,
                                     const std::vector<BoardGroup>& groups)>
        resolve;
};
RouteLanguage& routeLanguage();

// Where one input line of an orchestrator goes: every member with the line unchanged when it is
// not an order with targets; else the members the names stand for (first name first, each
// once) with the message. `error` holds the card's message when a name is not a member.
struct Route {
    std::vector<Tile> members;
    QString text;
    std::optional<QString> error;
};
Route route(const QString& line, const std::vector<Tile>& members, const std::vector<Tile>& tiles,
            const std::vector<BoardGroup>& groups);

} // namespace Teams

} // namespace vesk
