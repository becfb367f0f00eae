#pragma once
// The calendar card's month grid: whole weeks of day cells, each with the chips of its events
// (own events first, at most three, then "+N more"). The grid only shows: what a click, a
// double click or the overflow button does is the card's, told through signals.
#include "planning/calendar_rules.h"
#include "planning/ui/event_editor.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <QUuid>

#include <optional>
#include <vector>

class QGridLayout;
class QPushButton;
class QVBoxLayout;

namespace vesk {

// One day of the grid.
class CalendarDayCell : public QFrame {
    Q_OBJECT
public:
    CalendarDayCell(QDate day, bool today, bool inMonth, QWidget* parent);

    QDate day() const { return m_day; }
    bool isToday() const { return m_today; }
    bool inMonth() const { return m_inMonth; }
    // The chips shown (own ones first), and the "+N more" button when there is one.
    QList<EventLabel*> chips() const;
    QPushButton* overflowButton() const { return m_more; }
    void setDropTarget(bool on);
    bool isDropTarget() const { return m_drop; }

    // Filling, once, in order: the chips, then the overflow button (when the day has one).
    void addChip(EventLabel* chip);
    void setOverflow(QPushButton* more);
    void finish();

Q_SIGNALS:
    void doubleClicked(QDate day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QDate m_day;
    bool m_today, m_inMonth, m_drop = false;
    QVBoxLayout* m_layout;
    QPushButton* m_more = nullptr;
};

class CalendarMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit CalendarMonthGrid(QWidget* parent = nullptr);

    struct Content {
        std::vector<QDate> days;                // whole weeks (CalendarGrid::days)
        QDate month;                            // the month shown; other days are dimmed
        std::vector<CalendarEvent> own;         // the card's events
        std::vector<SystemEvent> external;      // the shown system calendars' events
        std::optional<QUuid> faded;             // an own event drawn faded (being dragged)
        QList<QObject*> ownChipFilters;         // event filters put on every own chip
    };
    // Replaces the cells with those of `content` (the old ones are hidden and deleted later).
    void rebuild(const Content& content, const CalendarSystem& cal);

    CalendarDayCell* cell(QDate day) const;
    const QList<CalendarDayCell*>& cells() const { return m_cells; }

Q_SIGNALS:
    void ownClicked(const QUuid& event);
    void externalClicked(const QString& identifier);
    void overflowClicked(QDate day);
    void dayDoubleClicked(QDate day);

private:
    EventLabel* ownChip(const CalendarEvent& event, QDate day, const Content& content, QWidget* parent);
    EventLabel* externalChip(const SystemEvent& event, QWidget* parent);

    QGridLayout* m_layout;
    QList<CalendarDayCell*> m_cells;
};

} // namespace vesk
