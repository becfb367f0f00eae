#pragma once
// Turns the orders of calendar events into orders typed into agent consoles. Every 20 seconds
// it looks at each calendar card of the open board, sends the orders that are due to the
// running agent consoles linked to the card and records `firedAt`, or records a firing that
// was missed while the board was not on screen (`missed`, with a note in the orders thread);
// missed firings are never sent on their own. Orders and notes go through the orders owners it
// is handed. Main thread only.
#include "board/board_fwd.h"
#include "common/clock.h"
#include "planning/calendar_rules.h"
#include "records/calendar_event.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <vector>

namespace vesk {
class OpenBoard;
class Orders;
class Terminals;
}

namespace vesk::CalendarScheduler {

// The firings sent in this run, by card, event and instant: a firing whose `firedAt` could not
// be stored is not sent again.
using Firings = QSet<QString>;

// One pass over the calendar tiles of `document` at `now`; `sent` keeps the firings sent.
void tick(Orders& orders, BoardDocument& document, Date now, Firings& sent,
          const CalendarSystem& cal = CalendarSystem::current());

// The repeating tick, owned by the composition root: every `intervalMs` the calendars of the
// board open in `board` are looked at with `clock`'s time and their orders sent through
// `orders` (all three outlive it; the ticks stop when `board` goes). It ticks only while the
// open board holds a calendar card; the first tick comes one interval after one is there.
class Scheduler : public QObject {
    Q_OBJECT
public:
    Scheduler(OpenBoard& board, Orders& orders, const Clock& clock, int intervalMs = 20000, QObject* parent = nullptr);

    // Whether the tick runs now.
    bool ticking() const { return m_timer.isActive(); }

private:
    void follow();
    void watch(BoardDocument* document);

    QPointer<OpenBoard> m_board;
    Orders& m_orders;
    const Clock& m_clock;
    QTimer m_timer;
    Firings m_sent;
    QList<QMetaObject::Connection> m_followed;
};

// The agent consoles linked to `card` (LinkedAgents::of) that run now.
std::vector<Tile> recipients(const Terminals& terminals, const Board& board, const QUuid& card);

// Sends the event's order to the running agent consoles linked to the card `from`, with its
// line in the orders thread ("⏰ «title» → A, B: order"), or notes that no agent runs.
void send(Orders& orders, const Board& board, const CalendarEvent& event, const QUuid& from);

// The settings key holding the last tick that saw a calendar tile.
QString tickKey(const QUuid& tile);

// The instant of a missed firing as the thread and the editor show it.
QString formatted(Date instant);

} // namespace vesk::CalendarScheduler
