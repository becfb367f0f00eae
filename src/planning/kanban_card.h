#pragma once
// The rules of the kanban card, apart from its widgets: adding and renaming columns and cards,
// the column menu and the card's context menu, the header counts, the column width, the drop
// target and automatic scrolling of a drag, the card face's labels, and assigning a card to an
// agent console or a group. The card keeps no copy of the board: each change is one edit of
// the tile in the open board's document. Main thread only.
#include "board/board_fwd.h"
#include "planning/frame_report.h"
#include "planning/kanban_ops.h"
#include "records/kanban.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {
class Orders;
}

namespace vesk::KanbanCardOps {

// A card as the user makes it: "New card", nothing else set.
Kanban::Card newCard();
// Appends "New column" with the next palette colour.
void addColumn(Kanban& board);
// Appends a new card to the column; its id, or nothing when the column is gone.
std::optional<QUuid> addCard(Kanban& board, const QUuid& column);
// A name of blanks only becomes "New column"; any other name stays as typed.
void finishRename(Kanban& board, const QUuid& column, const QString& typed);
// Applies `fn` to the first card with that id; false when there is none.
bool mutate(Kanban& board, const QUuid& card, const std::function<void(Kanban::Card&)>& fn);

// The header: cards in the done-role column (all cards flagged done on a board without
// columns), and all cards.
struct Counts {
    int finished = 0;
    int total = 0;
};
Counts counts(const Kanban& board);

// The width of every column for `columns` columns in a visible width (none before it is known).
double columnWidth(int columns, std::optional<double> visible);

// The column a card dropped at `p` lands in, and the card it goes before (none: the end).
struct Drop {
    QUuid column;
    std::optional<QUuid> before;
    friend bool operator==(const Drop&, const Drop&) = default;
};
std::optional<Drop> target(const Kanban& board, const Frames<QUuid>& frames, const std::optional<QUuid>& dragged, QPointF p);

// A scroll request of a drag: bring `target` to an edge of the columns scroller (column none)
// or of one column's card list.
struct Scroll {
    enum class Anchor { leading, trailing, top, bottom };
    QUuid target;
    Anchor anchor = Anchor::leading;
    std::optional<QUuid> column;
    friend bool operator==(const Scroll&, const Scroll&) = default;
};
// `viewport` is the key of the visible columns area in `frames`.
std::optional<Scroll> autoscroll(const Kanban& board, const Frames<QUuid>& frames, const QUuid& viewport,
                                 const std::optional<QUuid>& dragged, QPointF p);

// The column menu, by the column's position when the menu was built; an index that no longer
// exists changes nothing.
int columnIndex(const Kanban& board, const QUuid& column);
void addCardAt(Kanban& board, int index);
void setColor(Kanban& board, int index, int color);
void sortByPriority(Kanban& board, int index);  // highest first, stable
void moveColumn(Kanban& board, int index, int by);  // -1 left, +1 right
void clearDone(Kanban& board, int index);
void deleteColumn(Kanban& board, const QUuid& column);
// "Delete column “name” with N cards?"
QString deleteQuestion(const Kanban::Column& column);

// The card's context menu.
void duplicate(Kanban& board, const QUuid& column, const QUuid& card);
void deleteCard(Kanban& board, const QUuid& card);
// The columns "Move to" offers: every other column, in board order.
std::vector<Kanban::Column> otherColumns(const Kanban& board, const QUuid& column);

// Labels of the face ("", "Low", "Med", "High") and of the editor's chips ("None", ...); a
// priority outside 0 to 3 takes the nearest end.
QString faceLabel(std::int64_t priority);
QString chipLabel(std::int64_t priority);
int clampPriority(std::int64_t priority);
// Whether a due date shows as late: before the start of today and not done.
bool late(const std::optional<Date>& due, bool done, const QDateTime& now);

// Assignment. The consoles the editor offers: agent consoles, board order.
std::vector<Tile> assignable(const Board& board);

// "Task from board «B»: «title»…" as the assignee receives it.
QString order(const QString& boardTitle, const Kanban::Card& card);

// Assigns the card of the kanban tile `tile` to `agent` (a console or group; none clears it).
// With an agent: the card goes to In progress, the tile is wired to the agent, and the task
// goes as an order to every running agent console it names, each once; with none running the
// thread says so (orders go through `orders`). False when the tile or the card is gone (nothing
// sent).
bool assign(Orders& orders, BoardDocument& document, const QUuid& tile, const QUuid& card, const std::optional<QUuid>& agent);

// Applies `fn` to the tile's kanban in the document as one edit (a tile without one starts from
// `absent`, the default board its card shows); false when the tile is gone.
bool edit(BoardDocument& document, const QUuid& tile, const std::function<void(Kanban&)>& fn,
          const std::optional<Kanban>& absent = std::nullopt);

} // namespace vesk::KanbanCardOps
