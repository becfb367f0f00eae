/*
 * Carries out transactions on a live board and turns what they touched into signals. Edit methods
 * change the board directly and note the tile ids and flags concerned; where a board operation
 * does not say what it altered, they compare the tiles before and after it. `finish` runs when the
 * outermost edit ends, checks the id index against those notes, then raises the revision and
 * emits. Lookups share that index, which is built on demand and dropped whenever tile positions
 * can no longer be relied on.
 */
#include "board/board_document.h"

#include "board/board_ops.h"

#include <QSet>

#include <algorithm>

namespace vesk {

// --- Edit ---------------------------------------------------------------------------------

void BoardDocument::Edit::touch(const QUuid& id, Parts parts)
{
    if (m_inserted.contains(id))
        return;  // reported as inserted, with everything it holds
    auto it = m_changed.find(id);
    if (it == m_changed.end()) {
        m_changed.insert(id, parts);
        // The hash has no order of its own; this list keeps the order of first touch, in which
        // `finish` emits tileChanged.
        m_changedOrder.push_back(id);
    } else {
        *it |= parts;
    }
}

// Records the parts before the caller writes, so asking for a tile counts as a change even if
// nothing is then written.
Tile* BoardDocument::Edit::tile(const QUuid& id, Parts parts)
{
    Tile* t = m_doc.find(id);
    if (t)
        touch(id, parts);
    return t;
}

Tile& BoardDocument::Edit::insert(Tile tile, Arrival arrival)
{
    m_inserted.push_back(tile.id);
    if (arrival == Arrival::quiet)
        m_quiet.push_back(tile.id);
    // Appending may move the tiles in memory, so pointers and references obtained earlier in the
    // edit must not be used afterwards.
    m_doc.m_board.tiles.push_back(std::move(tile));
    m_doc.indexAppended();
    return m_doc.m_board.tiles.back();
}

bool BoardDocument::Edit::remove(const QUuid& id)
{
    if (!m_doc.m_board.tile(id))
        return false;
    // Membership has to be read before the removal, which strips it; otherwise groupsChanged would
    // not be reported.
    bool member = false;
    if (m_doc.m_board.groups)
        for (const auto& g : *m_doc.m_board.groups)
            member = member || std::find(g.members.begin(), g.members.end(), id) != g.members.end();
    groupOp([&] {
        BoardOps::remove(m_doc.m_board, id);
        m_doc.m_indexed = false;
    }, member);
    // A tile inserted and removed in the same edit cancels out: its id leaves the inserted list
    // and never enters the removed one, so neither signal names it.
    if (m_inserted.removeAll(id) == 0)
        m_removed.push_back(id);
    m_quiet.removeAll(id);
    // Parts noted earlier for this tile are dropped, so that no tileChanged names a tile that is
    // gone.
    if (m_changed.remove(id))
        m_changedOrder.removeAll(id);
    return true;
}

std::vector<Board::Group>& BoardDocument::Edit::groups()
{
    m_groups = true;
    if (!m_doc.m_board.groups)
        m_doc.m_board.groups.emplace();
    return *m_doc.m_board.groups;
}

Board::Viewport& BoardDocument::Edit::viewport()
{
    m_viewport = true;
    return m_doc.m_board.viewport;
}

Board& BoardDocument::Edit::whole()
{
    m_replaced = true;
    m_doc.m_indexed = false;
    return m_doc.m_board;
}

bool BoardDocument::Edit::touched() const
{
    // The quiet list needs no test, since its ids are also in the inserted list.
    return m_replaced || m_groups || m_viewport || !m_inserted.isEmpty() || !m_removed.isEmpty()
        || !m_changed.isEmpty();
}

// Finds pruned tiles by comparing the number of links and the lead before and after `fn`. Going
// from 3 links to 2 is noticed; exchanging one link for another is not, so `fn` may only drop
// links.
template <class Fn> void BoardDocument::Edit::groupOp(Fn&& fn, bool groups)
{
    // Only tiles that hold links or a lead can lose one to the pruning; note what they hold.
    struct Held {
        QUuid id;
        std::size_t links;
        std::optional<QUuid> lead;
    };
    QHash<QUuid, Held> before;
    for (const Tile& t : m_doc.m_board.tiles)
        if (((t.links && !t.links->empty()) || t.lead) && !before.contains(t.id))
            before.insert(t.id, {t.id, t.links ? t.links->size() : 0, t.lead});

    fn();

    if (groups)
        m_groups = true;
    // The operations never reorder tiles: the first tile with an id now is the one noted.
    std::vector<QUuid> pruned;
    for (const Tile& t : m_doc.m_board.tiles) {
        const auto h = before.constFind(t.id);
        if (h == before.cend())
            continue;
        if ((t.links ? t.links->size() : 0) != h->links || t.lead != h->lead)
            pruned.push_back(t.id);
        // Each id is compared once: a later tile sharing the id must not be measured against the
        // first one's links.
        before.erase(h);
    }
    for (const QUuid& id : pruned)
        touch(id, Part::links);
}

std::optional<QUuid> BoardDocument::Edit::add(const Agent& agent, const std::optional<QString>& command,
                                              const std::optional<QPointF>& origin,
                                              const std::optional<QString>& initialPrompt,
                                              const std::optional<QUuid>& profile)
{
    const auto id = BoardOps::add(m_doc.m_board, m_doc.m_placement, agent, command, origin, initialPrompt, profile);
    if (id) {
        m_inserted.push_back(*id);
        m_doc.indexAppended();
    }
    return id;
}

void BoardDocument::Edit::addNote(const QString& file, const QString& title)
{
    // The new tile is recognised by the count having grown, and its id is then read from the end
    // of the list, where `indexAppended` also expects it.
    const std::size_t count = m_doc.m_board.tiles.size();
    BoardOps::addNote(m_doc.m_board, m_doc.m_placement, file, title);
    if (m_doc.m_board.tiles.size() > count) {
        m_inserted.push_back(m_doc.m_board.tiles.back().id);
        m_doc.indexAppended();
    }
}

// Compares positions index by index, so the operation must keep the number and order of the tiles.
// Only the top-left corner is compared, and tiles that stayed put are not reported.
void BoardDocument::Edit::arrange()
{
    std::vector<QPointF> before;
    before.reserve(m_doc.m_board.tiles.size());
    for (const Tile& t : m_doc.m_board.tiles)
        before.push_back(t.frame.topLeft());
    BoardOps::arrange(m_doc.m_board, m_doc.m_placement.view);
    for (std::size_t i = 0; i < before.size(); ++i)
        if (m_doc.m_board.tiles[i].frame.topLeft() != before[i])
            touch(m_doc.m_board.tiles[i].id, Part::frame);
}

void BoardDocument::Edit::group(const std::vector<QUuid>& ids, const QString& name, std::optional<std::int64_t> color)
{
    groupOp([&] { BoardOps::group(m_doc.m_board, ids, name, color); });
}

void BoardDocument::Edit::move(const QUuid& tile, const QUuid& group)
{
    groupOp([&] { BoardOps::move(m_doc.m_board, tile, group); });
}

void BoardDocument::Edit::leaveGroup(const QUuid& tile)
{
    groupOp([&] { BoardOps::leaveGroup(m_doc.m_board, tile); });
}

void BoardDocument::Edit::ungroup(const QSet<QUuid>& tiles)
{
    groupOp([&] { BoardOps::ungroup(m_doc.m_board, tiles); });
}

void BoardDocument::Edit::rename(const QUuid& tile, const QString& title)
{
    const Tile* t = m_doc.find(tile);
    if (!t)
        return;
    // A copy is needed because `t` points at the live tile, whose title the operation overwrites.
    // Renaming to the same title records nothing.
    const QString old = t->title;
    BoardOps::rename(m_doc.m_board, tile, title);
    if (t->title != old)
        touch(tile, Part::title);
}

// --- BoardDocument ---------------------------------------------------------------------------

BoardDocument::BoardDocument(Board board, QObject* parent) : QObject(parent), m_board(std::move(board)) {}

// The cast lets both lookups share one search; `find` itself writes nothing but the mutable index.
const Tile* BoardDocument::tile(const QUuid& id) const { return const_cast<BoardDocument*>(this)->find(id); }

Tile* BoardDocument::find(const QUuid& id)
{
    // A board handed out whole during an edit may be rewritten in any way until it ends.
    if (m_edit && m_edit->m_replaced)
        return m_board.tile(id);
    if (!m_indexed)
        reindex();
    const auto it = m_index.constFind(id);
    // A hit is trusted only if the place still exists and holds that id, since an id may have been
    // rewritten during the edit.
    if (it != m_index.cend()) {
        const auto at = std::size_t(*it);
        if (at < m_board.tiles.size() && m_board.tiles[at].id == id)
            return &m_board.tiles[at];
    }
    // Inside an edit a tile handed out for writing may have taken another id; the index learns
    // of it when the edit ends. Outside an edit the index is sound.
    if (m_edit)
        return m_board.tile(id);
    return nullptr;
}

// With tiles A, B, A the loop stores A at 2, B at 1, then overwrites A with 0, so a lookup gives
// the first A.
void BoardDocument::reindex() const
{
    m_index.clear();
    m_index.reserve(qsizetype(m_board.tiles.size()));
    // Backwards, so that the first of tiles sharing an id is the one kept.
    for (std::size_t i = m_board.tiles.size(); i-- > 0;)
        m_index.insert(m_board.tiles[i].id, qsizetype(i));
    m_indexed = true;
}

// Call only inside an edit, right after exactly one tile was appended, as it reads `m_edit` and
// the last tile. Without a valid index there is nothing to extend; the next lookup builds it.
void BoardDocument::indexAppended()
{
    if (!m_indexed || m_edit->m_replaced)
        return;
    const QUuid& id = m_board.tiles.back().id;
    if (!m_index.contains(id))
        m_index.insert(id, qsizetype(m_board.tiles.size() - 1));
}

bool BoardDocument::editTile(const QUuid& id, Parts parts, const std::function<void(Tile&)>& fn)
{
    return edit([&](Edit& e) {
        Tile* t = e.tile(id, parts);
        if (!t)
            return false;
        fn(*t);
        return true;
    });
}

void BoardDocument::replace(Board board)
{
    edit([&](Edit& e) { e.whole() = std::move(board); });
}

void BoardDocument::finish()
{
    Edit* e = m_edit;
    // Cleared before any signal, so an edit started by a handler opens its own transaction instead
    // of joining this finished one.
    m_edit = nullptr;
    // A tile written through a handle may have taken another id (the id it was asked for is no
    // longer found where the index has it); the index is then made again at the next lookup.
    const auto stale = [this](const QUuid& id) {
        // If the tile at place 3 was fetched as A and renamed to B, the index still maps A to 3,
        // where B now stands: stale.
        const auto it = m_index.constFind(id);
        return it == m_index.cend() || std::size_t(*it) >= m_board.tiles.size() || m_board.tiles[std::size_t(*it)].id != id;
    };
    if (m_indexed)
        m_indexed = std::none_of(e->m_changedOrder.cbegin(), e->m_changedOrder.cend(), stale)
                 && std::none_of(e->m_inserted.cbegin(), e->m_inserted.cend(), stale);
    if (!e->touched())
        return;
    // Raised before the signals, so handlers already read the new revision.
    ++m_revision;
    // Copies: a handler may start the next edit.
    const std::int64_t revision = m_revision;
    if (e->m_replaced) {
        Q_EMIT replaced();
    } else {
        const QList<QUuid> removed = e->m_removed;
        const QList<QUuid> inserted = e->m_inserted;
        const QList<QUuid> quiet = e->m_quiet;
        const QList<QUuid> order = e->m_changedOrder;
        const QHash<QUuid, Parts> changedParts = e->m_changed;
        const bool groups = e->m_groups;
        const bool viewport = e->m_viewport;
        if (!removed.isEmpty())
            Q_EMIT tilesRemoved(removed);
        if (!inserted.isEmpty())
            Q_EMIT tilesInserted(inserted, quiet);
        for (const QUuid& id : order)
            Q_EMIT tileChanged(id, changedParts.value(id));
        if (groups)
            Q_EMIT groupsChanged();
        if (viewport)
            Q_EMIT viewportChanged();
    }
    // Sends the number saved above: if this edit made revision 7 and a handler's edit made 8, this
    // still reports 7.
    Q_EMIT changed(revision);
}

} // namespace vesk

#include "moc_board_document.cpp"
