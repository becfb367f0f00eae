/*
 * Registers the factory that builds a WebTileView for "web" tiles, handing it the orchestration's
 * commands, or null when there is no orchestration.
 */
#include "web/ui/web_views.h"

#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"
#include "web/ui/web_tile_view.h"

namespace vesk::WebViews {

void install()
{
    TileContent::registerFactory(QStringLiteral("web"), [](const Tile& tile, const CardContext& cards) {
        return new WebTileView(tile, cards.orchestration ? &cards.orchestration->commands() : nullptr);
    });
}

} // namespace vesk::WebViews
