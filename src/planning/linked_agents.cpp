/*
 * Finds the agent consoles a card is wired to, puts them in words, and hands orders to them. One
 * template walks the card's links and receives the tile lookup as a parameter, so a plain board
 * and an open document share the same expansion, filtering and order. The walk returns copies of
 * tiles, which the caption and the running filter then take as input. Delivery tests the target's
 * kind again, because its console id comes from the caller and need not come from the walk.
 */
#include "planning/linked_agents.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "consoles/terminals.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "orders/orders.h"

#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace vesk::LinkedAgents {

bool isAgent(const QString& kind)
{
    const auto& catalog = Agent::catalog();
    return std::any_of(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == kind; });
}

namespace {

// `find(id)` gives the tile with that id, or null.
template <class Find> std::vector<Tile> linked(const Board& board, const QUuid& card, Find find)
{
    std::vector<Tile> out;
    const Tile* c = find(card);
    // An unknown card and a card without links both give an empty list, so callers need no check
    // of their own.
    if (!c || !c->links)
        return out;
    // Groups are expanded one level deep: a member id is looked up as a tile, not as another
    // group. With links A, G and G holding B, A, the ids become A, B, A and the result is A, B.
    std::vector<QUuid> ids;
    for (const QUuid& link : *c->links) {
        const Board::Group* group = nullptr;
        if (board.groups)
            for (const auto& g : *board.groups)
                if (g.id == link) {
                    group = &g;
                    break;
                }
        if (group)
            ids.insert(ids.end(), group->members.begin(), group->members.end());
        else
            ids.push_back(link);
    }
    QSet<QUuid> seen;
    for (const QUuid& id : ids) {
        const Tile* t = find(id);
        // An id without a tile, such as a link to something since removed, ends here.
        if (!t || !isAgent(t->kind) || seen.contains(id))
            continue;
        seen.insert(id);
        out.push_back(*t);
    }
    return out;
}

} // namespace

std::vector<Tile> of(const Board& board, const QUuid& card)
{
    return linked(board, card, [&board](const QUuid& id) { return board.tile(id); });
}

std::vector<Tile> of(const BoardDocument& document, const QUuid& card)
{
    return linked(document.board(), card, [&document](const QUuid& id) { return document.tile(id); });
}

QString caption(const std::vector<Tile>& agents)
{
    // Without this, no agents would give a bare arrow.
    if (agents.empty())
        return {};
    QStringList titles;
    for (const Tile& t : agents)
        titles << t.title;
    return QStringLiteral("\u2192 ") + titles.join(QStringLiteral(", "));
}

bool running(const Terminals& terminals, const QUuid& console) { return terminals.running(console); }

std::vector<Tile> runningOnly(const Terminals& terminals, const std::vector<Tile>& tiles)
{
    std::vector<Tile> out;
    std::copy_if(tiles.begin(), tiles.end(), std::back_inserter(out),
                 [&terminals](const Tile& t) { return running(terminals, t.id); });
    return out;
}

std::vector<Tile> runningAgents(const Terminals& terminals, const Board& board)
{
    std::vector<Tile> out;
    for (const Tile& t : board.tiles)
        if (isAgent(t.kind) && running(terminals, t.id))
            out.push_back(t);
    return out;
}

QString plain(const QString& text, int limit)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        const auto cat = c.category();
        const ushort u = c.unicode();
        const bool lineBreak = (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || lineBreak)
            s += QLatin1Char(' ');
        else if (u == 0x00AB || u == 0x00BB)
            s += QLatin1Char('"');
        else
            s += c;
    }
    // White space is collapsed before counting, so spaces put in for control characters do not use
    // up the limit.
    s = s.simplified();
    // Count user-perceived characters, so an emoji or an accented letter is never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    // The cut is noted at the limit but applied only when one more character follows. With limit
    // 3, "abc" comes back whole and "abcd" becomes "abc" plus the ellipsis.
    qsizetype cut = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == limit)
            cut = finder.position();
        if (count > limit)
            return s.left(cut) + QStringLiteral("\u2026");
    }
    return s;
}

void threadOrder(OrderThread& thread, const QString& text, const std::optional<QUuid>& tile)
{
    thread.append(OrderThread::Entry::Kind::order, text, tile);
}

bool deliver(Orders& orders, const Board& board, const QUuid& card, const QString& order, const QUuid& console,
             const QString& title)
{
    if (const Tile* t = board.tile(console); t && !isAgent(t->kind)) {
        orders.thread().note(title + QStringLiteral(" is not an agent console \u2014 order not delivered"), console);
        return false;
    }
    orders.delivery().deliver(order, console, title);
    // The pulse follows the hand-over, so a refused order shows none. True means handed to
    // delivery, not that the console has acted on it.
    EventBus::shared().post<Events::WirePulse>({card, console});
    return true;
}

} // namespace vesk::LinkedAgents
