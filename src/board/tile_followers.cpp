#include "board/tile_followers.h"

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

TileFollowers::TileFollowers(BoardDocument& document) : QObject(&document)
{
    setObjectName(QLatin1String(kName));
    const auto links = [this] { m_links = true; };
    connect(&document, &BoardDocument::tilesInserted, this, links);
    connect(&document, &BoardDocument::tilesRemoved, this, links);
    connect(&document, &BoardDocument::groupsChanged, this, links);
    connect(&document, &BoardDocument::replaced, this, links);
    connect(&document, &BoardDocument::tileChanged, this, [this](const QUuid& id, BoardDocument::Parts parts) {
        if (parts.testAnyFlags(BoardDocument::Part::links | BoardDocument::Part::title))
            m_links = true;
        if (TileSignals* tile = m_tiles.value(id))
            Q_EMIT tile->changed(parts);
    });
    connect(&document, &BoardDocument::changed, this, [this] {
        if (!m_links)
            return;
        m_links = false;
        Q_EMIT linksChanged();
    });
}

TileSignals* TileFollowers::signalsOf(const QUuid& id)
{
    TileSignals*& tile = m_tiles[id];
    if (!tile)
        tile = new TileSignals(this);
    return tile;
}

} // namespace vesk
