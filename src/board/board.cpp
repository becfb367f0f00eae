#include "board/board.h"

#include "board/agent.h"

#include <utility>

namespace vesk {

bool Tile::isTerminal() const
{
    for (const Agent& agent : Agent::catalog())
        if (kind == agent.id)
            return true;
    return kind == QLatin1String("shell") || kind == QLatin1String("custom");
}

const Tile* Board::tile(const QUuid& id) const
{
    for (const Tile& t : tiles)
        if (t.id == id)
            return &t;
    return nullptr;
}

Tile* Board::tile(const QUuid& id)
{
    return const_cast<Tile*>(std::as_const(*this).tile(id));
}

QUrl folderUrl(const QString& path)
{
    QString p = path;
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return QUrl::fromLocalFile(p);
}

} // namespace vesk
