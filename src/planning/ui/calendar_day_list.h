#pragma once
// The list of all events of one day, shown in a popover from the calendar card's "+N more":
// own events first, then the system calendars' events; a click opens the event's editor in
// the same popover, with a way back to the list.
#include "board/board_fwd.h"
#include "planning/ui/event_editor.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"

#include <QDate>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

namespace vesk {

class Orders;

class CalendarDayList : public QWidget {
    Q_OBJECT
public:
    // `own` and `external` are the day's events in the order shown; own events are edited in
    // the tile `card` of `document`, and their orders sent through `orders`.
    CalendarDayList(QDate day, const std::vector<CalendarEvent>& own, const std::vector<SystemEvent>& external,
                    BoardDocument* document, Orders& orders, const QUuid& card, CalendarPopover* popover);

private:
    // Hides the list and shows `editor` in its place, under a button back to the list.
    void detail(QWidget* editor);

    CalendarPopover* m_popover;
};

} // namespace vesk
