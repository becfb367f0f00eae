#pragma once
// What an orchestrator card shows and sends, as plain functions of the board mirror and the
// consoles' live state: the team without its lead, the progress, the subtitle, the lead menu's
// candidates and texts, the lead brief and the thread line of a routed order. The card's view
// (orchestration/ui) draws these and carries out its actions. Main thread.
#include "board/board_fwd.h"
#include "common/agent_status.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk::OrchestratorCardModel {

// The orchestrator's team without its lead (empty when the tile is missing).
std::vector<Tile> agents(const Tile* orchestrator, const std::vector<Tile>& tiles,
                         const std::vector<BoardGroup>& groups);

// How many of `agents` finished their turn: their reported status is ready or idle.
int finished(const std::vector<Tile>& agents, const QHash<QUuid, AgentStatus>& status);

// How many of the orchestrator's links are groups of the board.
int wiredGroups(const Tile* orchestrator, const std::vector<BoardGroup>& groups);

// "Nobody connected", "<group> · agents: n" or "agents: n · groups: g".
QString subtitle(const Tile* orchestrator, const std::vector<Tile>& agents, const std::vector<BoardGroup>& groups);

// The lead's tile, when the lead is set and still on the board.
const Tile* lead(const Tile* orchestrator, const std::vector<Tile>& tiles);

// The consoles the lead menu offers: the "claude" consoles, board order.
std::vector<Tile> leadCandidates(const std::vector<Tile>& tiles);

// The lead menu's help text.
QString leadHelp(const Tile* lead);

// The brief a new lead gets; `names` are its teammates' titles in team order.
QString leadBrief(const QString& orchestratorTitle, const QStringList& names);

// The thread line that records a new lead.
QString leadEntry(const QString& leadTitle, const QString& orchestratorTitle);

// The input's placeholder.
QString placeholder(bool autopilotLead, std::size_t agents);

// The thread line of an order routed to `targets`.
QString routedEntry(const QString& orchestratorTitle, const std::vector<Tile>& targets, const QString& message);

// A console's state as the card shows it: the reported status, idle when it runs without one,
// none when it does not run; and its label ("stopped" for none), shown in lower case.
std::optional<AgentStatus> shownState(const QUuid& tile, const QHash<QUuid, AgentStatus>& status,
                                      const QSet<QUuid>& running);
QString stateLabel(const std::optional<AgentStatus>& state);

// Member consoles of a group as the card lists them: agents, shell and custom consoles.
bool isMemberConsole(const Tile& tile);

// The input text without the spaces and tabs at both ends (line breaks stay).
QString trimmedInput(const QString& text);

} // namespace vesk::OrchestratorCardModel
