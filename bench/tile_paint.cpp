// Paint cost of one console tile on the board (640 x 420 points, a full screen of coloured
// text): the whole tile at zoom 1 painting every glyph and from the terminal rows it keeps
// painted, the same tile at zoom 0.3 (its cached picture), the refresh of that picture after a
// zoom burst, and the repaint of one damaged terminal row against a repaint of the whole
// terminal.
//
//   bench_tile_paint [runs, default 200]
#include "canvas/ui/terminal_item.h"
#include "orchestration/orchestration.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"

#include "bench_board.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace vesk;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("VESK_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    ConsoleRegistry consoles(orchestration);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    Tile tile;
    tile.kind = QStringLiteral("custom");
    tile.title = QStringLiteral("Console");
    tile.command = QStringLiteral("cat");
    tile.cwd = home.path();
    tile.frame = QRectF(100, 100, 640, 420);

    QGraphicsScene scene(0, 0, 24000, 24000);
    CardContext cards;
    cards.orchestration = &orchestration;
    cards.consoles = &consoles;
    auto* view = new TileView(tile, cards);
    scene.addItem(view);
    TerminalItem* term = view->terminalItem();
    // The program starts from the event loop, right after the tile is made.
    QElapsedTimer starting;
    starting.start();
    while (!term->session() && starting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    TerminalSession* session = term->session();
    if (!session) {
        std::fprintf(stderr, "no terminal\n");
        return 1;
    }
    // A full screen of coloured output, as an agent prints it.
    QByteArray out;
    for (int i = 0; i < 200; ++i)
        out += QStringLiteral("\x1b[3%1m%2 \x1b[0m drwxr-xr-x  2 me me 4096 Dec 14 01:00 some/path/of/the/project/%3\r\n")
                   .arg(i % 8)
                   .arg(i, 4)
                   .arg(i)
                   .toUtf8();
    session->model()->feed(out);
    term->flushDamage();

    auto paintAt = [&](double zoom, const QRectF& source) {
        QImage image(QSize(int(source.width() * zoom) + 1, int(source.height() * zoom) + 1),
                     QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        scene.render(&p, QRectF(QPointF(), source.size() * zoom), source);
    };
    const QRectF whole = view->sceneBoundingRect();

    view->setZoom(1);
    const double full = bench::microsecondsPerRun(runs, [&] {
        term->releaseRows();
        paintAt(1, whole);
    });
    const double kept = bench::microsecondsPerRun(runs, [&] { paintAt(1, whole); });
    view->setZoom(0.3);
    const double picture = bench::microsecondsPerRun(runs, [&] { paintAt(0.3, whole); });
    const double refresh = bench::microsecondsPerRun(runs, [&] { view->refreshZoom(); });
    view->setZoom(1);

    // One row changes: the terminal repaints that row only.
    const QRectF termRect = term->sceneBoundingRect();
    const double rowH = term->renderer().cellSize().height();
    const double oneRow = bench::microsecondsPerRun(runs, [&](int i) {
        session->model()->feed(QByteArrayLiteral("\x1b[5;1Hrow ") + QByteArray::number(i));
        const QRectF damaged = term->flushDamage();
        paintAt(1, damaged.isEmpty() ? QRectF(termRect.topLeft(), QSizeF(termRect.width(), rowH))
                                     : term->mapRectToScene(damaged));
    });
    const double wholeTerminal = bench::microsecondsPerRun(runs, [&] { paintAt(1, termRect); });

    std::printf("tile 640x420, %d runs\n", runs);
    std::printf("  paint at zoom 1 (every glyph): %8.1f us\n", full);
    std::printf("  paint at zoom 1 (rows kept):   %8.1f us\n", kept);
    std::printf("  paint at zoom 0.3 (picture):   %8.1f us\n", picture);
    std::printf("  picture refresh:               %8.1f us\n", refresh);
    std::printf("  one damaged row:               %8.1f us\n", oneRow);
    std::printf("  whole terminal:                %8.1f us\n", wholeTerminal);

    scene.removeItem(view);
    delete view;
    consoles.shutdown();
    return 0;
}
