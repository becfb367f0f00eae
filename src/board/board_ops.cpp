/*
 * Changes a board in memory: finds free places for new tiles, adds, arranges, groups, renames and
 * removes them, and gives tiles worktrees of their own. The functions work on the Board they are
 * handed and keep no state between calls. Placement treats tile frames, group outlines and the
 * caller's drawings as obstacles grown by a gap and tries the spots beside them. Functions that
 * change groups or remove tiles finish with pruneLinks, which needs the final tiles and groups to
 * decide which links and leads still point at something.
 */
#include "board/board_ops.h"

#include "board/agent.h"
#include "board/board.h"
#include "common/text.h"
#include "git/worktrees.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace vesk::BoardOps {

namespace {

constexpr double kGap = 20;             // obstacles are grown by this on every side
constexpr double kRow = 40;             // reading order: rows this tall
constexpr QSizeF kConsoleSize{640, 420};
constexpr QSizeF kNoteSize{520, 600};

// Positive-area overlap; rectangles that only share an edge do not overlap.
bool overlaps(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

// Shared edges count as inside, so a tile that exactly fills the area still fits.
bool inside(const QRectF& r, const QRectF& area)
{
    return r.left() >= area.left() && r.top() >= area.top() && r.right() <= area.right()
        && r.bottom() <= area.bottom();
}

// Both dimensions gain twice `by`: 100 x 50 at 0, 0 grown by 20 is 140 x 90 at -20, -20.
QRectF grown(const QRectF& r, double by)
{
    return QRectF(r.x() - by, r.y() - by, r.width() + 2 * by, r.height() + 2 * by);
}

// A zoom that cannot scale anything (zero, negative, subnormal, not finite) would turn every
// placement into NaN or infinity and make the board unsaveable; one outside the canvas's
// range is brought into it.
double usableZoom(double zoom)
{
    // The same range and default that boardZoom applies when a file is read; change the two
    // together, or a zoom would be measured differently here than it is stored.
    return std::isnormal(zoom) && zoom > 0 ? std::clamp(zoom, 0.1, 2.0) : 1.0;
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The visible view less its margins (110 left, 80 top, 90 right, 170 bottom view points),
// never smaller than 200 x 200 view points, in board coordinates.
QRectF placementArea(const Board& board, const QSizeF& view)
{
    // Margins are in view points, so dividing by the zoom gives board units. A view of 1200 x 800
    // at origin 0, 0 and zoom 0.5 gives left 220, top 160, width 1000 / 0.5 = 2000 and height 550
    // / 0.5 = 1100.
    const double zoom = usableZoom(board.viewport.zoom);
    return QRectF(board.viewport.origin.x() + 110 / zoom, board.viewport.origin.y() + 80 / zoom,
                  std::max(200.0, view.width() - 200) / zoom, std::max(200.0, view.height() - 250) / zoom);
}

// Spaces and tabs only; a line break is part of the name.
QString trimBlanks(const QString& s)
{
    return trimIf(s, [](QChar c) { return c == u' ' || c == u'\t'; });
}

// The whole word as a decimal number in the 64-bit range (optional leading "+" or "-",
// ASCII digits only); nothing for anything else, including values out of range.
std::optional<std::int64_t> titleNumber(const QString& word)
{
    std::string text = word.toStdString();
    // std::from_chars accepts a minus but no plus, so the plus is taken off by hand. The check
    // after it refuses "+-5", which would otherwise be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.erase(0, 1);
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, 10);
    // The number has to use up the whole word: "12a" stops at the a and is refused. A value beyond
    // 64 bits is reported in ec.
    if (ec != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

// One above the largest number that ends the title of a tile of this kind, 1 when none.
// The largest 64-bit number has no successor in that range; its successor is still written
// out, as an unsigned value, rather than wrapped round.
QString nextConsoleNumber(const Board& board, const QString& kind)
{
    // Starts unset and not at 0, so that negative numbers count too: if the only title ends in -3,
    // the next number is -2.
    std::optional<std::int64_t> largest;
    for (const Tile& t : board.tiles) {
        if (t.kind != kind)
            continue;
        const QStringList words = t.title.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // Only the last word counts, and gaps are not filled: titles ending in "2", "7" and
        // "notes" give 8.
        if (const auto n = titleNumber(words.last()); n && (!largest || *n > *largest))
            largest = n;
    }
    if (!largest)
        return QStringLiteral("1");
    if (*largest == std::numeric_limits<std::int64_t>::max())
        return QString::number(static_cast<std::uint64_t>(*largest) + 1);
    return QString::number(*largest + 1);
}

// Removes every occurrence of `ids` from every group's members and drops the groups left
// empty. An absent list stays absent.
void takeOutOfGroups(Board& board, const QSet<QUuid>& ids)
{
    if (!board.groups)
        return;
    auto& groups = *board.groups;
    for (auto& g : groups)
        std::erase_if(g.members, [&](const QUuid& m) { return ids.contains(m); });
    // Looks at all groups, so one that was already empty before the call goes as well.
    std::erase_if(groups, [](const Board::Group& g) { return g.members.empty(); });
}

} // namespace

QString repoPath(const QUrl& repo)
{
    // Only an absolute file URL of this machine names a folder; anything else (a relative
    // URL, another scheme, a host) gives no path, so nothing runs in a folder it did not name.
    if (repo.scheme() != QLatin1String("file") || !repo.host().isEmpty() || repo.hasQuery() || repo.hasFragment())
        return {};
    QString path = repo.toLocalFile();
    // An empty path is the sign for no usable folder; add, addNote and isolate test for it before
    // they change the board.
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return {};
    // The size check keeps the root: "/src/app//" becomes "/src/app", but "/" stays "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// `taken` must hold names already passed through nameKey, because candidates are looked up in that
// form. The name returned keeps its own spelling.
QString unique(const QString& base, const QSet<QString>& taken)
{
    if (!taken.contains(nameKey(base)))
        return base;
    // The bare name counts as the first, so numbering starts at 2: with "Plan" and "Plan 2" taken,
    // the answer is "Plan 3". The loop ends because `taken` is finite.
    for (std::uint64_t n = 2;; ++n) {
        const QString candidate = base + u' ' + QString::number(n);
        if (!taken.contains(nameKey(candidate)))
            return candidate;
    }
}

// --- Placement --------------------------------------------------------------------------

std::vector<QRectF> occupied(const Board& board)
{
    std::vector<QRectF> rects;
    rects.reserve(board.tiles.size() + (board.groups ? board.groups->size() : 0));
    for (const Tile& t : board.tiles)
        rects.push_back(t.frame);
    if (!board.groups)
        return rects;

    // First tile with each id, so a member resolves the way every lookup by id does.
    std::map<QUuid, const Tile*> byId;
    // emplace does not replace an existing entry, which is what makes the first tile win when two
    // share an id.
    for (const Tile& t : board.tiles)
        byId.emplace(t.id, &t);

    for (const auto& g : *board.groups) {
        // Stays unset when none of the group's members is on the board, and such a group then
        // occupies nothing.
        std::optional<QRectF> u;
        for (const QUuid& m : g.members) {
            const auto it = byId.find(m);
            if (it == byId.end())
                continue;
            const QRectF& f = it->second->frame;
            if (!u) {
                u = f;
            } else {
                // By edges, so a zero-sized frame still counts (QRectF::united skips those).
                const double l = std::min(u->left(), f.left());
                const double t = std::min(u->top(), f.top());
                const double r = std::max(u->right(), f.right());
                const double b = std::max(u->bottom(), f.bottom());
                u = QRectF(l, t, r - l, b - t);
            }
        }
        // The outline reaches 14 beyond the members at the left, right and bottom and 34 above
        // them, hence 28 and 48 more in size. Members spanning 0, 0 to 100, 100 give 128 x 148 at
        // -14, -34.
        if (u)
            rects.emplace_back(u->x() - 14, u->y() - 34, u->width() + 28, u->height() + 48);
    }
    return rects;
}

QPointF freeOrigin(const Board& board, const QSizeF& view, const QSizeF& size,
                   const std::vector<QRectF>& avoiding)
{
    const QRectF area = placementArea(board, view);
    // Centred in the area, but when the tile is larger than the area it starts at the area's left
    // or top edge, so that its corner is not pushed out of view.
    const QPointF fallback(std::max(area.left(), area.center().x() - size.width() / 2),
                           std::max(area.top(), area.center().y() - size.height() / 2));

    std::vector<QRectF> obstacles;
    for (const QRectF& r : occupied(board))
        obstacles.push_back(grown(r, kGap));
    for (const QRectF& r : avoiding)
        obstacles.push_back(grown(r, kGap));
    if (obstacles.empty())
        return fallback;

    std::vector<QPointF> candidates;
    candidates.reserve(1 + 3 * obstacles.size());
    candidates.emplace_back(area.left(), area.top());
    for (const QRectF& g : obstacles) {
        // Adding kGap to the grown edge puts the candidate 40 from the obstacle itself, level with
        // its original top or left. A 640 x 420 tile at 0, 0 proposes 680, 0 to its right and 0,
        // 460 below, then 460 at the area's left edge.
        candidates.emplace_back(g.right() + kGap, g.top() + kGap);
        candidates.emplace_back(g.left() + kGap, g.bottom() + kGap);
        candidates.emplace_back(area.left(), g.bottom() + kGap);
    }

    std::optional<QPointF> bestFit;   // first in reading order among those inside the area
    double bestRow = 0;
    std::optional<QPointF> nearest;   // nearest to the area's centre among the free ones
    double nearestDistance = 0;
    for (const QPointF& c : candidates) {
        // An infinite or NaN frame in memory yields such candidates; dropping them keeps them from
        // becoming a tile's position.
        if (!finite(c))
            continue;
        const QRectF rect(c, size);
        const bool free = std::none_of(obstacles.begin(), obstacles.end(),
                                       [&](const QRectF& o) { return overlaps(rect, o); });
        if (!free)
            continue;
        const double distance = std::hypot(rect.center().x() - area.center().x(),
                                           rect.center().y() - area.center().y());
        // The strict comparison keeps the earlier candidate when two are equally far.
        if (!nearest || distance < nearestDistance) {
            nearest = c;
            nearestDistance = distance;
        }
        if (!inside(rect, area))
            continue;
        // Nearly level candidates share a row and are then ordered by x: y of 10 and 19 both give
        // row 0, y of 20 gives row 1.
        const double row = std::round(c.y() / kRow);  // halves away from zero
        if (!bestFit || row < bestRow || (row == bestRow && c.x() < bestFit->x())) {
            bestFit = c;
            bestRow = row;
        }
    }
    // A spot inside the area wins even over a free one nearer its centre. The fallback comes last
    // because it is not tested against the obstacles and may cover something.
    if (bestFit)
        return *bestFit;
    if (nearest)
        return *nearest;
    return fallback;
}

// --- Adding tiles -----------------------------------------------------------------------

std::optional<QUuid> add(Board& board, const Placement& placement, const Agent& agent, const std::optional<QString>& command,
                         const std::optional<QPointF>& origin, const std::optional<QString>& initialPrompt,
                         const std::optional<QUuid>& profile)
{
    // The tile's working folder comes from the repository, so without a usable one nothing is
    // added.
    if (!board.repo || repoPath(*board.repo).isEmpty())
        return std::nullopt;

    QPointF at;
    bool placed = false;
    // A requested origin is used unchanged if the tile would keep kGap from everything on the
    // board; otherwise it is dropped and freeOrigin chooses. The drawings are considered only in
    // that search.
    if (origin && finite(*origin)) {
        const QRectF wanted(*origin, kConsoleSize);
        const auto taken = occupied(board);
        placed = std::none_of(taken.begin(), taken.end(),
                              [&](const QRectF& r) { return overlaps(wanted, grown(r, kGap)); });
        if (placed)
            at = *origin;
    }
    if (!placed)
        at = freeOrigin(board, placement.view, kConsoleSize, placement.drawings);

    Tile tile;
    tile.kind = agent.id;
    tile.title = agent.name + u' ' + nextConsoleNumber(board, agent.id);
    tile.command = command ? *command : agent.command;
    tile.cwd = repoPath(*board.repo);
    tile.frame = QRectF(at, kConsoleSize);
    // Only this agent gets a session id at creation; for the others the member stays unset.
    if (agent.id == QLatin1String("claude"))
        tile.sessionID = QUuid::createUuid();
    tile.initialPrompt = initialPrompt;
    tile.profile = profile;
    // The tile brought its id with it when it was made; it is copied out here because `tile` is
    // moved from on the next line.
    const QUuid id = tile.id;
    board.tiles.push_back(std::move(tile));
    return id;
}

void addNote(Board& board, const Placement& placement, const QString& file, const QString& title)
{
    if (!board.repo || repoPath(*board.repo).isEmpty())
        return;
    Tile tile;
    tile.kind = QStringLiteral("note");
    tile.title = title;
    tile.cwd = repoPath(*board.repo);
    // The place is sought before the note joins the board, so the note is not an obstacle to
    // itself.
    tile.frame = QRectF(freeOrigin(board, placement.view, kNoteSize, placement.drawings), kNoteSize);
    tile.file = file;
    board.tiles.push_back(std::move(tile));
}

int isolate(Board& board, const std::vector<QUuid>& ids)
{
    if (!board.repo)
        return 0;
    const QString repo = repoPath(*board.repo);
    if (repo.isEmpty())
        return 0;

    // Keyed by the position in `ids`, which leads each copy back to its tile. Unknown ids and
    // tiles that already have a worktree are left out, so a repeated call makes no second copy for
    // them.
    std::map<int, QString> names;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Tile* t = board.tile(ids[i]);
        if (t && !t->worktree)
            names.emplace(static_cast<int>(i), t->title);
    }
    if (names.empty())
        return 0;

    // The result may hold fewer copies than were asked for; only tiles with a copy are changed and
    // counted below.
    const std::map<int, Worktrees::Copy> made = Worktrees::create(repo, names);
    if (made.empty())
        return 0;
    const QString base = Worktrees::base(repo).value_or(QStringLiteral("the main branch"));

    int count = 0;
    for (const auto& [position, copy] : made) {
        if (position < 0 || static_cast<std::size_t>(position) >= ids.size())
            continue;
        Tile* t = board.tile(ids[static_cast<std::size_t>(position)]);
        if (!t)
            continue;
        const QString note = Worktrees::teammateNote(copy.branch, base);
        t->cwd = copy.path;
        t->worktree = copy.branch;
        // An existing prompt is kept and the note follows it after a space; without one the note
        // becomes the prompt.
        t->initialPrompt = t->initialPrompt ? *t->initialPrompt + u' ' + note : note;
        ++count;
    }
    return count;
}

// --- Arranging, grouping and removing ---------------------------------------------------

void arrange(Board& board, const QSizeF& view)
{
    // Blocks are stacked downwards from the placement area's corner: the groups in their order,
    // then the ungrouped tiles. Only positions change, not sizes.
    const QPointF corner = placementArea(board, view).topLeft();
    const double left = corner.x();
    const double top = corner.y();

    // Used to leave out members that have no tile, which is why the pointer from board.tile() in
    // the layout loop needs no null check.
    QSet<QUuid> onBoard;
    for (const Tile& t : board.tiles)
        onBoard.insert(t.id);

    struct Block {
        std::vector<QUuid> ids;
        bool grouped;
    };
    std::vector<Block> blocks;
    QSet<QUuid> grouped;
    if (board.groups) {
        for (const auto& g : *board.groups) {
            Block block{{}, true};
            for (const QUuid& m : g.members) {
                grouped.insert(m);
                if (onBoard.contains(m))
                    block.ids.push_back(m);
            }
            blocks.push_back(std::move(block));
        }
    }
    Block loose{{}, false};
    for (const Tile& t : board.tiles)
        if (!grouped.contains(t.id))
            loose.ids.push_back(t.id);
    blocks.push_back(std::move(loose));

    double y = top;
    for (const Block& block : blocks) {
        if (block.ids.empty())
            continue;
        // A group starts 40 lower, enough for the 34 that its outline in occupied() reaches above
        // the members.
        double rowY = block.grouped ? y + 40 : y;
        double x = left;
        double rowHeight = 0;
        for (std::size_t k = 0; k < block.ids.size(); ++k) {
            // Three tiles to a row, so seven make rows of 3, 3 and 1. The next row starts 40 below
            // the tallest tile of the last one. Tiles 640 wide get x offsets of 0, 680 and 1360.
            if (k > 0 && k % 3 == 0) {
                rowY += rowHeight + 40;
                x = left;
                rowHeight = 0;
            }
            Tile* t = board.tile(block.ids[k]);
            t->frame.moveTopLeft(QPointF(x, rowY));
            x += t->frame.width() + 40;
            rowHeight = std::max(rowHeight, t->frame.height());
        }
        // A group with one row 420 high and y at 80 has its tiles at 120, and the next block
        // starts at 120 + 420 + 40 + 30 = 610.
        y = rowY + rowHeight + 40 + (block.grouped ? 30 : 0);
    }
}

void group(Board& board, const std::vector<QUuid>& ids, const QString& name,
           std::optional<std::int64_t> color)
{
    if (!board.groups)
        board.groups.emplace();
    // The tiles leave their old groups before the new one is made, so none of them stays in two.
    // It also comes before the name is chosen: regrouping all of "Plan" as "Plan" keeps the name,
    // because the emptied group no longer holds it.
    takeOutOfGroups(board, QSet<QUuid>(ids.begin(), ids.end()));

    Board::Group g;
    g.name = groupName(board, name, std::nullopt);
    g.members = ids;
    g.color = color;
    board.groups->push_back(std::move(g));
    // Needed because groups emptied above are gone, and links may have named them.
    pruneLinks(board);
}

// `except` is a group whose own name does not count as taken, so it can be given the name it
// already has without gaining a number.
QString groupName(const Board& board, const QString& wanted, const std::optional<QUuid>& except)
{
    const QString base = trimBlanks(wanted);
    QSet<QString> taken;
    if (board.groups)
        for (const auto& g : *board.groups)
            if (!except || g.id != *except)
                taken.insert(nameKey(g.name));
    return unique(base, taken);
}

void move(Board& board, const QUuid& tile, const QUuid& group)
{
    if (!board.groups)
        return;
    auto& groups = *board.groups;
    // Looked up before anything is erased, so an unknown group leaves the tile where it was.
    const auto target = std::find_if(groups.begin(), groups.end(),
                                     [&](const Board::Group& g) { return g.id == group; });
    if (target == groups.end())
        return;
    // The target is included, so a tile already in it is not listed twice but becomes its last
    // member.
    for (auto& g : groups)
        std::erase(g.members, tile);
    target->members.push_back(tile);
    // Must follow the push_back. Erasing groups earlier would invalidate `target`, and would drop
    // the target itself when the moved tile was its only member.
    std::erase_if(groups, [](const Board::Group& g) { return g.members.empty(); });
    pruneLinks(board);
}

void leaveGroup(Board& board, const QUuid& tile)
{
    // The tile stays on the board; its group goes too if it was the last member.
    takeOutOfGroups(board, QSet<QUuid>{tile});
    pruneLinks(board);
}

void ungroup(Board& board, const QSet<QUuid>& tiles)
{
    if (board.groups) {
        // One matching member dissolves the whole group, so members not in `tiles` lose it as
        // well. The tiles themselves stay.
        std::erase_if(*board.groups, [&](const Board::Group& g) {
            return std::any_of(g.members.begin(), g.members.end(),
                               [&](const QUuid& m) { return tiles.contains(m); });
        });
    }
    pruneLinks(board);
}

void rename(Board& board, const QUuid& tile, const QString& title)
{
    // A title of nothing but spaces and tabs leaves the old one in place.
    const QString wanted = trimBlanks(title);
    if (wanted.isEmpty())
        return;
    Tile* target = board.tile(tile);
    if (!target)
        return;
    // The tile's own title is skipped by address, so giving it the title it already has adds no
    // number. Tiles of all kinds share this one set of names.
    QSet<QString> taken;
    for (const Tile& t : board.tiles)
        if (&t != target)
            taken.insert(nameKey(t.title));
    target->title = unique(wanted, taken);
}

void remove(Board& board, const QUuid& tile)
{
    std::erase_if(board.tiles, [&](const Tile& t) { return t.id == tile; });
    takeOutOfGroups(board, QSet<QUuid>{tile});
    // Comes last, since the valid ids are gathered from the tiles and groups that are left.
    pruneLinks(board);
}

void pruneLinks(Board& board)
{
    // A link or a lead may name a tile or a group, so both kinds of id go into one set.
    QSet<QUuid> valid;
    for (const Tile& t : board.tiles)
        valid.insert(t.id);
    if (board.groups)
        for (const auto& g : *board.groups)
            valid.insert(g.id);

    for (Tile& t : board.tiles) {
        // A list that loses its last link stays as an empty list and is saved as [], while a stale
        // lead becomes unset and its key is left out.
        if (t.links)
            std::erase_if(*t.links, [&](const QUuid& id) { return !valid.contains(id); });
        if (t.lead && !valid.contains(*t.lead))
            t.lead.reset();
    }
}

} // namespace vesk::BoardOps
