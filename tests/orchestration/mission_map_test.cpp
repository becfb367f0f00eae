// The Mission Map's model: statuses, filters and their counts, the search, which groups and
// orchestrators are listed, group colours and the map's geometry.
#include "board/board_document.h"
#include "orchestration/canvas_command.h"
#include "orchestration/mission_map.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::MissionMap;

namespace {

// Nothing here sets the id, yet the tests use it as a key in Live, in group members and in links,
// so they rely on a new Tile having an id of its own. Copies put in a tiles vector keep that id.
Tile tile(const QString& kind, const QString& title, std::vector<QUuid> links = {})
{
    Tile t;
    t.kind = kind;
    t.title = title;
    // With no links given, t.links stays as a default Tile has it instead of being assigned an
    // empty list.
    if (!links.empty())
        t.links = links;
    return t;
}

// Keeps the order of the tiles, so a comparison with the result checks the order of a column as
// well as its contents.
std::vector<QString> titles(const std::vector<Tile>& tiles)
{
    std::vector<QString> out;
    for (const Tile& t : tiles)
        out.push_back(t.title);
    return out;
}

std::vector<QString> names(const std::vector<Board::Group>& groups)
{
    std::vector<QString> out;
    for (const Board::Group& g : groups)
        out.push_back(g.name);
    return out;
}

} // namespace

TEST(MissionMapModel, FiltersConsolesByStatus)
{
    const Tile working = tile("claude", "Working");
    const Tile waiting = tile("codex", "Waiting");
    const Tile ready = tile("gemini", "Ready");
    const Tile broken = tile("claude", "Broken");
    const Tile quiet = tile("claude", "Quiet");  // runs, reports nothing
    const Tile off = tile("claude", "Off");      // does not run
    const Tile shell = tile("shell", "Shell");
    const Tile custom = tile("custom", "Custom");
    const std::vector<Tile> tiles{working, waiting, ready, broken, quiet, off, shell, custom};
    // A reported status counts whether or not the id is in running: Waiting, Ready and Broken are
    // only in status. Quiet is only in running and comes out idle; Off is in neither and has no
    // status at all.
    Live live;
    live.status = {{working.id, AgentStatus::working}, {waiting.id, AgentStatus::needsYou},
                   {ready.id, AgentStatus::ready}, {broken.id, AgentStatus::error}, {shell.id, AgentStatus::working}};
    live.running = {quiet.id, working.id};

    EXPECT_EQ(status(quiet.id, live), AgentStatus::idle);
    EXPECT_EQ(status(off.id, live), std::nullopt);
    EXPECT_EQ(label(std::nullopt), "stopped");
    EXPECT_EQ(label(AgentStatus::needsYou), "NEEDS YOU");

    // Broken is listed under all alone, as no other filter takes an error, so the four narrower
    // lists add up to five of the six agents. The idle filter takes stopped consoles too, hence
    // Off beside Quiet.
    const struct {
        Filter filter;
        std::vector<QString> visible;
    } cases[] = {
        {Filter::all, {"Working", "Waiting", "Ready", "Broken", "Quiet", "Off"}},
        {Filter::working, {"Working"}},
        {Filter::needsYou, {"Waiting"}},
        {Filter::idle, {"Quiet", "Off"}},
        {Filter::done, {"Ready"}},
    };
    for (const auto& c : cases) {
        const Columns cols = columns(tiles, {}, live, c.filter, {});
        EXPECT_EQ(titles(cols.visibleAgents), c.visible) << title(c.filter).toStdString();
        // Counts over agents, which the filter leaves whole, so the number for a filter does not
        // depend on the one in use.
        EXPECT_EQ(count(c.filter, cols.agents, live), int(c.visible.size()));
        EXPECT_EQ(cols.agents.size(), 6u) << "shell and custom consoles are not agents";
    }
}

TEST(MissionMapModel, SearchesTitlesNamesAndWhatIsLinked)
{
    const Tile c2 = tile("claude", "Claude 2");
    const Tile c = tile("claude", "claude");
    const Tile x = tile("codex", "Codex 1");
    const Tile note = tile("note", "Plan");
    const Board::Group agents{QUuid::createUuid(), "Builders", {c2.id}, std::nullopt};
    const Board::Group cards{QUuid::createUuid(), "Cards", {note.id}, std::nullopt};
    // A link holds an id that may be a group's, as here, or a console's, as in the next tile.
    const Tile toGroup = tile("orchestrator", "Orchestrator 1", {cards.id});
    const Tile toConsole = tile("orchestrator", "Orchestrator 2", {x.id});
    const Tile bare = tile("orchestrator", "Lonely");
    const std::vector<Tile> tiles{c2, c, x, note, toGroup, toConsole, bare};
    const std::vector<Board::Group> groups{agents, cards};
    Live live;

    // The search ignores case. Builders does not contain the text itself and is listed through its
    // member Claude 2.
    Columns cols = columns(tiles, groups, live, Filter::all, "CLA");
    EXPECT_EQ(titles(cols.visibleAgents), (std::vector<QString>{"Claude 2", "claude"}));
    EXPECT_EQ(names(cols.visibleGroups), std::vector<QString>{"Builders"});
    EXPECT_TRUE(cols.visibleOrchestrators.empty());
    EXPECT_EQ(count(Filter::all, cols.agents, live), 3) << "the chips do not follow the search";

    cols = columns(tiles, groups, live, Filter::all, {});
    EXPECT_EQ(names(cols.visibleGroups), std::vector<QString>{"Builders"}) << "a group of cards needs a search";
    // Orchestrator 2 is listed through its console. Orchestrator 1 links to a group that is not
    // listed, and Lonely links to nothing.
    EXPECT_EQ(titles(cols.visibleOrchestrators), std::vector<QString>{"Orchestrator 2"});

    cols = columns(tiles, groups, live, Filter::all, "cards");
    EXPECT_EQ(names(cols.visibleGroups), std::vector<QString>{"Cards"});
    EXPECT_EQ(titles(cols.visibleOrchestrators), std::vector<QString>{"Orchestrator 1"}) << "linked to a listed group";

    // Live is empty, so no console is working, and the groups and orchestrators go with the
    // consoles. A search for its own title still brings up Lonely under the same filter.
    cols = columns(tiles, groups, live, Filter::working, {});
    EXPECT_TRUE(cols.visibleGroups.empty());
    EXPECT_TRUE(cols.visibleOrchestrators.empty());
    cols = columns(tiles, groups, live, Filter::working, "lonely");
    EXPECT_EQ(titles(cols.visibleOrchestrators), std::vector<QString>{"Lonely"});
}

TEST(MissionMapModel, ColoursGroupsAndLaysOutTheMap)
{
    const Board::Group a{QUuid::createUuid(), "A", {}, std::nullopt};
    const Board::Group b{QUuid::createUuid(), "B", {}, 7};
    const Board::Group c{QUuid::createUuid(), "C", {}, std::nullopt};
    const Board::Group d{QUuid::createUuid(), "D", {}, -1};
    const std::vector<Board::Group> groups{a, b, c, d};
    // A stored colour wraps round the palette: 7 in a palette of 6 gives 1. C has none stored and
    // takes its position in the list, 2.
    EXPECT_EQ(colorIndex(b, groups, 6), 1);
    EXPECT_EQ(colorIndex(c, groups, 6), 2);
    // In C++ -1 % 6 is -1, so the remainder has to be lifted by 6 to give a valid index, 5.
    EXPECT_EQ(colorIndex(d, groups, 6), 5) << "never negative";
    EXPECT_EQ(colorIndex(Board::Group{}, groups, 6), 0) << "not on the board";

    const Geometry g = Geometry::of(920, 3, 1, 5);
    // Three columns of 266.67 take 800 of the 920. Each left edge lies 286.67 after the one
    // before, a column and a gap of 20, and the last column ends at 880, 40 short of the full
    // width.
    EXPECT_NEAR(g.column, 266.67, 0.01);
    EXPECT_NEAR(g.left[1], 326.67, 0.01);
    EXPECT_NEAR(g.left[2], 613.33, 0.01);
    EXPECT_NEAR(g.left[2] + g.column, 880, 0.01);
    EXPECT_EQ(g.height, 270);
    // Rows count from zero, so row 4 is the last of five; its centre is 41 above the bottom edge
    // at 270.
    EXPECT_EQ(Geometry::rowCentre(4), 229);
    // A map with no rows still has a height.
    EXPECT_EQ(Geometry::of(920, 0, 0, 0).height, 102);
}
