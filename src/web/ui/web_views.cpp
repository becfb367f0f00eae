#include "web/ui/web_views.h"

#include "canvas/ui/tile_content.h"
#include "web/ui/web_tile_view.h"

namespace vesk::WebViews {

void install()
{
    TileContent::registerFactory(QStringLiteral("web"), &WebTileView::make);
}

} // namespace vesk::WebViews
