#pragma once
// The rules of the agent-team composer: its roles and their briefs and colours, how the name
// follows the role, how a slot cycles through the accounts, where the team's consoles go, and
// the start of a team on the open board.
//
// Starting a team with repository copies is two steps: the copies are made off the main thread
// (the consoles' titles are worked out first, on a scratch copy of the board, and name them),
// then the consoles, their copies and their group land on the live board in one edit, so each
// console starts in its copy. A console whose copy could not be made works in the repository
// folder. Main thread only, apart from the copies.
#include "board/board_fwd.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class BoardDocument;
class OrderThread;

namespace TeamComposer {

// "Frontend", "Backend", "Testers", "Reviewers", "Design", "Docs", "Security", "General"; a
// role's position is its colour index.
const QStringList& roles();
// The role's position in roles(); nothing for another name.
std::optional<int> roleIndex(const QString& role);
// The key the role's brief is asked for: "Designers" for "Design", "Writers" for "Docs".
QString briefKey(const QString& role);
// The role sentence followed by the request to confirm the role; nothing for "General" and
// for any name without a brief.
std::optional<QString> brief(const QString& role);

// The team name after choosing `next` while the team is named `name` and has role `current`:
// a name that still follows the role (equal to it, or "Team") takes the new role's name
// ("Team" for "General"); a typed name stays.
QString followRole(const QString& name, const QString& current, const QString& next);

// The account a slot takes on a click: the one after its current account in `accounts` (the
// main account first, then the profiles; an unknown id counts as the main account). Unchanged
// with fewer than two accounts.
std::optional<QUuid> nextAccount(const std::optional<QUuid>& slot, const std::vector<std::optional<QUuid>>& accounts);

// The rectangle a team of `count` consoles takes: rows of three 640 x 420 consoles 40 apart,
// under a 40 strip (and 8 to spare below).
QSizeF block(int count);
// Where console `index` of the team goes, from the block's corner.
QPointF corner(const QPointF& origin, int index);

// The name trimmed of horizontal blanks (spaces, tabs, ...) at both ends; line breaks stay.
QString trimBlanks(const QString& name);

struct Request {
    QString name;
    QString role;
    std::vector<std::optional<QUuid>> slots;  // one account per console; none: the main one
    bool copies = false;
};

struct Outcome {
    std::vector<QUuid> consoles;  // in slot order
    int copiesAsked = 0;
    int copiesMade = 0;
    bool dropped = false;  // the board went away or was replaced before the copies were made
};

// Starts the team on `document`'s board. Without copies everything happens before it returns;
// with copies the copies are made on a worker and `done` runs later on the main thread (never
// when the document is gone). When fewer copies are made than asked, a note in `thread` says
// so. `done` also runs for a board without a repository, where nothing is added.
void start(BoardDocument& document, OrderThread& thread, const Request& request,
           std::function<void(const Outcome&)> done = {});

// The note for a team that got fewer copies than asked.
QString fewerCopiesNote(int made, int asked);

} // namespace TeamComposer

} // namespace vesk
