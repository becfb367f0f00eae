#include "orchestration/orchestration.h"

#include "board/agent.h"
#include "board/board_ops.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace vesk {

namespace {

const Board::Group* findGroup(const Board& board, const QUuid& id)
{
    if (!board.groups)
        return nullptr;
    for (const auto& g : *board.groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

bool contains(const std::vector<QUuid>& ids, const QUuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Removes every group with that id and every link or lead naming it; whether one was there.
bool dissolve(BoardDocument::Edit& e, const QUuid& group)
{
    if (!findGroup(e.board(), group))
        return false;
    std::erase_if(e.groups(), [&](const Board::Group& g) { return g.id == group; });
    // Nothing else can name a group id but links and a lead.
    std::vector<QUuid> holders;
    for (const Tile& t : e.board().tiles)
        if ((t.links && contains(*t.links, group)) || t.lead == group)
            holders.push_back(t.id);
    for (const QUuid& id : holders) {
        Tile* t = e.tile(id, BoardDocument::Part::links);
        if (t->links)
            std::erase(*t->links, group);
        if (t->lead == group)
            t->lead.reset();
    }
    return true;
}

} // namespace

// --- Registry -------------------------------------------------------------------------------

Orchestration& Orchestration::shared()
{
    static Orchestration* o = new Orchestration;
    return *o;
}

void Orchestration::setDocument(BoardDocument* document)
{
    if (m_document == document)
        return;
    m_document = document;
    followRemovals();
    // The mirror and connect mode belong to the board that was open.
    setTiles({});
    setGroups({});
    setConnecting(std::nullopt);
    Q_EMIT documentChanged(document);
}

void Orchestration::followRemovals()
{
    disconnect(m_removed);
    disconnect(m_replaced);
    if (!m_document)
        return;
    m_removed = connect(m_document, &BoardDocument::tilesRemoved, this, [this](const QList<QUuid>& ids) {
        if (m_connecting && ids.contains(*m_connecting))
            setConnecting(std::nullopt);
    });
    m_replaced = connect(m_document, &BoardDocument::replaced, this, [this] {
        if (m_connecting && m_document && !m_document->tile(*m_connecting))
            setConnecting(std::nullopt);
    });
}

void Orchestration::setConnecting(const std::optional<QUuid>& tile)
{
    if (m_connecting == tile)
        return;
    m_connecting = tile;
    Q_EMIT connectingChanged();
}

void Orchestration::setTiles(const std::vector<Tile>& tiles)
{
    if (m_tiles == tiles)
        return;
    m_tiles = tiles;
    Q_EMIT tilesChanged();
}

void Orchestration::setGroups(const std::vector<Board::Group>& groups)
{
    if (m_groups == groups)
        return;
    m_groups = groups;
    Q_EMIT groupsChanged();
}

void Orchestration::refreshMirror(BoardDocument* document)
{
    QTimer::singleShot(0, this, [this, doc = QPointer<BoardDocument>(document)] {
        if (!doc || doc != m_document)
            return;
        setTiles(doc->board().tiles);
        setGroups(doc->board().groups.value_or(std::vector<Board::Group>{}));
    });
}

std::optional<Tile> Orchestration::tile(const QUuid& id) const
{
    for (const Tile& t : m_tiles)
        if (t.id == id)
            return t;
    return std::nullopt;
}

bool Orchestration::send(const Canvas::Command& c) const
{
    if (command)
        return command(c);
    if (!m_document)
        return false;
    return apply(*m_document, c);
}

bool Orchestration::apply(BoardDocument& document, const Canvas::Command& c)
{
    using Kind = Canvas::Command::Kind;
    switch (c.kind) {
    case Kind::update:
        if (!c.edit)
            return false;
        return document.editTile(c.tile, c.parts, c.edit);
    case Kind::close:
        return document.edit([&](BoardDocument::Edit& e) { return e.remove(c.tile); });
    case Kind::moveToGroup:
        return document.edit([&](BoardDocument::Edit& e) {
            const Board::Group* g = findGroup(e.board(), c.group);
            if (!e.board().tile(c.tile) || !g)
                return false;
            if (g->members == std::vector<QUuid>{c.tile})
                return false; // already its only member: nothing would change
            e.move(c.tile, c.group);
            return true;
        });
    case Kind::leaveGroup:
        return document.edit([&](BoardDocument::Edit& e) {
            if (!e.board().tile(c.tile) || !e.board().groups)
                return false;
            const bool member = std::any_of(e.board().groups->begin(), e.board().groups->end(),
                                            [&](const Board::Group& g) { return contains(g.members, c.tile); });
            if (member)
                e.leaveGroup(c.tile);
            return member;
        });
    case Kind::ungroup:
        return document.edit([&](BoardDocument::Edit& e) { return dissolve(e, c.group); });
    case Kind::toggleLink:
        return document.edit([&](BoardDocument::Edit& e) { return Teams::toggleLink(e, c.tile, c.target); });
    case Kind::spawnLinked:
        return document.edit([&](BoardDocument::Edit& e) {
            const Tile* o = e.board().tile(c.tile);
            if (!o)
                return false;
            const QPointF origin(o->frame.right() + 40, o->frame.top());
            const auto added = e.add(Agent::catalog().front(), std::nullopt, origin);
            if (!added)
                return false;
            Teams::toggleLink(e, c.tile, *added);
            return true;
        });
    case Kind::rename:
    case Kind::newGroup:
    case Kind::isolate:
    case Kind::renameGroup:
    case Kind::orderGroup:
    case Kind::closeGroup:
        return false; // they ask the user or need the canvas's selection
    }
    return false;
}

// --- Teams ----------------------------------------------------------------------------------

namespace Teams {

bool isAgentKind(const QString& kind)
{
    const auto& catalog = Agent::catalog();
    return std::any_of(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == kind; });
}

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
        if (t == tiles.end() || !isAgentKind(t->kind) || kept.contains(id))
            continue;
        kept.insert(id);
        team.push_back(*t);
    }
    return team;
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
        if (meant.empty()) {
            const bool onBoard = !language.resolve(name, tiles, groups).empty();
            const QString error = onBoard
                ? QString(QStringLiteral("@") + name + QStringLiteral(" is not connected to this orchestrator"))
                : QString(QStringLiteral("No agent @") + name);
            return {{}, {}, error};
        }
        // Against the list as it stood before this name.
        QSet<QUuid> before;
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
