#include "planning/card_access.h"

#include "board/board_ops.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"

#include <QSet>
#include <QSizeF>

namespace vesk {

namespace {

// The card on screen, else the tile's stored payload, else the kind's default (made only when
// needed: a default kanban board draws fresh ids).
template <class Card, class Field>
typename Card::Payload currentOf(const Tile& tile, const Field& field)
{
    auto& live = Card::live();
    if (const auto it = live.find(tile.id); it != live.end() && it->second.get)
        return it->second.get();
    if (field)
        return *field;
    return typename Card::Payload{};
}

template <class Card, class Assign>
void setOf(const typename Card::Payload& payload, const QUuid& on, Assign assign)
{
    auto& live = Card::live();
    if (const auto it = live.find(on); it != live.end() && it->second.set) {
        it->second.set(payload);
        return;
    }
    Orchestration::shared().send(Canvas::Command::update(on, [payload, assign](Tile& tile) { assign(tile, payload); }));
}

} // namespace

std::map<QUuid, LiveCard<Checklist>>& ChecklistCard::live()
{
    static std::map<QUuid, LiveCard<Checklist>> registry;
    return registry;
}

Checklist ChecklistCard::current(const Tile& tile)
{
    return currentOf<ChecklistCard>(tile, tile.checklist);
}

void ChecklistCard::set(const Checklist& checklist, const QUuid& on)
{
    setOf<ChecklistCard>(checklist, on, [](Tile& t, const Checklist& c) { t.checklist = c; });
}

std::map<QUuid, LiveCard<Kanban>>& KanbanCard::live()
{
    static std::map<QUuid, LiveCard<Kanban>> registry;
    return registry;
}

Kanban KanbanCard::current(const Tile& tile)
{
    return currentOf<KanbanCard>(tile, tile.kanban);
}

void KanbanCard::set(const Kanban& kanban, const QUuid& on)
{
    setOf<KanbanCard>(kanban, on, [](Tile& t, const Kanban& k) { t.kanban = k; });
}

std::optional<QString> KanbanCard::name(const std::optional<QUuid>& assignee, const Board& board)
{
    if (!assignee)
        return std::nullopt;
    for (const Tile& t : board.tiles)
        if (t.id == *assignee)
            return t.title;
    if (board.groups)
        for (const auto& g : *board.groups)
            if (g.id == *assignee)
                return g.name;
    return std::nullopt;
}

std::map<QUuid, LiveCard<CalendarCard::Payload>>& CalendarCard::live()
{
    static std::map<QUuid, LiveCard<Payload>> registry;
    return registry;
}

CalendarCard::Payload CalendarCard::current(const Tile& tile)
{
    return currentOf<CalendarCard>(tile, tile.events);
}

void CalendarCard::set(const Payload& events, const QUuid& on)
{
    setOf<CalendarCard>(events, on, [](Tile& t, const Payload& e) { t.events = e; });
}

std::map<QUuid, LiveCard<InboxCard::Payload>>& InboxCard::live()
{
    static std::map<QUuid, LiveCard<Payload>> registry;
    return registry;
}

InboxCard::Payload InboxCard::current(const Tile& tile)
{
    return currentOf<InboxCard>(tile, tile.questions);
}

void InboxCard::set(const Payload& questions, const QUuid& on)
{
    setOf<InboxCard>(questions, on, [](Tile& t, const Payload& q) { t.questions = q; });
}

namespace BoardOps {

void addPlanning(Board& board, const QString& kind, const std::optional<QPointF>& at)
{
    if (!board.repo)
        return;
    QString base;
    QSizeF size;
    Tile tile;
    if (kind == QLatin1String("checklist")) {
        base = QStringLiteral("Checklist");
        size = {320, 380};
        tile.checklist = Checklist{};
    } else if (kind == QLatin1String("kanban")) {
        base = QStringLiteral("Kanban");
        size = {1000, 540};
        tile.kanban = Kanban();
    } else if (kind == QLatin1String("inbox")) {
        base = QStringLiteral("Questions");
        size = {380, 480};
        tile.questions = std::vector<AgentQuestion>{};
    } else {
        base = QStringLiteral("Calendar");
        size = {680, 560};
        tile.events = std::vector<CalendarEvent>{};
    }

    QSet<QString> taken;
    for (const Tile& t : board.tiles)
        taken.insert(Orders::key(t.title));
    const QString title = unique(base, taken);

    std::optional<QPointF> origin;
    if (at) {
        const QRectF wanted(*at, size);
        bool clear = true;
        for (const QRectF& r : occupied(board))
            if (r.adjusted(-20, -20, 20, 20).intersects(wanted)) {
                clear = false;
                break;
            }
        if (clear)
            origin = *at;
    }
    if (!origin)
        origin = freeOrigin(board, size, drawings());

    tile.kind = kind;
    tile.title = title;
    tile.cwd = repoPath(*board.repo);
    tile.frame = QRectF(*origin, size);
    board.tiles.push_back(std::move(tile));
}

} // namespace BoardOps

} // namespace vesk
