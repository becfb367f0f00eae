/*
 * Decides which consoles an orchestrator commands and which of them one input line reaches. Links
 * on the orchestrator's tile are the stored state: toggling edits them, and commandedBy turns them
 * into a team of tiles on demand. leadCycle walks those teams to find a way back to a lead, while
 * route filters a member list the caller has already worked out. Routing by name depends on the
 * shared RouteLanguage being filled first; until then a line goes to all members unchanged.
 */
#include "orchestration/teams.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "board/board_ops.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

namespace vesk {

namespace Teams {

bool isAgentKind(const QString& kind)
{
    const auto& catalog = Agent::catalog();
    return std::any_of(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == kind; });
}

// Titles "Orchestrator 2" and "Orchestrator 7" give 8, so gaps are not refilled. Signs count too:
// if the one numbered title ends in "-3", the result is -2.
qint64 nextOrchestratorNumber(const std::vector<Tile>& tiles)
{
    std::optional<qint64> largest;
    for (const Tile& t : tiles) {
        if (t.kind != QLatin1String("orchestrator"))
            continue;
        const QStringList words = t.title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString& last = words.last();
        // A signed decimal integer: an optional sign, then digits only.
        const qsizetype digits = (last.startsWith(u'+') || last.startsWith(u'-')) ? 1 : 0;
        if (last.size() == digits
            || !std::all_of(last.begin() + digits, last.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; }))
            continue;
        // A run of digits too large for 64 bits leaves ok false, so that title is ignored like one
        // without a number.
        bool ok = false;
        const qint64 n = (last.startsWith(u'+') ? last.mid(1) : last).toLongLong(&ok);
        if (ok && (!largest || n > *largest))
            largest = n;
    }
    if (!largest)
        return 1;
    // The largest number cannot grow: the next one repeats it rather than wrapping round.
    return *largest == std::numeric_limits<qint64>::max() ? *largest : *largest + 1;
}

std::optional<Tile> makeOrchestrator(const Board& board, const BoardOps::Placement& placement,
                                     const std::optional<QPointF>& point)
{
    if (!board.repo)
        return std::nullopt;
    const QSizeF size(360, 440);
    std::optional<QPointF> origin;
    if (point) {
        const QRectF candidate(*point, size);
        bool clear = true;
        // Growing the occupied rectangle by 20 turns the clearance rule into an intersection test.
        // With a right edge at 100, a tile starting at 110 is refused, and one starting at 120
        // only touches and passes.
        for (const QRectF& r : BoardOps::occupied(board)) {
            // Rectangles that only touch do not intersect.
            if (r.adjusted(-20, -20, 20, 20).intersects(candidate)) {
                clear = false;
                break;
            }
        }
        if (clear)
            origin = *point;
    }
    if (!origin)
        origin = BoardOps::freeOrigin(board, placement.view, size, placement.drawings);

    Tile t;
    t.kind = QStringLiteral("orchestrator");
    t.title = QStringLiteral("Orchestrator ") + QString::number(nextOrchestratorNumber(board.tiles));
    t.cwd = BoardOps::repoPath(*board.repo);
    t.frame = QRectF(*origin, size);
    t.links = std::vector<QUuid>{};
    return t;
}

std::optional<QUuid> addOrchestrator(BoardDocument::Edit& e, const std::optional<QPointF>& point)
{
    auto tile = makeOrchestrator(e.board(), e.placement(), point);
    if (!tile)
        return std::nullopt;
    return e.insert(std::move(*tile)).id;
}

namespace {

// Absent links are treated as an empty list, and the owner has a list afterwards even when the
// last link was removed. New targets go to the end, which keeps the order commandedBy relies on.
void toggleIn(Tile& owner, const QUuid& target)
{
    std::vector<QUuid> links = owner.links.value_or(std::vector<QUuid>{});
    const auto it = std::find(links.begin(), links.end(), target);
    if (it != links.end())
        links.erase(it);
    else
        links.push_back(target);
    owner.links = std::move(links);
}

} // namespace

bool toggleLink(Board& board, const QUuid& owner, const QUuid& target)
{
    if (owner == target)
        return false;
    Tile* t = board.tile(owner);
    if (!t)
        return false;
    toggleIn(*t, target);
    return true;
}

bool toggleLink(BoardDocument::Edit& e, const QUuid& owner, const QUuid& target)
{
    if (owner == target)
        return false;
    Tile* t = e.tile(owner, BoardDocument::Part::links);
    if (!t)
        return false;
    toggleIn(*t, target);
    return true;
}

// Links [G, A] with G holding [A, B] give the team A, B. Groups are expanded before duplicates are
// dropped, so a console linked both ways keeps its earliest place.
std::vector<Tile> commandedBy(const Tile& orchestrator, const std::vector<Tile>& tiles,
                              const std::vector<Board::Group>& groups)
{
    std::vector<QUuid> expanded;
    for (const QUuid& id : orchestrator.links.value_or(std::vector<QUuid>{})) {
        const auto g = std::find_if(groups.begin(), groups.end(), [&](const Board::Group& g) { return g.id == id; });
        if (g != groups.end())
            expanded.insert(expanded.end(), g->members.begin(), g->members.end());
        else
            expanded.push_back(id);
    }
    std::vector<Tile> team;
    QSet<QUuid> kept;
    for (const QUuid& id : expanded) {
        const auto t = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == id; });
        // Ids that match no tile end here, including a group id found among another group's
        // members, since expansion goes one level deep.
        if (t == tiles.end() || !isAgentKind(t->kind) || kept.contains(id))
            continue;
        kept.insert(id);
        team.push_back(*t);
    }
    return team;
}

// If target T leads an orchestrator whose team holds M, and M leads one whose team holds the lead,
// the answer is {T, M}. cameFrom is both the visited set and the trail back; a console enters it
// once, so the search ends even when teams form loops.
std::optional<std::vector<QUuid>> leadCycle(const Board& board, const QUuid& lead, const QUuid& target)
{
    const std::vector<Board::Group> noGroups;
    const std::vector<Board::Group>& groups = board.groups ? *board.groups : noGroups;
    // Breadth first over "leads an orchestrator whose team holds": each console once.
    QHash<QUuid, QUuid> cameFrom{{target, QUuid()}};
    std::vector<QUuid> frontier{target};
    while (!frontier.empty()) {
        std::vector<QUuid> next;
        for (const QUuid& at : frontier)
            for (const Tile& o : board.tiles) {
                if (o.kind != u"orchestrator" || o.lead != at)
                    continue;
                for (const Tile& m : commandedBy(o, board.tiles, groups)) {
                    if (m.id == lead) {
                        std::vector<QUuid> path;
                        // The target was stored with a null predecessor, which stops this walk.
                        // Inserting at the front puts the target first.
                        for (QUuid step = at; !step.isNull(); step = cameFrom.value(step))
                            path.insert(path.begin(), step);
                        return path;
                    }
                    if (!cameFrom.contains(m.id)) {
                        cameFrom.insert(m.id, at);
                        next.push_back(m.id);
                    }
                }
            }
        frontier = std::move(next);
    }
    return std::nullopt;
}

RouteLanguage& routeLanguage()
{
    static RouteLanguage language;
    return language;
}

Route route(const QString& line, const std::vector<Tile>& members, const std::vector<Tile>& tiles,
            const std::vector<Board::Group>& groups)
{
    const RouteLanguage& language = routeLanguage();
    const std::optional<Mentions> order = language.mentions ? language.mentions(line) : std::nullopt;
    if (!order || !language.resolve)
        return {members, line, std::nullopt};

    std::vector<Tile> chosen;
    for (const QString& name : order->names) {
        const std::vector<Tile> meant = language.resolve(name, members, groups);
        // A name that matches no member ends routing with no recipients, even if earlier names
        // matched. The second lookup over the board's tiles only picks the wording of the error.
        if (meant.empty()) {
            const bool onBoard = !language.resolve(name, tiles, groups).empty();
            const QString error = onBoard
                ? QString(QStringLiteral("@") + name + QStringLiteral(" is not connected to this orchestrator"))
                : QString(QStringLiteral("No agent @") + name);
            return {{}, {}, error};
        }
        // Against the list as it stood before this name.
        QSet<QUuid> before;
        // If "a" is followed by a name meaning a and b, the result is a, b. Comparing with the
        // earlier names alone means duplicates inside one resolver answer are not filtered.
        for (const Tile& t : chosen)
            before.insert(t.id);
        for (const Tile& t : meant)
            if (!before.contains(t.id))
                chosen.push_back(t);
    }
    return {chosen, order->text, std::nullopt};
}

} // namespace Teams

} // namespace vesk
