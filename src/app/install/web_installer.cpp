#include "app/install/web_installer.h"

#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"
#include "ui_kit/web_composition.h"
#include "ui_kit/web_views.h"
#include "web/ui/web_tile_view.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace vesk::WebInstaller {

void install()
{
    TileContent::registerFactory(
        QStringLiteral("web"),
        [](const Tile& tile, const CardContext& cards) {
            auto* view = new WebTileView(tile, cards.orchestration ? &cards.orchestration->commands() : nullptr);
            // A device change fits the board view to the resized tile.
            if (CanvasView* canvas = cards.canvas ? cards.canvas->view() : nullptr)
                QObject::connect(view, &WebTileView::frameRequested, canvas,
                                 [canvas](const QUuid& id) { canvas->frameTiles({id}); });
            return view;
        },
        TileContent::Drawing::webPage);
}

void composeWindow(QWidget& window, BoardDocument& document)
{
    // Without web views there is nothing to compose for.
    if (!WebViews::available())
        return;
    if (TileContent::showsWebPage(document.board()))
        WebComposition::prepare(window);
    if (WebComposition::prepared(window))
        return;
    // Until the first such card comes; a window once composed stays so (see prepare()), so the
    // watch ends there. It is the window's: it goes with the window.
    auto* watch = new QObject(&window);
    const QPointer<QWidget> guarded(&window);
    const auto compose = [watch, guarded] {
        if (guarded)
            WebComposition::prepareCovered(*guarded);
        watch->deleteLater();
    };
    // A card's view waits at least for its tile to be placed on the canvas: the window is made
    // again here, while the board changes anyway, rather than when the view comes.
    QObject::connect(&document, &BoardDocument::replaced, watch, [compose, doc = &document] {
        if (TileContent::showsWebPage(doc->board()))
            compose();
    });
    QObject::connect(&document, &BoardDocument::tilesInserted, watch, [compose, doc = &document](const QList<QUuid>& ids) {
        if (std::any_of(ids.cbegin(), ids.cend(), [doc](const QUuid& id) {
                const Tile* tile = doc->tile(id);
                return tile && TileContent::showsWebPage(tile->kind);
            }))
            compose();
    });
}

} // namespace vesk::WebInstaller
