/*
 * Changes checklists in place, works out where a dragged row lands or scrolls, and turns open
 * items into an order for one console. The list functions know nothing of the document: `edit`
 * runs them on a copy of the tile's checklist and stores the result. Rows are addressed by id, and
 * an id that is no longer in the list changes nothing. In a drag, the id from `dropTarget` is what
 * `move` takes as its `before`, with the end of the list as no id.
 */
#include "planning/checklist_ops.h"

#include "board/board_document.h"
#include "orders/orders.h"
#include "planning/linked_agents.h"
#include "records/checklist.h"

#include <algorithm>

namespace vesk::ChecklistOps {

namespace {

using Items = ChunkedList<Checklist::Item>;

// The item with that id, found without taking the list's chunks for writing.
Items::iterator find(Items& items, const QUuid& id)
{
    const Items& all = items;
    const auto at = std::find_if(all.begin(), all.end(), [&](const Checklist::Item& i) { return i.id == id; });
    // A failed search gives an offset equal to the size, hence `items.end()`, which callers must
    // test before using the result.
    return items.begin() + (at - all.begin());
}

bool blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

int doneCount(const Checklist& list)
{
    return static_cast<int>(std::count_if(list.items.begin(), list.items.end(), [](const auto& i) { return i.done; }));
}

double progress(const Checklist& list)
{
    // The empty case avoids 0 / 0, and the casts avoid integer division: 1 done of 4 gives 0.25,
    // not 0.
    return list.items.empty() ? 0.0 : double(doneCount(list)) / double(list.items.size());
}

QString trimBlanks(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    // The bound `to > from` stops an all-blank text at length zero. A line break is not a blank,
    // so a text of just "\n" survives and counts as not empty.
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The tests run from special to general: the option arrows must come before the plain ones, which
// do not look at `option`. An unhandled result leaves the press to the caller.
KeyResult key(Checklist& list, const QUuid& item, Key key, bool command, bool option)
{
    Items& items = list.items;
    const auto it = find(items, item);
    if (it == items.end())
        return {};
    // The index is taken now because erasing invalidates the iterator.
    const auto i = static_cast<std::size_t>(it - items.begin());
    const bool multiline = it->text.contains(QLatin1Char('\n'));

    if (key == Key::enter && command) {
        it->done = !it->done;
        return {true, std::nullopt};
    }
    if (key == Key::backspace && it->text.isEmpty()) {
        items.erase(it);
        if (items.empty())
            return {true, Focus{NewField{}}};
        // Focus goes to the row above, or to the new first row when the first was deleted: of rows
        // 0, 1, 2, deleting 1 focuses 0, and deleting 0 focuses the former 1.
        return {true, Focus{items[i == 0 ? 0 : i - 1].id}};
    }
    // Whole items are swapped, ids included, so the focus stays with the moved item and none is
    // returned. At the edge of the list nothing moves, yet the press still counts as handled.
    if (key == Key::up && option) {
        if (i > 0)
            std::swap(items[i], items[i - 1]);
        return {true, std::nullopt};
    }
    if (key == Key::down && option) {
        if (i + 1 < items.size())
            std::swap(items[i], items[i + 1]);
        return {true, std::nullopt};
    }
    // In a text with line breaks the arrows are left unhandled, as they may be needed to move
    // between its lines. Up in the first row is unhandled too, while Down in the last goes to the
    // new-item field.
    if (key == Key::up) {
        if (i == 0 || multiline)
            return {};
        return {true, Focus{items[i - 1].id}};
    }
    if (key == Key::down) {
        if (multiline)
            return {};
        if (i + 1 < items.size())
            return {true, Focus{items[i + 1].id}};
        return {true, Focus{NewField{}}};
    }
    return {};
}

std::optional<QUuid> insertAfter(Checklist& list, const QUuid& after)
{
    const auto it = find(list.items, after);
    if (it == list.items.end())
        return std::nullopt;
    Checklist::Item fresh;
    // The id is kept before the item is moved into the list.
    const QUuid id = fresh.id;
    list.items.insert(it + 1, std::move(fresh));
    return id;
}

bool addDraft(Checklist& list, const QString& draft)
{
    const QString text = trimBlanks(draft);
    if (text.isEmpty())
        return false;
    Checklist::Item fresh;
    fresh.text = text;
    list.items.push_back(std::move(fresh));
    return true;
}

void remove(Checklist& list, const QUuid& item)
{
    erase_if(list.items, [&](const Checklist::Item& i) { return i.id == item; });
}

void setText(Checklist& list, const QUuid& item, const QString& text)
{
    if (const auto it = find(list.items, item); it != list.items.end()) {
        it->text = text;
        it->byAgent.reset();
    }
}

void toggle(Checklist& list, const QUuid& item)
{
    if (const auto it = find(list.items, item); it != list.items.end())
        it->done = !it->done;
}

ChunkedList<Checklist::Item> clearDone(Checklist& list)
{
    Items snapshot = list.items;
    erase_if(list.items, [](const Checklist::Item& i) { return i.done; });
    return snapshot;
}

void restore(Checklist& list, const ChunkedList<Checklist::Item>& snapshot) { list.items = snapshot; }

void move(Checklist& list, const QUuid& item, const std::optional<QUuid>& before)
{
    // Without this check the item would be erased, not found as its own target, and put at the
    // end.
    if (before == item)
        return;
    const auto it = find(list.items, item);
    if (it == list.items.end())
        return;
    Checklist::Item moved = *it;
    list.items.erase(it);
    // The target is searched after the erase, which shifts positions. Moving A before C in A, B, C
    // leaves B, C, finds C at 1 and gives B, A, C. A target that has gone means the end.
    const auto target = before ? find(list.items, *before) : list.items.end();
    list.items.insert(target, std::move(moved));
}

std::variant<QUuid, AtEnd> dropTarget(const Checklist& list, const QUuid& dragged, const Frames<QUuid>& frames, double y)
{
    for (const auto& i : list.items) {
        if (i.id == dragged || !frames.contains(i.id))
            continue;
        // The first row whose middle lies below `y` is the target, which relies on list order
        // matching the order on screen. With rows at 0-20, 20-40 and 40-60, `y` = 25 drops before
        // the second row and `y` = 30 before the third.
        if (frames.value(i.id).center().y() > y)
            return i.id;
    }
    return AtEnd{};
}

std::optional<RowScroll> autoscroll(const Checklist& list, const Frames<QUuid>& frames,
                                    const std::optional<QRectF>& viewport, double y)
{
    if (!viewport)
        return std::nullopt;
    const double top = viewport->top(), bottom = viewport->bottom();
    // One point of tolerance keeps a row that is practically in view from asking for a scroll. In
    // a viewport from 0 to 200 the zone starts below 176, and a row must end beyond 201 to be
    // chosen.
    if (y > bottom - 24)
        for (const auto& i : list.items)
            if (frames.contains(i.id) && frames.value(i.id).bottom() > bottom + 1)
                return RowScroll{i.id, true};
    if (y < top + 24)
        for (auto it = list.items.rbegin(); it != list.items.rend(); ++it)
            if (frames.contains(it->id) && frames.value(it->id).top() < top - 1)
                return RowScroll{it->id, false};
    return std::nullopt;
}

namespace {
bool open(const Checklist::Item& i) { return !i.done && !trimBlanks(i.text).isEmpty(); }
} // namespace

// The items are copies, so later edits of the list do not alter what is about to be sent.
std::vector<Checklist::Item> openObjectives(const Checklist& list)
{
    std::vector<Checklist::Item> out;
    for (const auto& i : list.items)
        if (open(i))
            out.push_back(i);
    return out;
}

bool anyOpen(const Checklist& list) { return std::any_of(list.items.begin(), list.items.end(), open); }

QString order(const QString& name, const std::vector<Checklist::Item>& items)
{
    QString text = QStringLiteral("Objectives from checklist \u00AB") + name + QStringLiteral("\u00BB:");
    for (const auto& i : items)
        text += QStringLiteral("\n- [ ] ") + i.text;
    return text;
}

QString name(const Board& board, const QUuid& card)
{
    if (const Tile* t = board.tile(card))
        return t->title;
    return QStringLiteral("Checklist");
}

void send(Orders& orders, const Board& board, const QUuid& card, const std::vector<Checklist::Item>& items,
          const Tile& console)
{
    // Looked up once, so the thread line and the order text name the card alike. The items are not
    // filtered again here: the caller passes the open ones.
    const QString n = name(board, card);
    LinkedAgents::threadOrder(orders.thread(), QStringLiteral("\u2192 ") + console.title + QStringLiteral(": checklist \u00AB") + n
                                  + QStringLiteral("\u00BB (") + QString::number(items.size()) + QLatin1Char(')'),
                              console.id);
    LinkedAgents::deliver(orders, board, card, order(n, items), console.id, console.title);
}

bool edit(BoardDocument& document, const QUuid& card, const std::function<void(Checklist&)>& fn)
{
    return document.editTile(card, BoardDocument::Part::payload, [&](Tile& t) {
        // `fn` works on a copy that is stored whatever it did, so a tile without a checklist has
        // one afterwards.
        Checklist list = t.checklist ? *t.checklist : Checklist{};
        fn(list);
        t.checklist = std::move(list);
    });
}

} // namespace vesk::ChecklistOps
