/*
 * Each pass of the timer takes the calendar tiles one by one, compares their events with the
 * tile's last tick kept in settings, marks missed and due firings, stores the changed events in
 * the document and only then sends the due orders. The timer follows the open document: it is
 * started and stopped as tiles arrive or go and when another board is opened. Repeats are held off
 * by `firedAt` in the stored event and by the set of firing keys kept for the run.
 */
#include "planning/calendar_scheduler.h"
#include "board/board_document.h"
#include "common/local_format.h"
#include "common/record_text.h"
#include "records/calendar_event.h"

#include "common/settings.h"
#include "orchestration/open_board.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "planning/card_access.h"
#include "planning/linked_agents.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vesk::CalendarScheduler {

namespace {

void appendThread(Orders& orders, const QString& text, OrderThread::Entry::Kind kind)
{
    orders.thread().append(kind, text);
}

// Nothing is returned for a tile that was never ticked or whose value is unreadable; `tick` then
// skips the search for missed firings, so a card seen for the first time reports none.
std::optional<Date> lastTick(const QUuid& tile)
{
    const QVariant v = Settings::shared().value(tickKey(tile));
    if (v.typeId() == QMetaType::Double)
        return Date{v.toDouble()};
    // A value read back from the settings file comes as text: only a plain number counts.
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (ok)
            return Date{d};
    }
    return std::nullopt;
}

// The three fixed decimals give one instant the same text on every pass: 1700000000 becomes
// "1700000000.000". Moving an event to another time gives a new key, so it can fire again.
QString firingKey(const QUuid& tile, const CalendarEvent& e, Date at)
{
    return tile.toString() + e.id.toString() + QString::number(at.seconds, 'f', 3);
}

} // namespace

QString tickKey(const QUuid& tile)
{
    return QStringLiteral("calendarTick.") + QString::fromStdString(uuidText(tile));
}

QString formatted(Date instant)
{
    const QDateTime local = instant.toDateTime().toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + shortTime(local.time(), locale);
}

namespace {

bool holdsCalendar(const OpenBoard& board)
{
    const BoardDocument* doc = board.document();
    if (!doc)
        return false;
    const auto& tiles = doc->board().tiles;
    return std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return t.kind == QLatin1String("calendar"); });
}

} // namespace

Scheduler::Scheduler(OpenBoard& board, Orders& orders, const Clock& clock, int intervalMs, QObject* parent)
    : QObject(parent), m_board(&board), m_orders(orders), m_clock(clock)
{
    m_timer.setInterval(intervalMs);
    // The document is asked for on every timeout, not captured, because another board may have
    // been opened since; a destroyed board leaves `m_board` null and the pass is skipped.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (BoardDocument* doc = m_board ? m_board->document() : nullptr)
            tick(m_orders, *doc, Date::fromDateTime(m_clock.now()), m_sent);
    });
    connect(&board, &OpenBoard::documentChanged, this, &Scheduler::watch);
    // The signal reports later changes only, so a board that is already open has to be picked up
    // here.
    watch(board.document());
}

// It runs only while the open board holds a calendar card: a board without one wakes nobody. A
// tile's kind never changes, so only arrivals, removals and another board count.
void Scheduler::follow()
{
    const bool wanted = m_board && holdsCalendar(*m_board);
    // Starting a running QTimer begins its interval anew, so without the activity check a series
    // of tile insertions could keep putting off the next tick.
    if (wanted && !m_timer.isActive())
        m_timer.start();
    else if (!wanted)
        m_timer.stop();
}

void Scheduler::watch(BoardDocument* document)
{
    // Connections to the previous document go first; otherwise it would still call `follow`, and
    // watching the same document twice would double them.
    for (const auto& c : std::as_const(m_followed))
        disconnect(c);
    m_followed.clear();
    if (document)
        m_followed << connect(document, &BoardDocument::tilesInserted, this, &Scheduler::follow)
                   << connect(document, &BoardDocument::tilesRemoved, this, &Scheduler::follow)
                   << connect(document, &BoardDocument::replaced, this, &Scheduler::follow);
    follow();
}

std::vector<Tile> recipients(const Terminals& terminals, const Board& board, const QUuid& card)
{
    return LinkedAgents::runningOnly(terminals, LinkedAgents::of(board, card));
}

void send(Orders& orders, const Board& board, const CalendarEvent& event, const QUuid& from)
{
    const QString order = event.order.value_or(QString());
    // Resolved once, so the names in the thread line and the consoles that get the order are the
    // same list.
    const std::vector<Tile> agents = recipients(orders.terminals(), board, from);
    const QString head = QStringLiteral("\u23F0 \u00AB") + event.title;
    if (agents.empty()) {
        appendThread(orders, head + QStringLiteral("\u00BB: no running linked agents \u2014 order not sent"), OrderThread::Entry::Kind::note);
        return;
    }
    QStringList names;
    for (const Tile& t : agents)
        names << t.title;
    appendThread(orders, head + QStringLiteral("\u00BB \u2192 ") + names.join(QStringLiteral(", ")) + QStringLiteral(": ") + order,
                 OrderThread::Entry::Kind::order);
    for (const Tile& t : agents)
        LinkedAgents::deliver(orders, board, from, order, t.id, t.title);
}

void tick(Orders& orders, BoardDocument& document, Date now, Firings& sent, const CalendarSystem& cal)
{
    // The ids are collected before any work because storing events edits the document while the
    // loop runs; each tile is then looked up afresh and skipped if it has gone.
    std::vector<QUuid> calendars;
    for (const Tile& t : document.board().tiles)
        if (t.kind == QLatin1String("calendar"))
            calendars.push_back(t.id);
    for (const QUuid& id : calendars) {
        const Tile* tile = document.tile(id);
        if (!tile)
            continue;
        std::vector<CalendarEvent> events = CalendarCard::current(*tile);
        // The old tick must be read before the next line overwrites it. The new one is stored even
        // when no event changes, so the next missed interval starts from this pass.
        const std::optional<Date> last = lastTick(id);
        Settings::shared().setValue(tickKey(id), now.seconds);
        bool changed = false;
        std::vector<CalendarEvent> toSend;
        for (CalendarEvent& e : events) {
            // The interval ends ten minutes back because `due` covers the time after that. With
            // the last tick at 08:00, a 09:00 firing is still due at 09:05, where the interval
            // ends at 08:55, but missed at 09:20, where it ends at 09:10. An event already marked
            // missed is not searched again until a due firing clears the mark.
            if (last && !e.missed) {
                if (const auto m = CalendarRules::missed(e, *last, Date{now.seconds - 600}, cal)) {
                    e.missed = m;
                    appendThread(orders, QStringLiteral("\u23F0 \u00AB") + e.title + QStringLiteral("\u00BB: order missed (")
                                     + formatted(*m)
                                     + QStringLiteral(") \u2014 Vesk was closed. Send it now from the event in the calendar"),
                                 OrderThread::Entry::Kind::note);
                    changed = true;
                }
            }
            if (const auto f = CalendarRules::due(e, now, cal)) {
                e.firedAt = f;
                e.missed.reset();
                changed = true;
                // After a failed store the firing comes up as due again on the next pass: its
                // record is then tried once more, but the key found here keeps the order from
                // being sent twice.
                if (!sent.contains(firingKey(id, e, *f))) {
                    sent.insert(firingKey(id, e, *f));
                    toSend.push_back(e);
                }
            }
        }
        if (!changed)
            continue;
        // The firings are recorded before anything is sent: an order whose record could not
        // be stored is not sent (and, remembered above, not tried again).
        if (!CalendarCard::set(document, events, id))
            continue;
        for (const CalendarEvent& e : toSend)
            send(orders, document.board(), e, id);
    }
}

} // namespace vesk::CalendarScheduler

#include "moc_calendar_scheduler.cpp"
