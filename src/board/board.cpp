#include "board/board.h"

#include "board/agent.h"

namespace vesk {

bool Tile::isTerminal() const
{
    for (const Agent& agent : Agent::catalog())
        if (kind == agent.id)
            return true;
    return kind == QLatin1String("shell") || kind == QLatin1String("custom");
}

QUrl folderUrl(const QString& path)
{
    QString p = path;
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return QUrl::fromLocalFile(p);
}

} // namespace vesk
