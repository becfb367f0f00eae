// Cost of editing the open board: one tile edit through the document on a board of 1,000
// tiles with followers connected to every signal and the saver's wait restarted, set
// against a plain write to a copy of the board and a whole-board comparison (what an edit
// would cost if changes were found by comparing); and the save's encode of that board.
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_json.h"
#include "board/board_saver.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace vesk;

using bench::gridBoard;
using bench::microsecondsPerRun;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kTiles = 1000;
    const Board board = gridBoard(kTiles, true);
    BoardDocument doc(board);

    // Followers on every signal, as views and the orders mirror have them.
    long long heard = 0;
    QObject::connect(&doc, &BoardDocument::tileChanged, [&](const QUuid&, BoardDocument::Parts p) { heard += p.toInt(); });
    QObject::connect(&doc, &BoardDocument::tilesInserted, [&](const QList<QUuid>& ids) { heard += ids.size(); });
    QObject::connect(&doc, &BoardDocument::tilesRemoved, [&](const QList<QUuid>& ids) { heard += ids.size(); });
    QObject::connect(&doc, &BoardDocument::groupsChanged, [&] { ++heard; });
    QObject::connect(&doc, &BoardDocument::viewportChanged, [&] { ++heard; });
    QObject::connect(&doc, &BoardDocument::changed, [&](qint64) { ++heard; });
    // The saver's part of an edit: restarting its wait (a saver itself would write into the
    // data root when it goes).
    QTimer saveWait;
    saveWait.setSingleShot(true);
    saveWait.setInterval(BoardSaver::kDelay);
    QObject::connect(&doc, &BoardDocument::changed, &saveWait, qOverload<>(&QTimer::start));

    std::vector<QUuid> ids;
    for (const Tile& t : board.tiles)
        ids.push_back(t.id);

    const int runs = 20000;
    const double titleEdit = microsecondsPerRun(runs, [&](int i) {
        doc.editTile(ids[(i * 7919) % kTiles], BoardDocument::Part::frame,
                     [&](Tile& t) { t.frame.moveLeft(t.frame.left() + 1); });
    });
    const double lastTileEdit = microsecondsPerRun(runs, [&](int i) {
        doc.editTile(ids.back(), BoardDocument::Part::payload,
                     [&](Tile& t) { t.checklist->items[0].done = i % 2 == 0; });
    });
    const double viewport = microsecondsPerRun(runs, [&](int i) {
        doc.edit([&](BoardDocument::Edit& e) { e.viewport().origin = QPointF(i, i); });
    });

    // For comparison: what finding changes by comparing the whole board would add per edit.
    Board before = doc.board();
    volatile bool same = false;
    const double compare = microsecondsPerRun(200, [&](int) { same = before == doc.board(); });

    std::string error;
    std::size_t bytes = 0;
    const double encode = microsecondsPerRun(50, [&](int) {
        const auto out = encodeBoard(doc.board(), &error);
        bytes = out ? out->size() : 0;
    });

    std::printf("board of %d tiles, %lld signal units heard, save waiting: %s\n", kTiles, heard,
                saveWait.isActive() ? "yes" : "no");
    std::printf("%-48s %10.3f us\n", "tile edit by id (spread over the board)", titleEdit);
    std::printf("%-48s %10.3f us\n", "tile edit by id (last tile, payload)", lastTileEdit);
    std::printf("%-48s %10.3f us\n", "viewport edit", viewport);
    std::printf("%-48s %10.3f us\n", "whole-board comparison (not done per edit)", compare);
    std::printf("%-48s %10.1f us (%zu bytes)\n", "save encode of the board", encode, bytes);
    (void)same;
    return 0;
}
