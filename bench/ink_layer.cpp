// The board surface with its drawing layer, offscreen at 1440 x 900, over a board of 40 card
// tiles whose drawing holds 2,000 shapes. Prints:
//   - the time from opening the board to its still (the saved drawing drawn without the editor);
//   - the time from making the drawing layer on the board's drawing file (as when a drawing tool
//     is chosen) to the drawing being shown: the editor mounted, its shapes reported and the
//     board's view drawn;
//   - the milliseconds per frame of panning the canvas with the drawing layer on (the raster
//     of the drawing moving with the tiles), frames paced at 60 a second, only the paint timed;
//     and, for comparison, the same panning with no drawing layer.
//
// The editor page must be built into the resources (scripts/setup bundles it); without it the
// layer never mounts and the program says so.
//
//   bench_ink_layer [shapes, default 2000] [frames, default 120]
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "consoles/console_registry.h"
#include "canvas/ui/radial_menu.h"
#include "ink/ink_state.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/ink_layer.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "shell/window_state.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vesk;

namespace {

Board makeBoard(const QString& repo)
{
    Board board;
    board.repo = QUrl::fromLocalFile(repo);
    board.viewport = {QPointF(0, 0), 1};
    for (int i = 0; i < 40; ++i)
        board.tiles.push_back(bench::gridCard(QStringLiteral("note"), i, repo, 8, 600));
    return board;
}

// A drawing of `count` shapes (rectangles, ellipses, arrows and texts) over 6000 x 4000 points.
QByteArray drawing(int count)
{
    QJsonArray elements;
    QRandomGenerator rng(7);
    const char* kinds[] = {"rectangle", "ellipse", "diamond", "text"};
    for (int i = 0; i < count; ++i) {
        const QString kind = QString::fromLatin1(kinds[i % 4]);
        QJsonObject e{{"id", QStringLiteral("s%1").arg(i)},
                      {"type", kind},
                      {"x", rng.bounded(6000)},
                      {"y", rng.bounded(4000)},
                      {"width", 60 + rng.bounded(200)},
                      {"height", 30 + rng.bounded(120)},
                      {"angle", 0},
                      {"strokeColor", "#e9ecef"},
                      {"backgroundColor", "transparent"},
                      {"fillStyle", "solid"},
                      {"strokeWidth", 2},
                      {"strokeStyle", "solid"},
                      {"roughness", 1},
                      {"opacity", 100},
                      {"groupIds", QJsonArray()},
                      {"seed", i + 1},
                      {"version", 1},
                      {"versionNonce", i + 1},
                      {"isDeleted", false},
                      {"boundElements", QJsonValue::Null},
                      {"link", QJsonValue::Null},
                      {"locked", false}};
        if (kind == QLatin1String("text")) {
            e.insert("text", QStringLiteral("Note %1").arg(i));
            e.insert("originalText", QStringLiteral("Note %1").arg(i));
            e.insert("fontSize", 20);
            e.insert("fontFamily", 1);
            e.insert("textAlign", "left");
            e.insert("verticalAlign", "top");
            e.insert("lineHeight", 1.25);
        }
        elements.append(e);
    }
    const QJsonObject scene{{"type", "excalidraw"}, {"version", 2}, {"source", "vesk"},
                            {"elements", elements}, {"appState", QJsonObject{}}, {"files", QJsonObject{}}};
    return QJsonDocument(scene).toJson(QJsonDocument::Compact);
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Frames {
    double ms = 0;
    double worstMs = 0;
    int rasterFrames = 0;  // frames painted with the raster standing in for the drawing
};

// One frame every 16.7 ms: the step (a scroll), the events it causes, then the paint of the
// canvas (tiles and the raster over them), timed. The drawing layer is out of sight while the
// board moves, so the canvas's paint is the frame.
Frames pan(CanvasView& view, int frames, const std::function<bool()>& rasterShown)
{
    Frames out;
    qint64 painting = 0;
    QElapsedTimer pace;
    pace.start();
    const QPointF start = view.origin();
    for (int i = 0; i < frames; ++i) {
        while (pace.nsecsElapsed() < qint64(i) * 16'666'667)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        view.scrollTo(start + QPointF(i * 12.0, i * 5.0));
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        const qint64 ns = timer.nsecsElapsed();
        painting += ns;
        out.worstMs = std::max(out.worstMs, double(ns) / 1e6);
        if (rasterShown())
            ++out.rasterFrames;
    }
    out.ms = double(painting) / 1e6 / frames;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    bench::applicationHeap();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    qputenv("VESK_HOME", home.path().toUtf8());
    InkSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    vesk::ConsoleRegistry consoles(orchestration);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int shapes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 120;

    QTemporaryDir repo;
    BoardDocument doc(makeBoard(repo.path()));
    orchestration.openBoard().setDocument(&doc);
    QDir().mkpath(BoardStore::dir());
    {
        QFile f(BoardSurface::drawingFile(doc.board().id));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(drawing(shapes));
    }

    auto* view = new CanvasView;
    Orders orders(consoles.terminals(), Clock::system(), &orchestration); // no console runs
    auto bridge = std::make_unique<BoardCanvas>(orchestration, consoles, orders, view);
    bridge->setDocument(&doc);
    WindowState window;
    RadialMenu radial;
    Ink state;
    BoardSurface surface(window, radial, orders, bridge.get(), state, InkSchemeHandler::bundledPageFolder());
    surface.resize(1440, 900);
    surface.show();
    std::printf("ink_layer: %d shapes in the drawing, %d card tiles, view 1440 x 900\n", shapes,
                int(doc.board().tiles.size()));

    // Opening the board: the layer loads the page, the page the drawing.
    QElapsedTimer open;
    open.start();
    surface.showBoard(doc.board().id, true);
    waitUntil([&] { return surface.snapshot().has_value(); }, 10000);
    std::printf("open board to the still of the drawing: %.0f ms (%s)\n", double(open.nsecsElapsed()) / 1e6,
                surface.snapshot() ? "shown" : "none after 10 s");
    // The editor, as when a drawing tool is chosen.
    open.restart();
    InkLayer* ink = surface.wake();
    double mountedMs = -1;
    double boundsMs = -1;
    QObject::connect(ink, &InkLayer::messageHandled, &surface, [&](ink::PageMessage type) {
        if (type == ink::PageMessage::mounted && mountedMs < 0)
            mountedMs = double(open.nsecsElapsed()) / 1e6;
        if (type == ink::PageMessage::bounds && boundsMs < 0 && int(ink->shapes.size()) >= shapes)
            boundsMs = double(open.nsecsElapsed()) / 1e6;
    });
    if (!waitUntil([&] { return mountedMs >= 0 && boundsMs >= 0; }, 60000)) {
        std::printf("the editor page did not mount within 60 s (is it bundled into the resources?)\n");
        return 2;
    }
    // Shown: the board's view has been drawn by the editor.
    waitUntil([&] { return !surface.moving(); }, 5000);
    const double shownMs = double(open.nsecsElapsed()) / 1e6;
    std::printf("drawing layer made to drawing shown: %.0f ms (editor mounted %.0f ms, %d shapes reported %.0f ms)\n",
                shownMs, mountedMs, int(ink->shapes.size()), boundsMs);

    // A raster of the drawing to stand in while the board moves.
    waitUntil([&] { return surface.snapshot().has_value(); }, 10000);
    std::printf("raster of the drawing: %s\n", surface.snapshot() ? "ready" : "none after 10 s");
    const auto raster = [&] { return surface.rasterItem()->isVisible(); };
    const Frames on = pan(*view, frames, raster);
    std::printf("panning with the drawing layer on: %.2f ms per frame (slowest %.2f), the raster standing in for "
                "%d of %d frames\n", on.ms, on.worstMs, on.rasterFrames, frames);

    waitUntil([&] { return !surface.moving(); }, 5000);
    surface.showBoard(std::nullopt, false);
    const Frames off = pan(*view, frames, raster);
    std::printf("panning with no drawing layer: %.2f ms per frame (slowest %.2f)\n", off.ms, off.worstMs);

    surface.teardown();
    bridge.reset();
    orchestration.openBoard().setDocument(nullptr);
    return 0;
}
