#include "app/install/ink_installer.h"

#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "app/ui/content_layers.h"
#include "app/ui/left_rail.h"
#include "app/ui/main_window.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "shell/window_state.h"
#include "ink/ink_state.h"
#include "ink/ui/agent_diagram_form.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/markup_controls.h"
#include "ink/ui/ink_layer.h"
#include "orders/orders.h"

#include <QCoreApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QPointer>

namespace vesk::InkInstaller {

namespace {

bool isImageFile(const QUrl& url)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension).name().startsWith(QLatin1String("image/"));
}

} // namespace

BoardSurface* install(MainWindow& window, BoardLifecycle& lifecycle, BoardCanvas& bridge, RadialMenu& radial, Ink& ink,
                      Orders& orders, const std::optional<QString>& pageFolder)
{
    auto* surface = new BoardSurface(window.state(), radial, orders, &bridge, ink, pageFolder);
    window.setCanvas(surface);
    QPointer<BoardSurface> guarded(surface);

    // One drawing per board: the board before writes its last strokes first. Only a board that
    // is saved (one with a repository folder) has a drawing file.
    surface->showBoard(lifecycle.board().id, lifecycle.board().repo.has_value());
    QObject::connect(&lifecycle, &BoardLifecycle::opened, surface, [guarded, &lifecycle](const QUuid& id) {
        if (guarded)
            guarded->showBoard(id, lifecycle.board().repo.has_value());
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, surface, [guarded] {
        if (guarded)
            guarded->teardown();
    });

    // Images dropped, imported or pasted go into the drawing; other files stay tiles.
    // The editor is made for them when the board shows its still.
    bridge.addFileHook = [guarded, files = bridge.addFileHook](BoardDocument& document, const QUrl& url, QPointF at) {
        if (guarded && isImageFile(url) && guarded->withEditor([url, at](InkLayer& ink) { ink.insertImage(url, at); }))
            return;
        if (files)
            files(document, url, at);
    };
    bridge.insertImageHook = [guarded](const QImage& image, QPointF at) {
        if (guarded)
            guarded->withEditor([image, at](InkLayer& ink) { ink.insertImage(image, at); });
    };

    // The rail's and the menus' choice goes to the drawing layer; the rail shows the tool the
    // editor chose itself.
    QObject::connect(&window.state().drawingTool, &Chrome::DrawingTool::chosen, &ink, &Ink::chooseTool);
    QObject::connect(&ink, &Ink::toolChanged, surface,
                     [tool = &window.state().drawingTool](const QString& chosen) { tool->mirror(chosen); });
    if (window.layers() && window.layers()->leftRail())
        window.layers()->leftRail()->setDiagramForm([&lifecycle, &ink, &orders](QWidget* parent, std::function<void()> done) -> QWidget* {
            return new AgentDiagramForm(&lifecycle.document(), ink, orders, std::move(done), parent);
        });

    if (ContentLayers* layers = window.layers()) {
        // The page is composited above every widget of the window: the live layer keeps to
        // the board left free between the chrome, and gives way while something covers the
        // board.
        QPointer<ContentLayers> guardedLayers(layers);
        const auto follow = [guarded, guardedLayers] {
            auto* host = guardedLayers ? qobject_cast<QWidget*>(guardedLayers->parent()) : nullptr;
            if (!guarded || !host)
                return;
            const QRect area = guardedLayers->boardArea();
            const QRect live(guarded->mapFromGlobal(host->mapToGlobal(area.topLeft())), area.size());
            // The chrome changes with what covers the board: the place that counts is the one
            // where the layer shows.
            if (guardedLayers->covered()) {
                guarded->setCovered(true);
                guarded->setLiveArea(live);
            } else {
                guarded->setLiveArea(live);
                guarded->setCovered(false);
            }
        };
        QObject::connect(layers, &ContentLayers::placed, surface, follow);
        QObject::connect(layers, &ContentLayers::coveredChanged, surface, follow);
        follow();

        auto* drawing = new DrawingChip(ink, orders.consoles());
        layers->setLayer(Layer::topChips, drawing, [drawing] { return drawing->wanted(); });
        QObject::connect(drawing, &DrawingChip::wantedChanged, layers, &ContentLayers::refresh);
        auto* markup = new MarkupChip(bridge.orchestration().openBoard(), ink, orders.terminals());
        QObject::connect(markup, &MarkupChip::saveSelectionRequested, surface, &BoardSurface::exportSelection);
        layers->setLayer(Layer::bottomStack, markup);
        QObject::connect(markup, &MarkupChip::wantedChanged, layers, &ContentLayers::refresh);
    }
    return surface;
}

} // namespace vesk::InkInstaller
