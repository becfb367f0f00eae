#pragma once
// What the planning cards share about the consoles wired to them: the agent consoles a card
// reaches (groups expanded, each console once), the caption that names them, the one-line
// form of outside text quoted in orders, and the sending of an order built from card text.
// Orders built from card text go to agent consoles only: typed into a shell or a custom
// command, the text would run as a command line. Main thread only.
#include "board/board_fwd.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {
class BoardDocument;
class Orders;
class OrderThread;
class Terminals;
}

namespace vesk::LinkedAgents {

// Whether `kind` is an agent program of the catalogue ("claude", "codex", "gemini").
bool isAgent(const QString& kind);

// The agent consoles wired to `card`: its links in order, a linked group standing for its
// members, tiles of other kinds dropped, each console once (its first place wins).
std::vector<Tile> of(const Board& board, const QUuid& card);
// The same on the open board, its tiles found by id through the document's index: what a
// card's view asks after every edit.
std::vector<Tile> of(const BoardDocument& document, const QUuid& card);

// "→ Claude1, Codex2"; empty for no consoles.
QString caption(const std::vector<Tile>& agents);

// Whether the console's process runs (its terminal is among the running `terminals`).
bool running(const Terminals& terminals, const QUuid& console);

// The tiles among `tiles` whose console runs, in the given order.
std::vector<Tile> runningOnly(const Terminals& terminals, const std::vector<Tile>& tiles);

// The running agent consoles of the board, in board order.
std::vector<Tile> runningAgents(const Terminals& terminals, const Board& board);

// `text` on one line (control characters and line breaks become spaces, « and » straight
// quotes, runs of white space one space), cut to `limit` user-perceived characters plus "…".
QString plain(const QString& text, int limit);

// Appends an order line to the orders thread.
void threadOrder(OrderThread& thread, const QString& text, const std::optional<QUuid>& tile = std::nullopt);

// Delivers an order built from card text to one console and runs a packet from the card to
// it. A console that is on the board but is no agent console gets nothing; the thread says so.
// False when the order was not handed to delivery.
bool deliver(Orders& orders, const Board& board, const QUuid& card, const QString& order, const QUuid& console, const QString& title);

} // namespace vesk::LinkedAgents
