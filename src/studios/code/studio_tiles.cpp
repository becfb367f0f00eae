#include "studios/code/studio_tiles.h"

#include "studios/code/file_node.h"

#include <QFile>
#include <QFileInfo>

namespace vesk::StudioTiles {

namespace {

bool overlaps(const Board& board, const BoardOps::Placement& placement, const QRectF& frame)
{
    for (const Tile& t : board.tiles)
        if (t.frame.adjusted(-20, -20, 20, 20).intersects(frame))
            return true;
    for (const QRectF& d : placement.drawings)
        if (d.intersects(frame))
            return true;
    return false;
}

QString firstLines(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    qsizetype at = -1;
    for (int i = 0; i < lines; ++i) {
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0)
            return text;
    }
    return text.left(at);
}

} // namespace

std::optional<Tile> fileTile(const Board& board, const BoardOps::Placement& placement, const QString& path)
{
    if (!board.repo)
        return std::nullopt;
    Tile tile;
    tile.title = QFileInfo(path).fileName();
    tile.cwd = BoardOps::repoPath(*board.repo);
    tile.file = path;
    QSizeF size;
    switch (fileKind(path)) {
    case FileKind::folder:
        tile.kind = QStringLiteral("folder");
        size = {340, 420};
        break;
    case FileKind::text:
        tile.kind = QStringLiteral("code");
        size = {620, 460};
        tile.text = firstLines(path, 5000);
        break;
    case FileKind::markdown:
        tile.kind = QStringLiteral("note");
        size = {520, 600};
        break;
    default:
        tile.kind = QStringLiteral("file");
        size = QFileInfo(path).suffix().toLower() == QLatin1String("pdf") ? QSizeF(520, 680) : QSizeF(260, 300);
        break;
    }
    const QPointF at = BoardOps::freeOrigin(board, placement.view, {640, 420}, placement.drawings);
    QRectF frame(at, size);
    if (overlaps(board, placement, frame))
        frame.moveTopLeft(BoardOps::freeOrigin(board, placement.view, size, placement.drawings));
    tile.frame = frame;
    return tile;
}

std::optional<Tile> documentTile(const Board& board, const BoardOps::Placement& placement, const QString& title,
                                 const QString& markdown)
{
    if (!board.repo)
        return std::nullopt;
    Tile tile;
    tile.kind = QStringLiteral("document");
    tile.title = title;
    tile.cwd = BoardOps::repoPath(*board.repo);
    tile.frame = QRectF(BoardOps::freeOrigin(board, placement.view, {560, 640}, placement.drawings), QSizeF(560, 640));
    tile.text = markdown;
    return tile;
}

} // namespace vesk::StudioTiles
