#pragma once
// The memory card's rules: a tile of kind "memory" that brings one repository's project memory
// to the consoles wired to it (directly or through a group, like an orchestrator's team). It
// holds no facts of its own: it shows and sends what the store holds at that moment, the
// repository's facts followed by those kept for every repository. Main thread only.
#include "automation/project_memory.h"
#include "board/board_fwd.h"
#include "board/placement.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {
class Orders;
}

namespace vesk::MemoryCards {

inline const QSizeF kSize{340, 300};
// The budget of one briefing, in characters.
inline constexpr int kBriefingLimit = 3400;

// The new memory tile for the board ("Memory", 340 x 300, cwd the repository folder, an empty
// list of links): at `point` (its top-left corner) unless the card there would come within 20
// of anything occupied, else at a free place clear of the drawings. Nothing without a
// repository folder.
std::optional<Tile> make(const Board& board, const BoardOps::Placement& placement, const std::optional<QPointF>& point);
// Adds it; its id, or nothing (and no change) without a repository folder.
std::optional<QUuid> add(BoardEdit& e, const std::optional<QPointF>& point = std::nullopt);
std::optional<QUuid> add(BoardDocument& document, const std::optional<QPointF>& point = std::nullopt);

// What the card of the repository in `cwd` shows and sends: the repository's facts, then the
// facts of every repository, leaving out those whose text is blank.
std::vector<Fact> facts(MemoryStore& store, const QString& cwd);
// The repository's name: the last component of `cwd`.
QString repoName(const QString& cwd);

// "3 facts", "1 facts".
QString countText(int facts);
// "Connected: Claude 1, Codex 2", or the hint to connect consoles when there are none.
QString connectionText(const std::vector<Tile>& agents);
// Whether "Connect" can start: some tile of the board is an agent console.
bool canConnect(const Board& board);

// How one send went.
struct Sent {
    int received = 0;    // free running consoles that got the briefing
    int busy = 0;        // running consoles that were working
    int notRunning = 0;  // connected consoles without a running process
    friend bool operator==(const Sent&, const Sent&) = default;
};
// "Received: 2 · busy: 1 · not running: 1" (zero parts left out), or "Sent to nobody".
QString report(const Sent& sent);

// Sends the briefing of `facts` to the connected consoles that run and are not working (one
// that waits for the user counts as free: delivery queues it), each once, with a packet along
// its wire, through `orders`. Nothing when there are no facts.
Sent push(Orders& orders, const Board& board, const QUuid& card, const std::vector<Fact>& facts);

} // namespace vesk::MemoryCards
