#include "app/install/web_installer.h"

#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"
#include "web/ui/web_tile_view.h"

namespace vesk::WebInstaller {

void install()
{
    TileContent::registerFactory(QStringLiteral("web"), [](const Tile& tile, const CardContext& cards) {
        return new WebTileView(tile, cards.orchestration ? &cards.orchestration->commands() : nullptr);
    });
}

} // namespace vesk::WebInstaller
