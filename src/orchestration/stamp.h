#pragma once
// Stamping a preset onto a board: one tile per node at a free place, the preset's groups as
// board groups, references turned into ids, accounts and fresh sessions for the new consoles,
// empty content for new cards, and for nodes marked isolated their own git worktree.
//
// It is two steps so that git never runs on the main thread: `makeCopies` makes the
// worktrees (blocking; on a worker), then `apply` adds everything in one board edit on the
// main thread. `copiesAsync` runs the first step on a worker and hands the result back.
#include "board/board_fwd.h"
#include "git/worktrees.h"
#include "orchestration/presets.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>

namespace vesk::Stamp {

// The repository copies made for a stamp.
struct Copies {
    std::map<int, Worktrees::Copy> made;  // by node index
    QString base = QStringLiteral("the main branch");
    int asked = 0;  // how many nodes wanted one
    // A sentence for the user when fewer copies were made than asked; empty otherwise.
    QString shortfall() const;
};

// The nodes that want their own copy: index -> title.
std::map<int, QString> wanted(const Preset& preset);

// Makes the copies in `repo` (an empty answer when git refuses it). Blocks while git runs:
// call it off the main thread.
Copies makeCopies(const QString& repo, const Preset& preset);

// Runs makeCopies on a worker; `done` gets the answer on the main thread, unless `guard` is
// gone by then.
void copiesAsync(const QString& repo, const Preset& preset, QObject* guard, std::function<void(Copies)> done);

// Adds the preset to the board in `e` with the copies made beforehand. Account entries apply
// to "claude" nodes only. Returns the preset's agent count, or 0 (and no change) on a board
// without a repository folder. Links that name nothing and groups left empty are dropped once
// at the end.
int apply(BoardEdit& e, const Preset& preset, const std::map<int, QUuid>& accounts, const Copies& copies);

// Both steps on the calling thread (blocks while git runs when a node is isolated).
int stamp(BoardEdit& e, const Preset& preset, const std::map<int, QUuid>& accounts);

// The preset as deployed with "own copy for each agent": every lane that no node names as its
// lead is isolated; the leads keep their own flag.
Preset withCopies(Preset preset);

// The number a reference ("n3", "g1") carries after its first character; none when the rest
// is empty or not a decimal integer that fits.
std::optional<int> refNumber(const QString& ref);

} // namespace vesk::Stamp
