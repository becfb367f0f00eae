#pragma once
// The one way tiles leave the board from the canvas: a single tile (its close button, the
// `close` command, a kill order), the selection (the delete key) and a group (its close
// button, `closeGroup`). Each asks first when that is the rule, then removes the tiles in one
// edit of the live document, stops each removed console with its whole process group, drops
// the tiles from the selection, ends connect mode when its tile went, and releases each removed
// tile's worktree off the main thread (a copy with uncommitted or untracked work is kept, and a
// note in the orders thread `notes` says so; none: the note goes nowhere).
//
// Main thread only. Questions go to the `Prompts` given; they are answered after the call has
// returned, and then everything is looked up again by id in the live document, so an edit that
// arrived while the question was open is neither lost nor undone. A refused question changes
// nothing; so does an answer that comes after the document has gone. The routines answer
// whether they removed tiles at once or put a question whose answer may remove them.

#include <QList>
#include <QUuid>

#include <functional>

class QThreadPool;

namespace vesk {

class BoardDocument;
class ConnectMode;
class ConsoleRegistry;
class OrderThread;
class Prompts;
class Selection;

namespace TileClosing {

// What a removal reaches beyond the document: the consoles, whose programs stop with their
// tiles, and connect mode, which ends when its tile goes.
struct Owners {
    ConsoleRegistry& consoles;
    ConnectMode& connectMode;
};

// Whether the tile's console in `consoles` runs a program right now.
bool running(const ConsoleRegistry& consoles, const QUuid& tile);

// Closes one tile; asks "Close <title>?" only while its console runs. False for an unknown
// tile, and when it would ask without `prompts`.
bool closeTile(const Owners& owners, BoardDocument& document, Selection* selection, const QUuid& tile,
               Prompts* prompts, OrderThread* notes);

// Closes the selected tiles: nothing for none, the single-tile close for one, one question for
// two or more. False when nothing was removed or asked.
bool closeSelection(const Owners& owners, BoardDocument& document, Selection& selection, Prompts* prompts,
                    OrderThread* notes);

// Closes every member of the group; asks unless it is one member that does not run.
bool closeGroup(const Owners& owners, BoardDocument& document, Selection* selection, const QUuid& group,
                Prompts* prompts, OrderThread* notes);

// The common last step, without a question: removes the tiles of `ids` that are on the board,
// in order and in one edit, and does everything that follows a removal. Returns the ids removed.
QList<QUuid> remove(const Owners& owners, BoardDocument& document, Selection* selection, const QList<QUuid>& ids,
                    OrderThread* notes);

// The pool git work of the canvas runs on (worktree release and creation). It belongs to the
// application object, so quitting waits for the gits still running.
QThreadPool& gitPool();

} // namespace TileClosing

} // namespace vesk
