/*
 * Creates memory tiles on a board and sends a repository's stored facts to the agent consoles
 * wired to such a tile. Creation builds a Tile value first and inserts it through a board edit, so
 * a board without a repository is left unchanged. Sending takes facts the caller has already
 * gathered, turns them into one briefing text, sorts the linked consoles by state and delivers to
 * the free ones; the resulting counts become the status line. Nothing is kept here between calls:
 * facts come from the MemoryStore and connections from the board.
 */
#include "automation/memory_card.h"

#include "board/board_document.h"
#include "board/board_ops.h"
#include "consoles/console_status.h"
#include "orders/orders.h"
#include "planning/linked_agents.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace vesk::MemoryCards {

std::optional<Tile> make(const Board& board, const BoardOps::Placement& placement, const std::optional<QPointF>& point)
{
    if (!board.repo)
        return std::nullopt;
    std::optional<QPointF> origin;
    if (point) {
        const QRectF wanted(*point, kSize);
        const auto taken = BoardOps::occupied(board);
        const bool clear = std::none_of(taken.begin(), taken.end(), [&](const QRectF& r) {
            // Growing the occupied rectangle by 20 on every side makes the test demand a gap: a
            // tile whose right edge is at x = 100 reaches to 120, so a card beside it is refused
            // at x = 110 and accepted at x = 130.
            return r.adjusted(-20, -20, 20, 20).intersects(wanted);
        });
        if (clear)
            origin = *point;
    }
    Tile t;
    t.kind = QStringLiteral("memory");
    t.title = QStringLiteral("Memory");
    t.cwd = BoardOps::repoPath(*board.repo);
    t.frame = QRectF(origin.value_or(BoardOps::freeOrigin(board, placement.view, kSize, placement.drawings)), kSize);
    t.links = std::vector<QUuid>{};
    return t;
}

std::optional<QUuid> add(BoardDocument::Edit& e, const std::optional<QPointF>& point)
{
    auto tile = make(e.board(), e.placement(), point);
    if (!tile)
        return std::nullopt;
    return e.insert(std::move(*tile)).id;
}

std::optional<QUuid> add(BoardDocument& document, const std::optional<QPointF>& point)
{
    return document.edit([&](BoardDocument::Edit& e) { return add(e, point); });
}

std::vector<Fact> facts(MemoryStore& store, const QString& cwd)
{
    std::vector<Fact> out;
    auto keep = [&](const std::vector<Fact>& list) {
        for (const Fact& f : list)
            if (!f.text.trimmed().isEmpty())
                out.push_back(f);
    };
    // Repository facts go first because the briefing takes facts from the front while they fit, so
    // they get the space before the shared ones.
    keep(store.facts(MemoryStore::key(folderUrl(cwd))));
    keep(store.facts(QStringLiteral("all")));
    return out;
}

// cleanPath drops a trailing slash, with which fileName would be empty: "/src/app/" gives "app".
QString repoName(const QString& cwd) { return QFileInfo(QDir::cleanPath(cwd)).fileName(); }

QString countText(int facts) { return QString::number(facts) + QStringLiteral(" facts"); }

QString connectionText(const std::vector<Tile>& agents)
{
    if (agents.empty())
        return QStringLiteral("Connect the consoles or groups that should receive the memory.");
    QStringList titles;
    for (const Tile& t : agents)
        titles << t.title;
    return QStringLiteral("Connected: ") + titles.join(QStringLiteral(", "));
}

bool canConnect(const Board& board)
{
    return std::any_of(board.tiles.begin(), board.tiles.end(), [](const Tile& t) { return LinkedAgents::isAgent(t.kind); });
}

QString report(const Sent& sent)
{
    if (sent.received == 0)
        return QStringLiteral("Sent to nobody");
    QString text = QStringLiteral("Received: ") + QString::number(sent.received);
    if (sent.busy >= 1)
        text += QStringLiteral(" \u00B7 busy: ") + QString::number(sent.busy);
    if (sent.notRunning >= 1)
        text += QStringLiteral(" \u00B7 not running: ") + QString::number(sent.notRunning);
    return text;
}

Sent push(Orders& orders, const Board& board, const QUuid& card, const std::vector<Fact>& facts)
{
    Sent sent;
    const Tile* tile = board.tile(card);
    if (!tile || facts.empty())
        return sent;
    const QString text = MemoryStore::briefing(facts, repoName(tile->cwd), kBriefingLimit);
    const auto agents = LinkedAgents::of(board, card);
    // Filled completely before the first delivery, so a delivery cannot change how a later console
    // is counted.
    std::vector<Tile> free;
    for (const Tile& t : agents) {
        if (!LinkedAgents::running(orders.terminals(), t.id)) {
            ++sent.notRunning;
            continue;
        }
        const auto& status = orders.consoles().status();
        // A console without a status entry counts as free, as does one in a state other than
        // working.
        if (status.contains(t.id) && status.value(t.id) == AgentStatus::working)
            ++sent.busy;
        else
            free.push_back(t);
    }
    for (const Tile& t : free)
        if (LinkedAgents::deliver(orders, board, card, text, t.id, t.title))
            ++sent.received;
    return sent;
}

} // namespace vesk::MemoryCards
