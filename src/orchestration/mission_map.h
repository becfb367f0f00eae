#pragma once
// The Mission Map's model: which orchestrators, groups and agent consoles the map lists under
// a status filter and a search, the counts of the filter chips, a group's colour index and the
// map's geometry. Computed afresh from the board's tiles and groups and the consoles' live
// state on every drawing; nothing is stored. Main thread.
#include "board/board_fwd.h"
#include "common/agent_status.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace vesk::MissionMap {

enum class Filter { all, working, needsYou, idle, done };
inline constexpr std::array<Filter, 5> kFilters{Filter::all, Filter::working, Filter::needsYou, Filter::idle,
                                                Filter::done};
QString title(Filter filter);

// The consoles' live state as the orders registry holds it.
struct Live {
    QHash<QUuid, AgentStatus> status;  // reported statuses
    QSet<QUuid> running;               // consoles whose terminal is registered
};

// A console's status: its reported one; idle when it runs without one; none when not running.
std::optional<AgentStatus> status(const QUuid& tile, const Live& live);
bool admits(Filter filter, const std::optional<AgentStatus>& status);

// Whether `text` contains `query`, case-insensitively (an empty query matches everything).
bool matches(const QString& text, const QString& query);

// The three columns of the map.
struct Columns {
    std::vector<Tile> agents;  // every agent console of the board, board order
    std::vector<Tile> visibleAgents;
    std::vector<BoardGroup> visibleGroups;
    std::vector<Tile> visibleOrchestrators;
};
Columns columns(const std::vector<Tile>& tiles, const std::vector<BoardGroup>& groups, const Live& live,
                Filter filter, const QString& query);

// The number on a filter's chip: the agents it admits, the query not applied.
int count(Filter filter, const std::vector<Tile>& agents, const Live& live);

// A group's palette index: its colour when set, else its position among `groups`, modulo the
// palette size (never negative).
int colorIndex(const BoardGroup& group, const std::vector<BoardGroup>& groups, int paletteSize);

// Status presentation: the label ("stopped" for no status).
QString label(const std::optional<AgentStatus>& status);

// The map's layout for a content width.
struct Geometry {
    double width = 0;
    double column = 0;  // cw
    std::array<double, 3> left{};
    double height = 0;
    static Geometry of(double width, std::size_t orchestrators, std::size_t groups, std::size_t agents);
    static double rowCentre(std::size_t row) { return 61 + 42 * double(row); }
};

} // namespace vesk::MissionMap
