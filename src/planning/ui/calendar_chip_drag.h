#pragma once
// Dragging an own event's chip to another day of the calendar card's month grid. A drag begins
// only on an own chip; the month turns once per excursion more than 4 px past the grid's top
// or bottom; the drop moves the event's first day to the day under the pointer. Positions are
// in the grid's coordinates.
#include "planning/ui/event_editor.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QUuid>

#include <optional>

namespace vesk {

class CalendarCardView;

class CalendarChipDrag : public QObject {
    Q_OBJECT
public:
    explicit CalendarChipDrag(CalendarCardView* card);

    // `start` where the press was.
    void move(QPointF start, QPointF position);
    void end(QPointF position);
    // The own event being dragged.
    std::optional<QUuid> event() const { return m_event; }
    EventLabel* floatingLabel() const { return m_floating; }

    // Before the grid is rebuilt: the pressed chip holds the pointer grab, so it is taken out
    // of its cell (kept in the grid, out of sight) and survives the rebuild.
    void keepPressedChip();
    // After: the floating label stays above the new cells.
    void raiseFloating();

protected:
    // Installed on the own chips: presses, moves and releases.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void page(QPointF position);

    CalendarCardView* m_card;
    std::optional<QUuid> m_event;
    bool m_paged = false;
    QPointer<EventLabel> m_pressedChip;
    QPointF m_pressAt;
    EventLabel* m_floating = nullptr;
};

} // namespace vesk
