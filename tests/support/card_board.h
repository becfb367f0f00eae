#pragma once
// The small board the canvas and board-surface fixtures share: three card tiles A, B and C in
// the repository folder `repo`, the view at the origin and zoom 1.
#include "board/board.h"

#include <QRectF>
#include <QString>
#include <QUrl>

#include <string>

namespace vesk::test {

inline Tile cardTile(const QString& title, QRectF frame, const QString& kind = QStringLiteral("note"))
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = frame;
    return t;
}

// A at (100, 100), B at (500, 100) and C at (100, 500), each 300 x 200.
inline Board cardBoard(const std::string& repo)
{
    Board board;
    board.repo = QUrl::fromLocalFile(QString::fromStdString(repo));
    board.viewport = {QPointF(0, 0), 1};
    board.tiles = {cardTile(QStringLiteral("A"), QRectF(100, 100, 300, 200)),
                   cardTile(QStringLiteral("B"), QRectF(500, 100, 300, 200)),
                   cardTile(QStringLiteral("C"), QRectF(100, 500, 300, 200))};
    return board;
}

} // namespace vesk::test
