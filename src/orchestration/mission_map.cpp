/*
 * Works out what the map draws from the tiles, groups and live state passed in, and keeps no state
 * of its own. A console's status comes from status, and admits tests it against the filter for
 * both the chip counts and the columns. Visibility spreads one way in columns: from agents to
 * their groups, then from both to the orchestrators linked to them.
 */
#include "orchestration/mission_map.h"

#include "board/board.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"

#include <algorithm>

namespace vesk::MissionMap {

QString title(Filter filter)
{
    switch (filter) {
    case Filter::all: return QStringLiteral("All");
    case Filter::working: return QStringLiteral("Working");
    case Filter::needsYou: return QStringLiteral("Needs you");
    case Filter::idle: return QStringLiteral("Idle");
    case Filter::done: return QStringLiteral("Done");
    }
    return {};
}

std::optional<AgentStatus> status(const QUuid& tile, const Live& live)
{
    // A reported status wins even when the console is not in the running set.
    if (const auto it = live.status.constFind(tile); it != live.status.constEnd())
        return *it;
    if (live.running.contains(tile))
        return AgentStatus::idle;
    return std::nullopt;
}

bool admits(Filter filter, const std::optional<AgentStatus>& s)
{
    switch (filter) {
    case Filter::all: return true;
    case Filter::working: return s && *s == AgentStatus::working;
    case Filter::needsYou: return s && *s == AgentStatus::needsYou;
    // Idle also takes consoles that are not running, so a stopped console shows under All and Idle
    // only.
    case Filter::idle: return !s || *s == AgentStatus::idle;
    case Filter::done: return s && *s == AgentStatus::ready;
    }
    return false;
}

bool matches(const QString& text, const QString& query)
{
    return query.isEmpty() || text.contains(query, Qt::CaseInsensitive);
}

Columns columns(const std::vector<Tile>& tiles, const std::vector<Board::Group>& groups, const Live& live,
                Filter filter, const QString& query)
{
    Columns c;
    QSet<QUuid> visible;
    for (const Tile& t : tiles) {
        if (!Teams::isAgentKind(t.kind))
            continue;
        // Added before the filter and the query are tested, so this list stays complete while
        // visibleAgents shrinks.
        c.agents.push_back(t);
        if (admits(filter, status(t.id, live)) && matches(t.title, query)) {
            c.visibleAgents.push_back(t);
            visible.insert(t.id);
        }
    }
    // A copy from before group ids join the set below, so a group becomes visible through its
    // agents and not through another group.
    const QSet<QUuid> agentIds = visible;
    for (const Board::Group& g : groups) {
        const bool hasVisible = std::any_of(g.members.begin(), g.members.end(),
                                            [&](const QUuid& m) { return agentIds.contains(m); });
        // An empty query matches every name, so without the isEmpty test each group would be
        // listed whatever the filter.
        if (hasVisible || (!query.isEmpty() && matches(g.name, query))) {
            c.visibleGroups.push_back(g);
            visible.insert(g.id);
        }
    }
    for (const Tile& t : tiles) {
        if (t.kind != u"orchestrator")
            continue;
        // Links may name agents or groups; both kinds of id are in the set by now, which is why
        // orchestrators come last.
        const bool linked = t.links && std::any_of(t.links->begin(), t.links->end(),
                                                   [&](const QUuid& id) { return visible.contains(id); });
        if (linked || (!query.isEmpty() && matches(t.title, query)))
            c.visibleOrchestrators.push_back(t);
    }
    return c;
}

int count(Filter filter, const std::vector<Tile>& agents, const Live& live)
{
    return int(std::count_if(agents.begin(), agents.end(),
                             [&](const Tile& t) { return admits(filter, status(t.id, live)); }));
}

int colorIndex(const Board::Group& group, const std::vector<Board::Group>& groups, int paletteSize)
{
    if (paletteSize <= 0)
        return 0;
    std::int64_t index = 0;
    if (group.color)
        index = *group.color;
    else if (const auto it = std::find(groups.begin(), groups.end(), group); it != groups.end())
        index = it - groups.begin();
    const std::int64_t m = index % paletteSize;
    // The remainder keeps the sign of the index: colour -1 with a palette of 8 gives -1, then 7.
    return int(m < 0 ? m + paletteSize : m);
}

QString label(const std::optional<AgentStatus>& s)
{
    return s ? s->rawValue() : QStringLiteral("stopped");
}

Geometry Geometry::of(double width, std::size_t orchestrators, std::size_t groups, std::size_t agents)
{
    Geometry g;
    g.width = width;
    g.column = (width - 120) / 3;
    // Margins of 40 and two gaps of 20 make up the 120: width 1200 gives columns of 360 at 40, 420
    // and 800, ending at 1160.
    g.left = {40, 40 + g.column + 20, 40 + 2 * (g.column + 20)};
    // The longest column sets the height, with at least one row: three rows give 186, an empty map
    // 102.
    g.height = 42 * double(std::max<std::size_t>({1, orchestrators, groups, agents})) + 60;
    return g;
}

} // namespace vesk::MissionMap
