#pragma once
// The operations on a kanban board, shared by the kanban card and the agent tools: finding a
// column by the role its name gives it, resolving loose references to columns and cards,
// moving cards with the `done` flag kept in step with the Done column, and claiming the next
// free task. Each takes the board value it reads or edits as its first argument
// (`kanban.column(role)` is `KanbanOps::column(kanban, role)`). Nothing here reports an error:
// a reference that matches nothing leaves the board unchanged and lookups give nothing.
#include "records/kanban.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vesk::KanbanOps {

// The words that give a column its role, lower case, in the order they are tried.
const std::vector<QString>& roleWords(Kanban::Role role);

// An opaque sRGB colour, components 0 to 1.
struct Rgb {
    double red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The six colours of kanban columns and calendar events (a stored number is taken modulo six)
// and the names colour menus show for them.
const std::array<Rgb, 6>& palette();
const std::array<QString, 6>& colorNames();

// The index of the role's column: the first column whose lower-cased name contains one of the
// role's words; else by position (backlog the first, todo the second, progress the third,
// done the last, when the board has that many columns).
std::optional<int> column(const Kanban& kanban, Kanban::Role role);

// The column a name or role word refers to: the first column whose normalised name equals the
// normalised query, else the column of the first role with a word inside the query.
std::optional<int> column(const Kanban& kanban, const QString& named);

// The id of the one card a reference names: an id prefix of at least four characters, else
// the normalised title. Nothing when no card or several match.
std::optional<QUuid> find(const Kanban& kanban, const QString& reference);
// The same card's place: (column index, card index).
std::optional<std::pair<int, int>> findPlace(const Kanban& kanban, const QString& reference);

// (column index, card index) of the card with `id`, first hit from the left.
std::optional<std::pair<int, int>> locate(const Kanban& kanban, const QUuid& id);
// The same, where a caller that located the card on this board already says where it was: that
// place is taken when the card is still there, without looking through the other cards.
std::optional<std::pair<int, int>> locate(const Kanban& kanban, const QUuid& id, const std::optional<std::pair<int, int>>& seen);

// Moves a card to the column with id `to`, before the card `before` when that is in the target
// column, else to its end. `done` follows the Done column when the card crosses it.
void move(Kanban& kanban, const QUuid& card, const QUuid& to, const std::optional<QUuid>& before = std::nullopt);

// Puts a card at the end of the column at `index` (unless it is there already) and sets
// `done` to whether that column is the Done column. Where the card is now (nothing when there
// is no such card or column); `seen` as for locate.
std::optional<std::pair<int, int>> place(Kanban& kanban, const QUuid& card, int index,
                                         const std::optional<std::pair<int, int>>& seen = std::nullopt);

// An agent takes the next task: the highest-priority card of To do (the upper one on ties)
// that is free or assigned to `by` or one of `groups` moves to In progress and is assigned to
// `by`. The card as it now stands, or nothing (and no change).
std::optional<Kanban::Card> claim(Kanban& kanban, const QUuid& by, const std::set<QUuid>& groups);

} // namespace vesk::KanbanOps
