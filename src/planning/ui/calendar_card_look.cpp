/*
 * Builds the flat text button and finds the colour of a system calendar, so that the month grid
 * and the day list draw both alike.
 */
#include "planning/ui/calendar_card_look.h"

#include "ui_kit/theme.h"
#include "planning/ui/event_editor.h"
#include "platform/calendar/system_calendars.h"

#include <QPalette>
#include <QPushButton>

namespace vesk::CalendarLook {

QPushButton* plainButton(const QString& text, QWidget* parent, double size, QFont::Weight weight)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setFont(Theme::systemFont(size, weight));
    b->setCursor(Qt::PointingHandCursor);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, Theme::textSecondary());
    b->setPalette(pal);
    return b;
}

QColor calendarColor(const QString& id)
{
    // Looked up anew on each call, with nothing kept here between calls.
    if (auto c = SystemCalendars::shared().calendar(id))
        return CalendarFaces::calendarColor(c->color);
    return Theme::accent();
}

} // namespace vesk::CalendarLook
