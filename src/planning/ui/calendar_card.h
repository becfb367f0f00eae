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
#include "board/board_document.h"
#include "planning/calendar_rules.h"
#include "planning/planning.h"
#include "planning/ui/event_editor.h"
#include "platform/calendar/system_calendars.h"

#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QGridLayout;
class QVBoxLayout;

namespace vesk {

class OpenBoard;

namespace CalendarGrid {

// The first instant's day of the month holding `day`.
QDate monthOf(QDate day);
// The grid days of `month`: whole weeks from the calendar's first weekday, 4 to 6 of them.
std::vector<QDate> days(QDate month, const CalendarSystem& cal);
// The own events of `day`: all-day first in stored order, then by time of day (stable).
std::vector<CalendarEvent> ownOn(const std::vector<CalendarEvent>& events, QDate day, const CalendarSystem& cal);
// The system events of `day`: all-day ones on every day they cover, timed ones on the day they
// start; by start (stable).
std::vector<SystemEvent> externalOn(const std::vector<SystemEvent>& events, QDate day, const CalendarSystem& cal);
// "Mon".."Sun" from the calendar's first weekday: the weekday row.
QStringList weekdaySymbols(const CalendarSystem& cal);

} // namespace CalendarGrid

class CalendarCardView;
class LinkedAgentsCaption;

// One day of the grid.
class CalendarDayCell : public QFrame {
    Q_OBJECT
public:
    CalendarDayCell(CalendarCardView* card, QDate day, bool today, bool inMonth);

    QDate day() const { return m_day; }
    bool isToday() const { return m_today; }
    bool inMonth() const { return m_inMonth; }
    // The chips shown (own ones first), and the "+N more" button when there is one.
    QList<EventLabel*> chips() const;
    QPushButton* overflowButton() const { return m_more; }
    void setDropTarget(bool on);
    bool isDropTarget() const { return m_drop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class CalendarCardView;
    CalendarCardView* m_card;
    QDate m_day;
    bool m_today, m_inMonth, m_drop = false;
    QVBoxLayout* m_layout;
    QPushButton* m_more = nullptr;
};

class CalendarCardView : public QWidget {
    Q_OBJECT
public:
    CalendarCardView(BoardDocument* document, const QUuid& tile, QWidget* parent = nullptr);
    ~CalendarCardView() override;

    // The content of a calendar tile of the board open in `board`.
    static QWidget* make(OpenBoard& board, const Tile& tile);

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
    QList<CalendarDayCell*> cells() const { return m_cells; }
    QWidget* grid() const { return m_grid; }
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

    // Dragging, in the grid's coordinates: `start` where the press was. A drag begins only on
    // an own chip; the month turns once per excursion more than 4 px past the grid's top or
    // bottom; the drop moves the event's first day to the day under the pointer.
    void dragMove(QPointF start, QPointF position);
    void dragEnd(QPointF position);
    std::optional<QUuid> dragging() const { return m_dragEvent; }
    EventLabel* floatingLabel() const { return m_floating; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CalendarDayCell;
    void scheduleRefresh();
    void readCalendars(const SystemCalendars::Query& query);
    void calendarsRead(const SystemCalendars::Query& query, std::vector<SystemEvent> events);
    void fillCell(CalendarDayCell* cell, const std::vector<CalendarEvent>& own, const std::vector<SystemEvent>& external);
    EventLabel* ownChip(const CalendarEvent& event, QDate day, QWidget* parent);
    EventLabel* externalChip(const SystemEvent& event, QWidget* parent);
    QWidget* dayListContent(QDate day, CalendarPopover* popover);
    void present(CalendarPopover* popover, QWidget* anchor);
    bool writeEvents(const std::vector<CalendarEvent>& events);
    void page(QPointF position);
    QColor calendarColor(const QString& id) const;

    QPointer<BoardDocument> m_document;
    QUuid m_tile;
    CalendarSystem m_cal;
    QDate m_month;
    QLabel* m_title;
    LinkedAgentsCaption* m_caption;
    QPushButton* m_calendarsButton;
    QList<QLabel*> m_weekdays;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QList<CalendarDayCell*> m_cells;
    std::vector<SystemEvent> m_external;
    std::optional<SystemCalendars::Query> m_externalFor;  // what m_external was read for
    std::optional<SystemCalendars::Query> m_reading;      // the read under way
    QPointer<CalendarPopover> m_popover;
    std::optional<QUuid> m_editing;
    std::optional<QString> m_openSystem;
    bool m_refreshQueued = false;
    // Dragging.
    std::optional<QUuid> m_dragEvent;
    QPointF m_dragAt;
    bool m_paged = false;
    QPointer<EventLabel> m_pressedChip;
    QPointF m_pressAt;
    EventLabel* m_floating = nullptr;
};

} // namespace vesk
