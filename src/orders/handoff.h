#pragma once
// Moving work between agent consoles: a handoff asks a claude console for a brief of its task
// and starts a successor with it; a forward sends the last replies of claude consoles to
// another console or to a new one; pause interrupts every working agent and resume tells the
// interrupted ones to go on. Texts reach consoles through Delivery::deliver, never with a lead.
// Every outcome not visible on the board is a note in the thread of `orders`. Main thread only.
#include "board/board_fwd.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <vector>

namespace vesk {

class BoardDocument;
class Orders;

namespace Handoff {

// Asks `source` (a claude console) for a brief and, once it arrives (the delivery's limits().briefSeconds
// at most), adds a console of `agent` to the right of the source with the brief in its first
// prompt. Returns at once; a board document that goes meanwhile gets no successor.
void handoff(Orders& orders, BoardDocument& document, const Tile& source, const Agent& agent);

// Sends the last reply of each source (every one with a session), within a budget, to the console
// titled `target` (a name key), or to a new console when `target` is an agent id.
void forward(Orders& orders, BoardDocument& document, const std::vector<Tile>& sources, const QString& target);

// Sends Escape to every agent console of `board` that is working and adds them to `paused`.
void pauseAll(Orders& orders, const Board& board, QSet<QUuid>& paused);
// Tells the paused consoles that still run to continue, and forgets every paused id.
void resumeAll(Orders& orders, const Board& board, QSet<QUuid>& paused);

// The texts sent to agents.
QString briefRequest();
QString successorPrompt(const QString& sourceTitle, const QString& brief);
QString resumeText();

// The first `count` characters (grapheme clusters) of `text`, and how many it holds.
std::pair<QString, int> firstCharacters(const QString& text, int count);

} // namespace Handoff

} // namespace vesk
