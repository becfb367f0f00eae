#pragma once
// The rules of the window chrome round the board, apart from the views that draw them: what the
// top bar counts and offers, how the attention button walks the waiting tiles, the zoom
// percentage, the hint texts, what the git badge shows, and what the rails arm. Pure functions
// of their inputs (the rails' arming acts on the spawner it is handed); main thread only.
#include "shell/drawing_tool.h"
#include "shell/spawner.h"
#include "board/board_fwd.h"
#include "common/agent_status.h"
#include "git/git_status.h"
#include "orders/diagram_order.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

class ConnectMode;
class Orders;
class TerminalSession;

namespace Chrome {

// ---- Top bar ---------------------------------------------------------------------------

// The tiles of `board`, in board order, whose status says they need the user.
std::vector<QUuid> waitingTiles(const Board& board, const QHash<QUuid, AgentStatus>& status);

// The tiles with a running console that are not plain shells.
int liveCount(const Board& board, const QHash<QUuid, QPointer<TerminalSession>>& terminals);

// The next position of the attention button after `index` in a list of `count` tiles; none
// for an empty list. Starting from -1 the first click goes to position 0.
std::optional<int> nextAttention(int index, int count);

// The boards the project menu offers: per other repository folder (not the open board's, not
// archived) the first board of `boards` (newest first), in that order.
std::vector<Board> otherRepositories(const std::vector<Board>& boards, const Board& open);

// The repository folder's last path component; none without a folder.
std::optional<QString> repoName(const Board& board);
// "No repository" / "Project: <name>" or "Project: none".
QString projectTitle(const Board& board);
QString projectAccessibleName(const Board& board);

// ---- Zoom control ----------------------------------------------------------------------

// The zoom as a whole percentage, halves rounded away from zero: 1 -> "100%", 0.125 -> "13%".
QString zoomPercent(double zoom);

// ---- Hints -----------------------------------------------------------------------------

// "@" and the title without spaces of the first tile with a session id; "@Claude1" when none.
QString hintMention(const Board& board);
// The four rotating hints for `board`.
QStringList hints(const Board& board);
// The hint shown after `index` rotations.
QString hintAt(const Board& board, int index);

// ---- Git badge -------------------------------------------------------------------------

struct BadgeState {
    std::optional<QString> branch;  // none hides the badge
    int changes = 0;
    bool operator==(const BadgeState&) const = default;
};
// What the badge shows after a status read: the branch, else the short commit id; no branch
// (and no changes) when git failed.
BadgeState badgeState(const std::optional<GitStatus>& status);

// ---- Rails -----------------------------------------------------------------------------

// Whether `spawner` holds a tile of agent `id` under `profile` (none equals none only).
bool isArmed(const Spawner& spawner, const QString& id, const std::optional<QUuid>& profile);
// Arms `spawner` with a console of `agent` (640 x 420, no command, no place action), or disarms
// when that very console is already armed.
void toggleConsole(Spawner& spawner, const Agent& agent, const std::optional<QUuid>& profile, const QString& title);
// Whether the armed tile, if any, is a claude console (any account).
bool claudeArmed(const Spawner& spawner);

// The size of a planning card of `kind`.
QSizeF planningSize(const QString& kind);
// The armed values of the cards the rails offer.
Spawner::Armed planningCard(const QString& kind, const QString& title);
Spawner::Armed webCard();
Spawner::Armed orchestratorCard();
// The memory card goes into `connectMode` once placed (none: it is only added).
Spawner::Armed memoryCard(ConnectMode* connectMode);
// A custom command (none for an empty text).
std::optional<Spawner::Armed> customCommand(const QString& text);

// The six shape tools of the drawing layer, in menu order.
struct ShapeTool {
    const char* id;
    const char* title;
    const char* symbol;
};
const std::vector<ShapeTool>& shapeTools();
// The symbol of the shapes button: the active shape's, else "square.on.circle".
QString shapesSymbol(const QString& activeTool);

// ---- Diagram by agent ------------------------------------------------------------------

// The diagram form's rules are the drawing layer's (orders/diagram_order.h): the agents it
// offers, the next free diagram file of the repository folder, the order, and whether it can send.
inline std::vector<std::pair<QUuid, QString>> drawingAgents(const QHash<QUuid, QUuid>& sessions,
                                                            const QHash<QUuid, QPointer<TerminalSession>>& terminals,
                                                            const QHash<QUuid, QString>& titles)
{
    return DiagramOrder::agents(sessions, terminals, titles);
}
inline QString diagramFile(const QString& repoFolder) { return DiagramOrder::fileFor(repoFolder); }
inline QString diagramPrompt(const QString& what, const QString& path) { return DiagramOrder::prompt(what, path); }
inline bool canRequestDiagram(const QString& what, const std::optional<QUuid>& agent)
{
    return DiagramOrder::canSend(what, agent);
}
// Asks the agent's console to draw `what` into a new diagram file of the repository folder
// (Delivery::deliver, which types it, queues it or notes that the console is not running). The
// file stays in the repository for the drawing layer to put on the board. The file's path;
// none when nothing was sent. The console and its title are those of `orders`.
std::optional<QString> requestDiagram(Orders& orders, const QString& what, const std::optional<QUuid>& agent,
                                      const std::optional<QString>& repoFolder);

} // namespace Chrome
} // namespace vesk
