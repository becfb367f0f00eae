/*
 * Reads and replaces the payloads of the four planning card kinds and builds new planning tiles.
 * Reading gives the caller a copy, or a default that is not stored; writing replaces the whole
 * payload through one document edit. Both ways of adding a tile share one builder, which picks
 * title, size and position, and differ only in whether the tile goes into a plain board or through
 * a document transaction.
 */
#include "planning/card_access.h"

#include "board/board_document.h"
#include "board/board_ops.h"
#include "board/card_kind.h"
#include "common/text.h"
#include "orders/orders.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <QSet>
#include <QSizeF>

namespace vesk {

namespace {

// The tile's stored payload, else the kind's default (made only when needed: a default kanban
// board draws fresh ids).
template <class Payload, class Field>
Payload currentOf(const Field& field)
{
    // An empty stored list counts as stored and is returned as it is; only an absent field gives
    // the default.
    if (field)
        return *field;
    return Payload{};
}

// The payload is replaced, not merged: a caller that reads, changes and stores must do so without
// other edits in between, or those are overwritten.
template <class Payload, class Assign>
bool setOf(BoardDocument& document, const Payload& payload, const QUuid& on, Assign assign)
{
    return document.editTile(on, BoardDocument::Part::payload, [&](Tile& tile) { assign(tile, payload); });
}

} // namespace

Checklist ChecklistCard::current(const Tile& tile)
{
    return currentOf<ChecklistCard::Payload>(tile.checklist);
}

bool ChecklistCard::set(BoardDocument& document, const Checklist& checklist, const QUuid& on)
{
    return setOf(document, checklist, on, [](Tile& t, const Checklist& c) { t.checklist = c; });
}

// As a default board is not stored by reading it, its column ids mean nothing to the next call
// until the board has been passed to `set`.
Kanban KanbanCard::current(const Tile& tile)
{
    return currentOf<KanbanCard::Payload>(tile.kanban);
}

bool KanbanCard::set(BoardDocument& document, const Kanban& kanban, const QUuid& on)
{
    return setOf(document, kanban, on, [](Tile& t, const Kanban& k) { t.kanban = k; });
}

// Tiles are searched before groups, so a tile wins if both carry the id. An id that belongs to
// neither, such as that of a removed tile, gives nothing.
std::optional<QString> KanbanCard::name(const std::optional<QUuid>& assignee, const Board& board)
{
    if (!assignee)
        return std::nullopt;
    if (const Tile* t = board.tile(*assignee))
        return t->title;
    if (board.groups)
        for (const auto& g : *board.groups)
            if (g.id == *assignee)
                return g.name;
    return std::nullopt;
}

CalendarCard::Payload CalendarCard::current(const Tile& tile)
{
    return currentOf<CalendarCard::Payload>(tile.events);
}

bool CalendarCard::set(BoardDocument& document, const Payload& events, const QUuid& on)
{
    return setOf(document, events, on, [](Tile& t, const Payload& e) { t.events = e; });
}

InboxCard::Payload InboxCard::current(const Tile& tile)
{
    return currentOf<InboxCard::Payload>(tile.questions);
}

bool InboxCard::set(BoardDocument& document, const Payload& questions, const QUuid& on)
{
    return setOf(document, questions, on, [](Tile& t, const Payload& q) { t.questions = q; });
}

namespace {

// A tile of `kind` for the board, or nothing on a board without a repository folder.
std::optional<Tile> planningTile(const Board& board, const BoardOps::Placement& placement, const QString& kind,
                                 const std::optional<QPointF>& at)
{
    // The new tile's working directory comes from the repository folder, which is dereferenced
    // further down.
    if (!board.repo)
        return std::nullopt;
    // A kind that is no planning card makes a calendar.
    const CardKind* card = CardKinds::find(kind);
    if (!card || !card->planning)
        card = CardKinds::find(CardKinds::calendar);
    const QString base = card->newTitle;
    const QSizeF size = card->size;
    Tile tile;
    if (card->empty)
        card->empty(tile);

    // Only tile titles count as taken; a group may have the same name.
    QSet<QString> taken;
    for (const Tile& t : board.tiles)
        taken.insert(nameKey(t.title));
    const QString title = BoardOps::unique(base, taken);

    std::optional<QPointF> origin;
    if (at) {
        // Each occupied rectangle is grown by 20 on every side and tested against the wanted
        // frame. For a tile wanted at x = 100, a neighbour at the same height ending at x = 80
        // grows to 100 and only touches it, which is no intersection; one ending at 81 blocks the
        // spot.
        const QRectF wanted(*at, size);
        bool clear = true;
        for (const QRectF& r : BoardOps::occupied(board))
            if (r.adjusted(-20, -20, 20, 20).intersects(wanted)) {
                clear = false;
                break;
            }
        if (clear)
            origin = *at;
    }
    // A blocked spot is given up entirely rather than shifted, and the search starts from the
    // placement instead.
    if (!origin)
        origin = BoardOps::freeOrigin(board, placement.view, size, placement.drawings);

    tile.kind = kind;
    tile.title = title;
    tile.cwd = BoardOps::repoPath(*board.repo);
    tile.frame = QRectF(*origin, size);
    return tile;
}

} // namespace

namespace BoardOps {

void addPlanning(Board& board, const Placement& placement, const QString& kind, const std::optional<QPointF>& at)
{
    if (auto tile = planningTile(board, placement, kind, at))
        board.tiles.push_back(std::move(*tile));
}

std::optional<QUuid> addPlanning(BoardDocument& document, const QString& kind, const std::optional<QPointF>& at)
{
    // Board and placement both come from the running edit, so title and position are chosen
    // against the state the tile is inserted into.
    return document.edit([&](BoardDocument::Edit& e) -> std::optional<QUuid> {
        auto tile = planningTile(e.board(), e.placement(), kind, at);
        if (!tile)
            return std::nullopt;
        return e.insert(std::move(*tile)).id;
    });
}

} // namespace BoardOps

} // namespace vesk
