/*
 * Turns the loop panel's settings into target consoles, display text and running loops. Everything
 * rests on agents(), which filters the board by what is running; team() and orchestrators() build
 * on it, and target() and targets() resolve the chosen id through them. target() gives the one
 * tile to name and to test in canStart(), while targets() gives the consoles that start() makes
 * loops for.
 */
#include "automation/loop_panel_model.h"

#include "automation/loop_engine.h"
#include "board/board.h"
#include "common/text.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"
#include "orders/orders.h"

#include <algorithm>

namespace vesk::LoopPanelModel {

namespace {

// Line breaks are not trimmed.
QString spacesAndTabsTrimmed(const QString& text)
{
    return trimIf(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

std::vector<Board::Group> groupsOf(const Board& board) { return board.groups.value_or(std::vector<Board::Group>{}); }

} // namespace

std::vector<Tile> agents(const Terminals& terminals, const Board& board)
{
    std::vector<Tile> out;
    for (const Tile& t : board.tiles)
        if (t.sessionID && terminals.running(t.id))
            out.push_back(t);
    return out;
}

std::vector<Tile> team(const Terminals& terminals, const Tile& orchestrator, const Board& board)
{
    // Taken once, as the filter for the whole team. The order comes from commandedBy, and members
    // that have stopped or have no session drop out.
    const std::vector<Tile> running = agents(terminals, board);
    std::vector<Tile> out;
    for (const Tile& t : Teams::commandedBy(orchestrator, board.tiles, groupsOf(board)))
        if (std::any_of(running.begin(), running.end(), [&](const Tile& a) { return a.id == t.id; }))
            out.push_back(t);
    return out;
}

std::vector<Tile> orchestrators(const Terminals& terminals, const Board& board)
{
    std::vector<Tile> out;
    for (const Tile& t : board.tiles)
        if (t.kind == QStringLiteral("orchestrator") && !team(terminals, t, board).empty())
            out.push_back(t);
    return out;
}

// Gives nothing when the chosen tile has stopped or its team has emptied, even though
// settings.tileID is still set; canStart then turns false.
std::optional<Tile> target(const Terminals& terminals, const LoopSettings& settings, const Board& board)
{
    if (!settings.tileID)
        return std::nullopt;
    for (const Tile& t : agents(terminals, board))
        if (t.id == *settings.tileID)
            return t;
    for (const Tile& t : orchestrators(terminals, board))
        if (t.id == *settings.tileID)
            return t;
    return std::nullopt;
}

std::vector<Tile> targets(const Terminals& terminals, const LoopSettings& settings, const Board& board)
{
    if (!settings.tileID)
        return {};
    // Orchestrators are looked up first, so a chosen one stands for its whole running team and not
    // for itself. A plain console falls through to the search below and yields a list of one.
    for (const Tile& t : orchestrators(terminals, board))
        if (t.id == *settings.tileID)
            return team(terminals, t, board);
    std::vector<Tile> out;
    for (const Tile& t : agents(terminals, board))
        if (t.id == *settings.tileID)
            out.push_back(t);
    return out;
}

void defaultSelection(const Terminals& terminals, LoopSettings& settings, const Board& board)
{
    // An earlier choice is kept even if its console no longer runs.
    if (settings.tileID)
        return;
    const std::vector<Tile> all = agents(terminals, board);
    if (!all.empty())
        settings.tileID = all.front().id;
}

QString intervalLabel(int minutes)
{
    // Whole division: 60 gives "1 h" and 120 gives "2 h", but 90 would also read "1 h", so
    // intervals from an hour up need to be full hours.
    return minutes < 60 ? QStringLiteral("%1 min").arg(minutes) : QStringLiteral("%1 h").arg(minutes / 60);
}

QString rate(int minutes)
{
    // 60 divided by the interval, to one decimal: 15 gives 4.0 and 120 gives 0.5. The interval
    // must not be zero.
    return QStringLiteral("≈ %1 orders/h").arg(60.0 / double(minutes), 0, 'f', 1);
}

QString orchestratorLabel(const Terminals& terminals, const Tile& orchestrator, const Board& board)
{
    return orchestrator.title + QStringLiteral(" · ") + QString::number(team(terminals, orchestrator, board).size());
}

QString summary(const Terminals& terminals, const LoopSettings& s, const Board& board)
{
    // Without a valid target the sentence still reads well, with "agent" in place of a title.
    const std::optional<Tile> chosen = target(terminals, s, board);
    const QString name = chosen ? chosen->title : QStringLiteral("agent");
    QString phrase;
    if (s.onIdle)
        phrase = QStringLiteral("As soon as ") + name + QStringLiteral(" finishes a turn");
    else if (s.minutes <= 59)
        phrase = QStringLiteral("Every %1 min").arg(s.minutes);
    else
        phrase = QStringLiteral("Every %1 h").arg(s.minutes / 60);
    // Only conditions that are switched on appear, joined by commas. With the default settings the
    // goal is empty and is skipped, which leaves "up to 10 times".
    QStringList conditions;
    if (s.stopOnGoal && !s.goal.isEmpty())
        conditions << QStringLiteral("until `") + s.goal + QStringLiteral("` passes");
    if (s.limitRuns)
        conditions << QStringLiteral("up to %1 times").arg(s.maxRuns);
    if (s.limitTime)
        conditions << QStringLiteral("no longer than %1 min").arg(s.maxMinutes);
    QString sentence = phrase + QStringLiteral(" the order goes to ") + name;
    if (!conditions.isEmpty())
        sentence += QStringLiteral(", ") + conditions.join(QStringLiteral(", "));
    return sentence + u'.';
}

bool canStart(const Terminals& terminals, const LoopSettings& settings, const Board& board)
{
    return target(terminals, settings, board).has_value() && !spacesAndTabsTrimmed(settings.prompt).isEmpty();
}

int start(Loops& loops, Orders& orders, const LoopSettings& s, const Board& board)
{
    // Trimmed so that a goal of mere spaces becomes no goal below, instead of a command to run
    // before every pass. The prompt itself is sent as typed.
    const QString goal = s.stopOnGoal ? spacesAndTabsTrimmed(s.goal) : QString();
    const std::vector<Tile> chosen = targets(orders.terminals(), s, board);
    // The engine compares every loop with both limits, so a switched-off limit is passed as a
    // large number: 10000 runs, or 10080 minutes, which is seven days. The empty team means that a
    // working console does not hold a run back, and the final false lets the first pass send at
    // once.
    for (const Tile& t : chosen)
        loops.start(orders, t, s.prompt, s.onIdle ? Loops::Trigger::idle() : Loops::Trigger::every(s.minutes),
                    goal.isEmpty() ? std::nullopt : std::optional<QString>(goal),
                    s.limitRuns ? s.maxRuns : kNoRunLimit, s.limitTime ? s.maxMinutes : kNoTimeLimit, {},
                    std::nullopt, false);
    // Zero when nothing is chosen or the choice has stopped running.
    return int(chosen.size());
}

} // namespace vesk::LoopPanelModel
