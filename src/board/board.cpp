#include "board/board.h"

#include "board/agent.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <utility>

namespace vesk {

bool Tile::isTerminal() const
{
    for (const Agent& agent : Agent::catalog())
        if (kind == agent.id)
            return true;
    return kind == QLatin1String("shell") || kind == QLatin1String("custom");
}

bool operator==(const Tile&, const Tile&) = default;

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

QUrl localFolderUrl(const QString& path)
{
    // "//x/y" is the same folder as "/x/y" here, but a file URL made of it would name the
    // host "x", which no board may hold.
    qsizetype slashes = 0;
    while (slashes < path.size() && path[slashes] == u'/')
        ++slashes;
    return QUrl::fromLocalFile(slashes > 1 ? path.mid(slashes - 1) : path);
}

QUrl folderUrl(const QString& path)
{
    QString p = path;
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return localFolderUrl(p);
}

} // namespace vesk
