#pragma once
// The calendar card: one month as a grid of whole weeks, each day cell with the card's own
// events of that day and the events of the system calendars the card shows. The header turns
// the month and opens the calendars popover (access, the calendars to show, where a double
// click creates its event). Own events open their editor on a click, move to another day by
// dragging (past the grid's top or bottom the month turns), and have a context menu; system
// events open their editor on a click.
//
// The card keeps no copy of its events: it reads them from its tile in the open board's
// document whenever the tile changes, and every edit is written into the tile at once.
//
// This file holds the card's frame and controls, its reads and edits; the month grid
// (calendar_month_grid.h), its rules (calendar_grid.h), dragging (calendar_chip_drag.h), the
// day list (calendar_day_list.h) and the calendars popover (calendars_menu.h) have their own.
#include "board/board_fwd.h"
#include "planning/calendar_rules.h"
#include "planning/ui/calendar_grid.h"
#include "planning/ui/calendar_month_grid.h"
#include "planning/ui/event_editor.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"

#include <QDate>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace vesk {

class Orders;
class Prompts;

class OpenBoard;
class CalendarChipDrag;
class LinkedAgentsCaption;

class CalendarCardView : public QWidget {
    Q_OBJECT
public:
    // Event orders go through `orders`; the calendar consent question goes to `prompts` (none:
    // it is not asked). Both outlive the card.
    CalendarCardView(BoardDocument* document, Orders& orders, const QUuid& tile, Prompts* prompts = nullptr,
                     QWidget* parent = nullptr);
    ~CalendarCardView() override;

    // The content of a calendar tile of the board open in `board`.
    static QWidget* make(OpenBoard& board, Orders& orders, const Tile& tile, Prompts* prompts);

    const CalendarSystem& calendar() const { return m_cal; }
    QUuid tileId() const { return m_tile; }
    // The card's own events, as the tile holds them.
    std::vector<CalendarEvent> events() const;
    QStringList systemIDs() const;
    std::optional<QString> writeID() const;

    QDate month() const { return m_month; }
    void setMonth(QDate month);
    void previousMonth() { setMonth(m_month.addMonths(-1)); }
    void nextMonth() { setMonth(m_month.addMonths(1)); }
    void showToday();

    // Draws the grid again now (changes are otherwise drawn on the next turn of the loop).
    // The system calendars' files are read on a worker: the grid shows at once, their events
    // when read.
    void refresh();
    // Whether a read of the system calendars is under way.
    bool readingCalendars() const { return m_reading.has_value(); }

    CalendarDayCell* cell(QDate day) const;
    QList<CalendarDayCell*> cells() const;
    QWidget* grid() const;
    QLabel* titleLabel() const { return m_title; }
    LinkedAgentsCaption* caption() const { return m_caption; }
    QPushButton* calendarsButton() const { return m_calendarsButton; }
    QList<QLabel*> weekdayLabels() const { return m_weekdays; }
    // The popover open now (editor, day list or calendars), if any.
    CalendarPopover* popover() const { return m_popover; }
    std::optional<QUuid> editing() const { return m_editing; }

    // What a double click on a day does: a system event in the chosen calendar, else an own
    // all-day event "Event" whose editor opens.
    void createOn(QDate day);
    void openEditor(const QUuid& event);
    void openSystemEditor(const QString& identifier);
    void openDayList(QDate day);
    void openCalendarsMenu();
    // The calendars popover's content (built afresh each time it opens).
    QWidget* calendarsMenu(QWidget* parent);
    void setShown(const QString& calendarId, bool shown);
    void setWriteCalendar(const std::optional<QString>& id);

    // The own-event menu's actions.
    void duplicate(const QUuid& event);
    void recolor(const QUuid& event, int color);
    void remove(const QUuid& event);
    // Moves the own event's first day to `day` (a drop).
    void moveEvent(const QUuid& event, QDate day);

    // Dragging, in the grid's coordinates (see CalendarChipDrag).
    void dragMove(QPointF start, QPointF position);
    void dragEnd(QPointF position);
    std::optional<QUuid> dragging() const;
    EventLabel* floatingLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The own chips' context menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void readCalendars(const SystemCalendars::Query& query);
    void calendarsRead(const SystemCalendars::Query& query, std::vector<SystemEvent> events);
    void present(CalendarPopover* popover, QWidget* anchor);
    bool writeEvents(const std::vector<CalendarEvent>& events);

    QPointer<BoardDocument> m_document;
    Orders& m_orders;
    Prompts* m_prompts;
    QUuid m_tile;
    CalendarSystem m_cal;
    QDate m_month;
    QLabel* m_title;
    LinkedAgentsCaption* m_caption;
    QPushButton* m_calendarsButton;
    QList<QLabel*> m_weekdays;
    CalendarMonthGrid* m_grid;
    CalendarChipDrag* m_drag;
    std::vector<SystemEvent> m_external;
    std::optional<SystemCalendars::Query> m_externalFor;  // what m_external was read for
    std::optional<SystemCalendars::Query> m_reading;      // the read under way
    QPointer<CalendarPopover> m_popover;
    std::optional<QUuid> m_editing;
    std::optional<QString> m_openSystem;
    bool m_refreshQueued = false;
};

} // namespace vesk
