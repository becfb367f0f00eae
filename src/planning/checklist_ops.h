#pragma once
// The rules of the checklist card, apart from its widgets: the row key map, inserting and
// removing items, clearing done items and undoing the clear, reordering by dragging with its
// drop target and automatic scrolling, and sending open objectives to agent consoles. The card
// keeps no copy of the checklist: every change is one edit of the tile in the open board's
// document (planning/card_access.h). Main thread only.
#include "board/board_fwd.h"
#include "planning/frame_report.h"
#include "records/checklist.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace vesk {
class Orders;
}

namespace vesk::ChecklistOps {

int doneCount(const Checklist& list);
// 0 for an empty list, else done items / items.
double progress(const Checklist& list);

// A spaces-and-tabs trim at both ends (line breaks kept).
QString trimBlanks(const QString& text);

// The focus a key press leaves: an item's text field, or the "Add an objective" field.
struct NewField {
    friend bool operator==(const NewField&, const NewField&) = default;
};
using Focus = std::variant<QUuid, NewField>;

enum class Key { backspace, up, down, enter };
struct KeyResult {
    bool handled = false;
    std::optional<Focus> focus;  // where the keyboard goes, when it moves
};

// The key map of a row (Delete, Up, Down, Return, with ⌘ = `command`, ⌥ = `option`). Edits
// `list` in place; a row whose item is gone is ignored.
KeyResult key(Checklist& list, const QUuid& item, Key key, bool command, bool option);

// A new empty item after `after` (nothing when it is gone); its id.
std::optional<QUuid> insertAfter(Checklist& list, const QUuid& after);
// The "Add an objective" field submitted: the trimmed text appended; false (nothing added)
// when only blanks were typed.
bool addDraft(Checklist& list, const QString& draft);
// Removes every item with that id.
void remove(Checklist& list, const QUuid& item);
// The item's text as the user typed it: no longer counted as written by an agent.
void setText(Checklist& list, const QUuid& item, const QString& text);
void toggle(Checklist& list, const QUuid& item);

// Removes the done items; the snapshot taken before (all items).
ChunkedList<Checklist::Item> clearDone(Checklist& list);
// Undoing a clear or a deletion: the list becomes `snapshot` exactly, so whatever was added,
// ticked or edited since the snapshot was taken is gone.
void restore(Checklist& list, const ChunkedList<Checklist::Item>& snapshot);

// Drag reordering. Moves `item` before `before`, or to the end; nothing when the target is the
// item itself or the item is gone.
void move(Checklist& list, const QUuid& item, const std::optional<QUuid>& before);

struct AtEnd {
    friend bool operator==(const AtEnd&, const AtEnd&) = default;
};
// Where a drag at height `y` drops: before an item, or at the end. Items without a frame and
// the dragged item are skipped.
std::variant<QUuid, AtEnd> dropTarget(const Checklist& list, const QUuid& dragged, const Frames<QUuid>& frames, double y);

// A scroll request: bring the row `item` to the top or bottom edge.
struct RowScroll {
    QUuid item;
    bool bottom = false;
    friend bool operator==(const RowScroll&, const RowScroll&) = default;
};
// The scroll a drag at height `y` asks for: within 24 points of the viewport's bottom the first
// row below it, of its top the last row above it. `viewport` is the visible area (origin zero).
std::optional<RowScroll> autoscroll(const Checklist& list, const Frames<QUuid>& frames,
                                    const std::optional<QRectF>& viewport, double y);

// Sending. The open objectives: not done, text not blank.
std::vector<Checklist::Item> openObjectives(const Checklist& list);
// Whether the list has one.
bool anyOpen(const Checklist& list);
// "Objectives from checklist «name»:" and one "- [ ] text" line per item.
QString order(const QString& name, const std::vector<Checklist::Item>& items);
// The card's name: its tile's title, or "Checklist".
QString name(const Board& board, const QUuid& card);
// Writes the thread line, delivers the order and runs the packet, for one console.
void send(Orders& orders, const Board& board, const QUuid& card, const std::vector<Checklist::Item>& items, const Tile& console);

// Applies `fn` to the card's checklist in the document, as one edit; false (no change) when the
// tile is gone.
bool edit(BoardDocument& document, const QUuid& card, const std::function<void(Checklist&)>& fn);

} // namespace vesk::ChecklistOps
