#pragma once
// The parts of a tile an edit of the open board touched (BoardDocument::Part / Parts), on their
// own so that headers passing them along need not include the document.
#include <QFlags>

namespace vesk {

enum class TilePart : unsigned {
    frame = 1 << 0,    // position and size
    title = 1 << 1,
    payload = 1 << 2,  // what a card shows: checklist, kanban, events, questions, text, url, ...
    session = 1 << 3,  // sessionID
    links = 1 << 4,    // links and lead
    launch = 1 << 5,   // command, cwd, initialPrompt, profile, worktree, autopilot
    other = 1 << 6,
    all = (1 << 7) - 1,
};
Q_DECLARE_FLAGS(TileParts, TilePart)
Q_DECLARE_OPERATORS_FOR_FLAGS(TileParts)

} // namespace vesk
