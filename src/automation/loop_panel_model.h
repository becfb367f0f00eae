#pragma once
// The rules of the loop panel, apart from its widgets: the settings the user makes (the
// panel's view state), which consoles and orchestrators it offers as targets, the sentence that
// sums a loop up, and the start of one loop per target console. Only running claude consoles
// that carry a session id are offered, alone or as the running team of an orchestrator.
// Targets are read afresh from the board and the running terminals on every call. Main thread.
#include "board/board_fwd.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace vesk {

class Loops;
class Orders;
class Terminals;

struct LoopSettings {
    std::optional<QUuid> tileID;  // a console or an orchestrator
    QString prompt;
    bool onIdle = false;          // after each finished turn, else on a schedule
    int minutes = 15;
    bool stopOnGoal = true;
    QString goal;
    bool limitRuns = true;
    int maxRuns = 10;
    bool limitTime = false;
    int maxMinutes = 120;
};

namespace LoopPanelModel {

// The schedule's choices, in minutes.
inline constexpr std::array<int, 6> kIntervals{5, 10, 15, 30, 60, 120};
// The steppers' ranges.
inline constexpr int kMinRuns = 1, kMaxRuns = 100, kRunsStep = 1;
inline constexpr int kMinMinutes = 5, kMaxMinutes = 1440, kMinutesStep = 5;
// What a limit that is switched off becomes.
inline constexpr int kNoRunLimit = 10000;
inline constexpr int kNoTimeLimit = 10080;

// Running consoles with a session id, in board order.
std::vector<Tile> agents(const Terminals& terminals, const Board& board);
// The orchestrator's team among `agents`, in team order.
std::vector<Tile> team(const Terminals& terminals, const Tile& orchestrator, const Board& board);
// Orchestrators whose team is not empty, in board order.
std::vector<Tile> orchestrators(const Terminals& terminals, const Board& board);
// The chosen console, else the chosen orchestrator, else none.
std::optional<Tile> target(const Terminals& terminals, const LoopSettings& settings, const Board& board);
// The consoles a start makes loops for.
std::vector<Tile> targets(const Terminals& terminals, const LoopSettings& settings, const Board& board);

// Chooses the first console when nothing is chosen yet.
void defaultSelection(const Terminals& terminals, LoopSettings& settings, const Board& board);

// "5 min", "1 h": a schedule button's label.
QString intervalLabel(int minutes);
// "≈ 4.0 orders/h".
QString rate(int minutes);
// The orchestrator button's text: its title, a middle dot and the size of its team.
QString orchestratorLabel(const Terminals& terminals, const Tile& orchestrator, const Board& board);
// "Every 15 min the order goes to Claude 1, up to 10 times."
QString summary(const Terminals& terminals, const LoopSettings& settings, const Board& board);
// Whether "Start loop" can be pressed: a target and an order that is not blank.
bool canStart(const Terminals& terminals, const LoopSettings& settings, const Board& board);

// Starts one loop per target with the settings in `loops`, ordering through `orders`. Returns
// how many started.
int start(Loops& loops, Orders& orders, const LoopSettings& settings, const Board& board);

} // namespace LoopPanelModel

} // namespace vesk
