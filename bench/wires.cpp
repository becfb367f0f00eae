// Cost of the board's wires: one rebuild of the wire list as a group drag step makes it (ten
// live frames on a board of 1,000 tiles and 300 wires), and one paint of the wire layer over a
// screenful of board and over a small region far from most wires.
#include "bench_board.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/wire_layer.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cstdio>

using namespace vesk;

using bench::gridBoard;
using bench::microsecondsPerRun;

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    constexpr int kTiles = 1000;
    Board board = gridBoard(kTiles, true);
    // Every tenth tile an orchestrator linking the next eight consoles and the group after its
    // own; every checklist linked to its right-hand neighbour.
    int wiresMade = 0;
    for (int i = 0; i < kTiles; ++i) {
        Tile& t = board.tiles[i];
        if (i % 10 == 5) {
            t.kind = "orchestrator";
            std::vector<QUuid> links;
            for (int k = 1; k <= 8 && i + k < kTiles; ++k)
                links.push_back(board.tiles[i + k].id);
            const int g = i / 10 + 1;
            if (g < int(board.groups->size()))
                links.push_back((*board.groups)[g].id);
            t.links = links;
        } else if (t.kind == QLatin1String("checklist") && i + 1 < kTiles) {
            t.links = std::vector<QUuid>{board.tiles[i + 1].id};
        }
    }

    QGraphicsScene scene(0, 0, 24000, 24000);
    auto* layer = new WireLayer;
    scene.addItem(layer);
    layer->setBoard(board.tiles, *board.groups);
    wiresMade = int(layer->wires().size());

    // A group drag step: its ten members and its halo move by one point.
    const Board::Group& dragged = (*board.groups)[3];
    QHash<QUuid, QRectF> live;
    const double rebuild = microsecondsPerRun(500, [&](int run) {
        live.clear();
        for (const QUuid& id : dragged.members)
            live.insert(id, board.tile(id)->frame.translated(run, 0));
        layer->setLiveFrames(live);
    });

    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&](const QRectF& region) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(-region.topLeft());
        QStyleOptionGraphicsItem option;
        option.exposedRect = region;
        layer->paint(&p, &option, nullptr);
    };
    const double screen = microsecondsPerRun(50, [&] { paint(QRectF(11500, 11500, 1600, 1000)); });
    const double small = microsecondsPerRun(500, [&] { paint(QRectF(2000, 2000, 200, 200)); });

    std::printf("wires on a board of %d tiles: %d\n", kTiles, wiresMade);
    std::printf("rebuild per group drag step: %.1f us\n", rebuild);
    std::printf("paint of a 1600 x 1000 screen of board: %.1f us\n", screen);
    std::printf("paint of a 200 x 200 region away from the wires: %.1f us\n", small);
    return 0;
}
