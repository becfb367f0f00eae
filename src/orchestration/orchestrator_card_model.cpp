/*
 * Derives an orchestrator card's team, counts and texts from the tiles, groups and statuses passed
 * in, without storing anything. The list from agents is what finished, subtitle and placeholder
 * are meant to count, so the lead is already out of their numbers. Links and leads are held as ids
 * and looked up on each call, so an id whose tile or group is gone simply finds nothing.
 */
#include "orchestration/orchestrator_card_model.h"

#include "board/board.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"

#include <algorithm>

namespace vesk::OrchestratorCardModel {

std::vector<Tile> agents(const Tile* orchestrator, const std::vector<Tile>& tiles,
                         const std::vector<Board::Group>& groups)
{
    if (!orchestrator)
        return {};
    // commandedBy returns a list of its own, so erasing the lead here leaves the board's tiles
    // alone.
    std::vector<Tile> out = Teams::commandedBy(*orchestrator, tiles, groups);
    if (orchestrator->lead)
        std::erase_if(out, [&](const Tile& t) { return t.id == *orchestrator->lead; });
    return out;
}

int finished(const std::vector<Tile>& agents, const QHash<QUuid, AgentStatus>& status)
{
    return int(std::count_if(agents.begin(), agents.end(), [&](const Tile& t) {
        const auto it = status.constFind(t.id);
        // A console without a reported status is not counted, even if it runs and shownState would
        // call it idle.
        return it != status.constEnd() && (*it == AgentStatus::ready || *it == AgentStatus::idle);
    }));
}

namespace {
// The pointer goes into `groups` and holds only while that vector is unchanged.
const Board::Group* groupWithId(const std::vector<Board::Group>& groups, const QUuid& id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const Board::Group& g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}
} // namespace

int wiredGroups(const Tile* orchestrator, const std::vector<Board::Group>& groups)
{
    if (!orchestrator || !orchestrator->links)
        return 0;
    // Counts links, not distinct groups: links to single tiles and to groups that are gone add
    // nothing, while a group linked twice counts twice.
    return int(std::count_if(orchestrator->links->begin(), orchestrator->links->end(),
                             [&](const QUuid& id) { return groupWithId(groups, id) != nullptr; }));
}

QString subtitle(const Tile* orchestrator, const std::vector<Tile>& agents, const std::vector<Board::Group>& groups)
{
    const int wired = wiredGroups(orchestrator, groups);
    if (agents.empty() && wired == 0)
        return QStringLiteral("Nobody connected");
    // The group's name is used only when the sole link is a group. A sole link to one console
    // falls through to "agents: 1 · groups: 0".
    if (orchestrator && orchestrator->links && orchestrator->links->size() == 1)
        if (const Board::Group* g = groupWithId(groups, orchestrator->links->front()))
            return g->name + QStringLiteral(" · agents: ") + QString::number(agents.size());
    return QStringLiteral("agents: ") + QString::number(agents.size()) + QStringLiteral(" · groups: ")
        + QString::number(wired);
}

const Tile* lead(const Tile* orchestrator, const std::vector<Tile>& tiles)
{
    if (!orchestrator || !orchestrator->lead)
        return nullptr;
    const auto it = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == *orchestrator->lead; });
    // Points into `tiles`, so the caller must keep that vector alive and unchanged while it uses
    // the result.
    return it == tiles.end() ? nullptr : &*it;
}

std::vector<Tile> leadCandidates(const std::vector<Tile>& tiles)
{
    std::vector<Tile> out;
    std::copy_if(tiles.begin(), tiles.end(), std::back_inserter(out), [](const Tile& t) { return t.kind == u"claude"; });
    return out;
}

QString leadHelp(const Tile* lead)
{
    if (!lead)
        return QStringLiteral("Lead: a Claude console that gives orders to the wired consoles and collects their replies");
    return QStringLiteral("Lead: ") + lead->title
        + QStringLiteral(" — gives the team orders and reads its replies (after ↻ on the console)");
}

QString leadBrief(const QString& orchestratorTitle, const QStringList& names)
{
    // `names` may be empty; the brief then tells the lead to wait instead of leaving a gap after
    // "Your team:".
    return QStringLiteral("You're the lead of orchestrator «") + orchestratorTitle + QStringLiteral("». Your team: ")
        + (names.isEmpty() ? QStringLiteral("nobody yet — wait until someone is connected") : names.join(QStringLiteral(", ")))
        + QStringLiteral(". Don't do the tasks yourself: split them up and hand them to the team with team_order (a "
                         "clear, self-contained task each), when they all finish, Vesk tells you — then read their "
                         "replies with team_status, combine the result and report back to me briefly. If you don't "
                         "have the team_* tools yet, tell me to restart you (↻). For now just confirm in one sentence.");
}

QString leadEntry(const QString& leadTitle, const QString& orchestratorTitle)
{
    return QStringLiteral("👑 ") + leadTitle + QStringLiteral(" — lead of «") + orchestratorTitle + QStringLiteral("»");
}

QString placeholder(bool autopilotLead, std::size_t agents)
{
    // Tested before the agent count, so an autopilot lead gets the goal text however large the
    // team is.
    if (autopilotLead)
        return QStringLiteral("Goal for the lead — the team takes it from there…");
    if (agents > 0)
        return QStringLiteral("Command ") + QString::number(agents) + QStringLiteral(" agents…");
    return QStringLiteral("Order to connected…");
}

QString routedEntry(const QString& orchestratorTitle, const std::vector<Tile>& targets, const QString& message)
{
    QStringList names;
    for (const Tile& t : targets)
        names << t.title;
    return QStringLiteral("→ ") + orchestratorTitle + QStringLiteral(" (") + names.join(QStringLiteral(", "))
        + QStringLiteral("): ") + message;
}

std::optional<AgentStatus> shownState(const QUuid& tile, const QHash<QUuid, AgentStatus>& status,
                                      const QSet<QUuid>& running)
{
    // Same precedence as MissionMap::status: reported first, then running. Change both together,
    // or the card and the map will disagree about the same console.
    if (const auto it = status.constFind(tile); it != status.constEnd())
        return *it;
    if (running.contains(tile))
        return AgentStatus::idle;
    return std::nullopt;
}

QString stateLabel(const std::optional<AgentStatus>& state)
{
    // Lower case is applied here only; MissionMap::label gives the raw value as it is.
    return state ? state->rawValue().toLower() : QStringLiteral("stopped");
}

bool isMemberConsole(const Tile& tile)
{
    // Wider than the agent test used for the map: shell and custom consoles are listed as members
    // as well.
    return Teams::isAgentKind(tile.kind) || tile.kind == u"shell" || tile.kind == u"custom";
}

QString trimmedInput(const QString& text)
{
    // Tab is a control character, not a space separator, so it needs its own test. Line breaks are
    // in neither set, which is why QString::trimmed, which strips them, is not used.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace vesk::OrchestratorCardModel
