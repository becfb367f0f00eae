/*
 * Registers the factory that builds the card of a "calendar" tile, giving no widget when the card
 * context lacks an open board or the orders.
 */
#include "app/install/calendar_installer.h"

#include "canvas/ui/tile_content.h"
#include "planning/ui/calendar_card.h"

namespace vesk::CalendarInstaller {

void installCards()
{
    TileContent::registerFactory(QStringLiteral("calendar"), [](const Tile& t, const CardContext& cards) -> QWidget* {
        return cards.openBoard() && cards.orders ? CalendarCardView::make(*cards.openBoard(), *cards.orders, t, cards.prompts)
                                                 : nullptr;
    });
}

} // namespace vesk::CalendarInstaller
