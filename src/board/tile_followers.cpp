/*
 * Sorts a document's signals into two streams for the views of single tiles. Part changes go
 * straight to the tile's TileSignals, while whatever may alter linked agents is gathered in the m_
 * members until the document emits `changed`. That handler then takes the gathered state, picks
 * the tiles to wake and emits linksChanged, first its own and then theirs.
 */
#include "board/tile_followers.h"

#include "board/board_document.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <utility>

namespace vesk {

namespace {
constexpr const char* kName = "vesk.tileFollowers";
}

TileFollowers& TileFollowers::of(BoardDocument& document)
{
    if (auto* followers = document.findChild<TileFollowers*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return *followers;
    return *new TileFollowers(document);
}

TileFollowers::TileFollowers(BoardDocument& document) : QObject(&document), m_document(document)
{
    // of() finds the object by this name; without it each call would make another set of
    // followers.
    setObjectName(QLatin1String(kName));
    const auto everything = [this] { m_links = m_everything = true; };
    connect(&document, &BoardDocument::tilesInserted, this, everything);
    connect(&document, &BoardDocument::tilesRemoved, this, everything);
    connect(&document, &BoardDocument::groupsChanged, this, everything);
    connect(&document, &BoardDocument::replaced, this, everything);
    connect(&document, &BoardDocument::tileChanged, this, [this](const QUuid& id, BoardDocument::Parts parts) {
        if (parts & BoardDocument::Part::title) {
            m_links = true;
            m_retitled.insert(id);
        }
        if (parts & BoardDocument::Part::links) {
            m_links = true;
            m_relinked.push_back(id);
        }
        if (TileSignals* tile = m_tiles.value(id))
            Q_EMIT tile->changed(parts);
    });
    connect(&document, &BoardDocument::changed, this, [this] {
        if (!m_links)
            return;
        // Taken out first: a handler may start the next transaction.
        m_links = false;
        // Emptied before any signal goes out, so that a nested transaction gathers its own changes
        // and does not report these again.
        const bool all = std::exchange(m_everything, false);
        const QSet<QUuid> retitled = std::exchange(m_retitled, {});
        const std::vector<QUuid> relinked = std::exchange(m_relinked, {});
        // Guarded pointers, because a handler may delete tiles' signals that are still waiting
        // their turn.
        std::vector<QPointer<TileSignals>> woken;
        if (all) {
            woken.reserve(std::size_t(m_tiles.size()));
            for (TileSignals* tile : std::as_const(m_tiles))
                woken.emplace_back(tile);
        } else {
            for (TileSignals* tile : touchedBy(retitled, relinked))
                woken.emplace_back(tile);
        }
        const QPointer<TileFollowers> alive(this);
        // The outer set is kept and put back because a handler can run another transaction, which
        // reports its own titles. It is restored only if this object outlived the handlers.
        const QSet<QUuid> outer = std::exchange(m_reported, retitled);
        Q_EMIT linksChanged();
        for (const QPointer<TileSignals>& tile : woken)
            if (tile)
                Q_EMIT tile->linksChanged();
        if (alive)
            m_reported = outer;
    });
}

std::vector<TileSignals*> TileFollowers::touchedBy(const QSet<QUuid>& retitled, const std::vector<QUuid>& relinked) const
{
    // With card C linking group G and console A a member of G, retitling A puts A and G in
    // `named`, so C is returned through its link to G.
    std::vector<TileSignals*> out;
    QSet<TileSignals*> seen;
    const auto add = [&](const QUuid& id) {
        TileSignals* tile = m_tiles.value(id);
        if (tile && !seen.contains(tile)) {
            seen.insert(tile);
            out.push_back(tile);
        }
    };
    for (const QUuid& id : relinked)
        add(id);
    if (retitled.isEmpty())
        return out;
    // A link names a tile, or a group standing for its members.
    QSet<QUuid> named = retitled;
    const Board& board = m_document.board();
    if (board.groups)
        for (const Board::Group& g : *board.groups)
            if (std::any_of(g.members.begin(), g.members.end(), [&](const QUuid& m) { return retitled.contains(m); }))
                named.insert(g.id);
    for (const Tile& t : board.tiles)
        if (t.links && std::any_of(t.links->begin(), t.links->end(), [&](const QUuid& l) { return named.contains(l); }))
            add(t.id);
    return out;
}

TileSignals* TileFollowers::signalsOf(const QUuid& id)
{
    TileSignals*& tile = m_tiles[id];
    if (!tile)
        tile = new TileSignals(this);
    return tile;
}

} // namespace vesk

#include "moc_tile_followers.cpp"
