/*
 * Puts a loop on the lead console of an orchestrator, so that the pipeline carries on without the
 * user. engageOn unpacks the board and calls engage, which looks for the orchestrator, checks for
 * a running loop, gathers the team and passes it all to Loops::start.
 */
#include "automation/autopilot.h"

#include "automation/loop_engine.h"
#include "board/board.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"
#include "orders/command_actions.h"

#include <algorithm>

namespace vesk::Autopilot {

const QString& nudge()
{
    // The closing words must contain kDoneMarker exactly, since the engine looks for it in the
    // reply with case respected.
    static const QString text = QStringLiteral(
        "Autopilot: continue the pipeline. Check the Kanban and team_status; hand the next To do cards out with "
        "team_order, send finished work to Reviewers and Security, send fixes back to whoever did it, and move only "
        "reviewed cards to Done. If you need a decision from me, ask with ask_user and wait. When every card is Done, "
        "report the result in a few lines and end with AUTOPILOT DONE.");
    return text;
}

void engage(Loops& loops, Orders& orders, const Tile& console, const std::vector<Tile>& tiles,
            const std::vector<Board::Group>& groups)
{
    const auto orchestrator = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) {
        return t.kind == QStringLiteral("orchestrator") && t.autopilot.value_or(false) && t.lead == console.id;
    });
    if (orchestrator == tiles.end())
        return;
    // A loop of any origin counts here, including one started from the loop panel.
    if (std::any_of(loops.active().begin(), loops.active().end(),
                    [&](const Loops::Loop& l) { return l.tile.id == console.id; }))
        return;
    // The lead is left out because the engine tests the loop's own console separately.
    std::vector<QUuid> team;
    for (const Tile& t : Teams::commandedBy(*orchestrator, tiles, groups))
        if (t.id != console.id)
            team.push_back(t.id);
    // The final true makes the first pass wait for a reply without sending, and that pass does not
    // count towards the 40 runs.
    loops.start(orders, console, nudge(), Loops::Trigger::idle(), std::nullopt, 40, 240, std::move(team),
                QString::fromLatin1(kDoneMarker), true);
}

void engageOn(Loops& loops, Orders& orders, const Tile& console, const Board& board)
{
    engage(loops, orders, console, board.tiles, board.groups.value_or(std::vector<Board::Group>{}));
}

} // namespace vesk::Autopilot
