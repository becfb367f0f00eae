#include "planning/calendar_scheduler.h"
#include "common/local_format.h"
#include "common/record_text.h"
#include "planning/calendar_event.h"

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

// Firings sent in this run: a firing whose `firedAt` could not be stored is not sent again.
QSet<QString>& sentFirings()
{
    static QSet<QString> s;
    return s;
}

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

QPointer<QTimer>& tickTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

bool holdsCalendar(const OpenBoard& board)
{
    const BoardDocument* doc = board.document();
    if (!doc)
        return false;
    const auto& tiles = doc->board().tiles;
    return std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return t.kind == QLatin1String("calendar"); });
}

} // namespace

void start(OpenBoard& board, Orders& orders, const Clock& clock, int intervalMs)
{
    // The timer goes with the thread of the orders it sends through.
    QPointer<QTimer>& timer = tickTimer();
    if (timer)
        return;
    timer = new QTimer(&orders.thread());
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, [b = QPointer<OpenBoard>(&board), o = &orders, c = &clock] {
        if (b)
            tick(*b, *o, Date::fromDateTime(c->now()));
    });
    // It runs only while the open board holds a calendar card: a board without one wakes
    // nobody. A tile's kind never changes, so only arrivals, removals and another board count.
    QTimer* t = timer;
    const auto follow = [t, b = QPointer<OpenBoard>(&board)] {
        const bool wanted = b && holdsCalendar(*b);
        if (wanted && !t->isActive())
            t->start();
        else if (!wanted)
            t->stop();
    };
    auto followed = std::make_shared<QList<QMetaObject::Connection>>();
    const auto watch = [t, follow, followed](BoardDocument* document) {
        for (const auto& c : std::as_const(*followed))
            QObject::disconnect(c);
        followed->clear();
        if (document)
            *followed << QObject::connect(document, &BoardDocument::tilesInserted, t, follow)
                      << QObject::connect(document, &BoardDocument::tilesRemoved, t, follow)
                      << QObject::connect(document, &BoardDocument::replaced, t, follow);
        follow();
    };
    QObject::connect(&board, &OpenBoard::documentChanged, t, watch);
    watch(board.document());
}

bool ticking()
{
    return tickTimer() && tickTimer()->isActive();
}

std::vector<Tile> recipients(const Terminals& terminals, const Board& board, const QUuid& card)
{
    return LinkedAgents::runningOnly(terminals, LinkedAgents::of(board, card));
}

void send(Orders& orders, const Board& board, const CalendarEvent& event, const QUuid& from)
{
    const QString order = event.order.value_or(QString());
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

void tick(OpenBoard& board, Orders& orders, Date now)
{
    if (BoardDocument* doc = board.document())
        tick(orders, *doc, now);
}

void tick(Orders& orders, BoardDocument& document, Date now, const CalendarSystem& cal)
{
    std::vector<QUuid> calendars;
    for (const Tile& t : document.board().tiles)
        if (t.kind == QLatin1String("calendar"))
            calendars.push_back(t.id);
    for (const QUuid& id : calendars) {
        const Tile* tile = document.tile(id);
        if (!tile)
            continue;
        std::vector<CalendarEvent> events = CalendarCard::current(*tile);
        const std::optional<Date> last = lastTick(id);
        Settings::shared().setValue(tickKey(id), now.seconds);
        bool changed = false;
        std::vector<CalendarEvent> toSend;
        for (CalendarEvent& e : events) {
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
                if (!sentFirings().contains(firingKey(id, e, *f))) {
                    sentFirings().insert(firingKey(id, e, *f));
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
