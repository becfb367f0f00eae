// Paint cost of one console tile on the board (640 x 420 points, a full screen of coloured
// text): the whole tile at zoom 1 painting every glyph and from the terminal rows it keeps
// painted, the same tile at zoom 0.3 (its cached picture), the refresh of that picture after a
// zoom burst, and, after one row of the terminal changed, the repaint of the damaged band the
// terminal asks for against a repaint of the whole terminal, both through a view of the scene as
// the window paints them.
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
#include <QGraphicsView>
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

    // One row changes (text written on row 5, the cursor staying there), in both cases: the
    // repaint of the damaged band the terminal asks for, against a repaint of the whole terminal
    // as it would be without damage tracking. Both include the change itself (the model taking
    // the bytes, the damage taken), so the difference is what painting the damage only saves.
    const QRectF termRect = term->sceneBoundingRect();
    const double rowH = term->renderer().cellSize().height();
    QRectF lastDamage;
    auto change = [&](int i) {
        session->model()->feed(QByteArrayLiteral("\x1b[5;1Hrow ") + QByteArray::number(i));
        const QRectF damaged = term->flushDamage();
        lastDamage = damaged;
        return damaged.isEmpty() ? QRectF() : term->mapRectToScene(damaged);
    };
    change(-1);  // the cursor moves to row 5 from where the output left it
    // Painted as the window paints it: a view of the scene repainting the part of its viewport
    // that changed (what the terminal's update asks for), or the whole terminal.
    QGraphicsView window(&scene);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.setFrameShape(QFrame::NoFrame);
    window.resize(whole.size().toSize() + QSize(20, 20));
    window.centerOn(whole.center());
    window.show();
    QCoreApplication::processEvents();
    auto repaint = [&](const QRectF& sceneRect) {
        window.viewport()->repaint(window.mapFromScene(sceneRect).boundingRect().adjusted(-1, -1, 1, 1));
    };
    const double oneRow = bench::microsecondsPerRun(runs, [&](int i) {
        const QRectF damaged = change(i);
        if (!damaged.isEmpty())
            repaint(damaged);
    });
    const double wholeTerminal = bench::microsecondsPerRun(runs, [&](int i) {
        change(i);
        repaint(termRect);
    });

    std::printf("tile 640x420, %d runs\n", runs);
    std::printf("  paint at zoom 1 (every glyph): %8.1f us\n", full);
    std::printf("  paint at zoom 1 (rows kept):   %8.1f us\n", kept);
    std::printf("  paint at zoom 0.3 (picture):   %8.1f us\n", picture);
    std::printf("  picture refresh:               %8.1f us\n", refresh);
    std::printf("  one row changed, damaged band repainted (%.0f x %.0f, %.1f rows of %.0f): %8.1f us\n",
                lastDamage.width(), lastDamage.height(), lastDamage.height() / rowH, termRect.height() / rowH, oneRow);
    std::printf("  one row changed, whole terminal repainted (%.0f x %.0f):            %8.1f us\n", termRect.width(),
                termRect.height(), wholeTerminal);
    std::printf("  damage-driven repaint saves %.0f %% (whole / band %.2fx)\n", 100.0 * (1 - oneRow / wholeTerminal),
                wholeTerminal / oneRow);

    scene.removeItem(view);
    delete view;
    consoles.shutdown();
    return 0;
}
