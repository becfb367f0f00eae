#include "app/install/calendar_installer.h"

#include "common/clock.h"
#include "common/prompts.h"
#include "canvas/ui/tile_content.h"
#include "planning/calendar_scheduler.h"
#include "planning/ui/calendar_card.h"
#include "platform/calendar/system_calendars.h"

namespace vesk::CalendarInstaller {

void install(OpenBoard& board, Prompts& prompts, Orders& orders, const Clock& clock)
{
    SystemCalendars::shared().setAsker([&prompts](std::function<void(bool)> answer) {
        prompts.ask(Question{QStringLiteral("Allow Vesk to use your calendars?"),
                             QStringLiteral("Vesk reads the calendars in ") + SystemCalendars::shared().root()
                                 + QStringLiteral(", shows their events on calendar cards and adds the events you "
                                                  "or your agents create there."),
                             {QStringLiteral("Allow"), QStringLiteral("Don't Allow")}, std::nullopt, {}, std::nullopt},
                    &SystemCalendars::shared(), [answer = std::move(answer)](const Answer& a) { answer(a.is(0)); });
    });
    CalendarScheduler::start(board, orders, clock);
}

void installCards()
{
    TileContent::registerFactory(QStringLiteral("calendar"), [](const Tile& t, const CardContext& cards) -> QWidget* {
        return cards.openBoard() && cards.orders ? CalendarCardView::make(*cards.openBoard(), *cards.orders, t) : nullptr;
    });
}

} // namespace vesk::CalendarInstaller
