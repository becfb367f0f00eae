/*
 * Hands SystemCalendars the consent question and then starts the calendar scheduler. The alert is
 * built inside the callback, each time it runs, so it belongs to the window active at that moment.
 */
#include "planning/ui/calendar_views.h"

#include "ui_kit/vesk_alert.h"
#include "planning/calendar_scheduler.h"
#include "platform/calendar/system_calendars.h"

#include <QApplication>

namespace vesk::CalendarViews {

void install()
{
    SystemCalendars::shared().setAsker([] {
        auto alert = VeskAlert::vesk(QApplication::activeWindow());
        alert->setMessageText(QStringLiteral("Allow Vesk to use your calendars?"));
        alert->setInformativeText(QStringLiteral("Vesk reads the calendars in ") + SystemCalendars::shared().root()
                                  + QStringLiteral(", shows their events on calendar cards and adds the events you or "
                                                   "your agents create there."));
        alert->addButton(QStringLiteral("Allow"));
        alert->addButton(QStringLiteral("Don't Allow"));
        // Only firstButton counts as consent; any other result is returned as a refusal.
        return alert->runModal() == VeskAlert::firstButton;
    });
    CalendarScheduler::start();
}

} // namespace vesk::CalendarViews
