/*
 * Completes the mention at the end of a command line. `query` cuts out the text after its "@", and
 * `suggestions` builds every row from the tiles and groups, then keeps those that match that text.
 * Rows insert mention keys rather than titles, so a chosen name with spaces still parses as one
 * word.
 */
#include "orders/mentions.h"
#include "board/board.h"
#include "orchestration/teams.h"
#include "orders/order_language.h"

#include "common/text.h"
#include "orchestration/orchestration.h"

namespace vesk::Mentions {

std::optional<QString> query(const QString& line)
{
    // The split keeps empty parts, so "fix @ui " ends in an empty word and gives nothing, while a
    // bare "@" gives an empty query.
    const QString last = line.split(u' ').last();
    if (!last.startsWith(u'@'))
        return std::nullopt;
    return last.mid(1);
}

std::vector<OrderMention> suggestions(const QString& query, const std::vector<Tile>& tiles,
                                      const std::vector<Board::Group>& groups)
{
    std::vector<OrderMention> rows;
    int consoles = 0;
    for (const Tile& t : tiles)
        consoles += Teams::isAgentKind(t.kind) ? 1 : 0;
    rows.push_back({QStringLiteral("@all"), QStringLiteral("@all"),
                    QStringLiteral("all agents (%1)").arg(consoles), std::nullopt});
    for (const Board::Group& g : groups)
        rows.push_back({"@" + g.name, "@" + OrderLanguage::mentionKey(g.name),
                        QStringLiteral("group · %1").arg(g.members.size()), std::nullopt});
    for (const Tile& t : tiles)
        if (t.kind == u"orchestrator")
            rows.push_back({"@" + t.title, "@" + OrderLanguage::mentionKey(t.title),
                            QStringLiteral("orchestrator · %1").arg(Teams::commandedBy(t, tiles, groups).size()), t.id});
    for (const Tile& t : tiles)
        if (Teams::isAgentKind(t.kind))
            rows.push_back({"@" + t.title, "@" + OrderLanguage::mentionKey(t.title), t.kind, t.id});

    // Folded the same way as the inserted keys: "UI/" becomes "ui" and matches "uiux1".
    const QString q = OrderLanguage::mentionKey(query);
    if (q.isEmpty())
        return rows;
    std::vector<OrderMention> kept;
    for (const OrderMention& row : rows)
        if (nameKey(row.insert.mid(1)).startsWith(q))
            kept.push_back(row);
    return kept;
}

} // namespace vesk::Mentions
