// The calendar scheduler on a real board document with real consoles (recorders in real
// pseudo-terminals): due orders are typed into the running linked agent consoles once, missed
// ones are marked with a note, and the tick runs on its own timer with the test's clock.
#include "board/board_document.h"
#include "planning/calendar_scheduler.h"
#include "records/calendar_event.h"

#include "common/event_bus.h"
#include "common/settings.h"
#include "orchestration/open_board.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "planning/card_access.h"
#include "platform/terminal/terminal_session.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace vesk {
namespace {

// Bracketed paste markers. The recorder consoles switch that mode on, so a delivered order is
// expected as start marker, text, end marker and then a carriage return.
const QByteArray kStart = QByteArrayLiteral("\x1b[200~");
const QByteArray kEnd = QByteArrayLiteral("\x1b[201~");

// A fixed zone keeps the expected instants the same on any machine. Only the timer test works in
// the machine's own zone.
CalendarSystem berlinZone()
{
    CalendarSystem cal;
    cal.zone = QTimeZone("Europe/Berlin");
    return cal;
}

// Takes Berlin wall-clock time, one hour ahead of UTC in December: december(14, 9, 0, 20) is
// 08:00:20 UTC.
Date december(int d, int h, int min, int s = 0)
{
    return Date::fromDateTime(QDateTime(QDate(2026, 12, d), QTime(h, min, s), berlinZone().zone));
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the submit delay the tests need not sit through it for each delivery.
        orders.orders.delivery().limits().submitDelayMs = 0;
    }

    void TearDown() override
    {
        // Ends the sessions while the document, the orders and the temporary directory still
        // exist. The table was handed plain pointers to them, so nothing may be delivered after
        // this.
        recorders.clear();
    }

    // A console tile whose program records what it is sent; running unless `stopped`.
    QUuid console(const QString& kind, const QString& title, bool stopped = false)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        // A stopped console is a tile on the board with no session in the table, hence the early
        // return right after this edit.
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        if (stopped)
            return t.id;
        auto session = std::make_unique<TerminalSession>();
        const QString file = QString::fromStdString(dir.file(t.id.toString(QUuid::WithoutBraces).toStdString()));
        // Raw mode without echo lets the bytes through unchanged, so the carriage return is not
        // turned into a newline. Bracketed paste goes on before "ready" is printed, so whoever has
        // seen "ready" knows the mode was requested first. cat then replaces the shell and writes
        // its input to the file passed as $1.
        session->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("stty raw -echo; printf '\\033[?2004h'; echo ready; exec cat > \"$1\""),
                        QStringLiteral("sh"), file},
                       {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm")});
        // Stays valid after the move below, which hands over ownership but leaves the session
        // where it is.
        TerminalSession* s = session.get();
        EXPECT_TRUE(test::waitFor([&] { return s->visibleLines().join('\n').contains("ready"); }, 30000));
        orders.table.insert(t.id, s);
        recorders[t.id] = std::move(session);
        files[t.id] = file;
        return t.id;
    }

    // Links may hold group ids as well as tile ids.
    QUuid calendar(std::vector<QUuid> links, std::vector<CalendarEvent> events)
    {
        Tile t;
        t.kind = QStringLiteral("calendar");
        t.title = QStringLiteral("Plan");
        t.links = std::move(links);
        t.events = std::move(events);
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t.id;
    }

    QByteArray received(const QUuid& id) const
    {
        // A console without a file, or whose file cannot be opened yet, reads as having received
        // nothing. The whole file is read each time, so comparing it for equality also catches a
        // second delivery.
        QFile f(files.value(id));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Returns a copy as of now, so call it again after each tick. The card must exist and hold an
    // event at that index.
    CalendarEvent stored(const QUuid& card, int i = 0) const { return doc.tile(card)->events->at(static_cast<std::size_t>(i)); }

    // Time is passed in, so a test can jump over days without waiting. The same `sent` goes into
    // each call, as it would between ticks of one run.
    void tick(Date now) { CalendarScheduler::tick(orders.orders, doc, now, sent, berlinZone()); }

    QStringList thread(OrderThread::Entry::Kind kind) const
    {
        QStringList out;
        for (const auto& e : orders.orders.thread().entries())
            if (e.kind == kind)
                out << e.text;
        return out;
    }

    // Minute 540 is 09:00. Starting on 1 December, the daily form has a firing on each of the days
    // the tests tick on.
    static CalendarEvent standup(std::optional<CalendarEvent::Repeat> repeats = CalendarEvent::Repeat::daily)
    {
        CalendarEvent e;
        e.title = QStringLiteral("Standup");
        e.day = berlinZone().startOfDay(QDate(2026, 12, 1));
        e.minutes = 540;
        e.order = QStringLiteral("run the tests");
        e.repeats = repeats;
        return e;
    }

    test::TempDir dir;
    BoardDocument doc;
    test::OrdersSet orders;
    CalendarScheduler::Firings sent;
    // Owns the sessions; the orders table only points at them.
    std::map<QUuid, std::unique_ptr<TerminalSession>> recorders;
    QHash<QUuid, QString> files;
};

TEST_F(SchedulerTest, SendsADueOrderOnceToEachRunningLinkedAgentConsole)
{
    const QUuid claude = console("claude", "Claude1");
    const QUuid codex = console("codex", "Codex1");
    const QUuid shell = console("shell", "Shell");
    const QUuid team = QUuid::createUuid();
    doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(Board::Group{team, QStringLiteral("Team"), {claude, shell}}); });
    // Claude is linked directly and through the group; the shell only through the group.
    const QUuid card = calendar({claude, codex, team}, {standup()});
    int pulses = 0;
    QObject context;
    // The bus is shared by the whole process, so pulses from other cards are filtered out.
    EventBus::shared().observe<Events::WirePulse>(&context, [&](const Events::WirePulse::Payload& p) {
        if (p.from == card)
            ++pulses;
    });

    tick(december(14, 9, 0, 20));
    // The scheduled instant is stored, not the 09:00:20 of the tick.
    EXPECT_EQ(stored(card).firedAt, december(14, 9, 0));
    EXPECT_EQ(thread(OrderThread::Entry::Kind::order),
              QStringList{QStringLiteral("\u23F0 \u00ABStandup\u00BB \u2192 Claude1, Codex1: run the tests")});
    const QByteArray paste = kStart + "run the tests" + kEnd + "\r";
    ASSERT_TRUE(test::waitFor([&] { return received(claude).contains(paste) && received(codex).contains(paste); }));
    // Three links but two receivers: pulses follow the consoles reached, not the links.
    EXPECT_EQ(pulses, 2);

    // Later ticks in the same ten minutes, and on the same day, send nothing more.
    tick(december(14, 9, 0, 40));
    // 09:09:59 is the last second in which the 09:00 firing is still due, so only the stored
    // firing holds it back here. By 15:00 it is no longer due at all.
    tick(december(14, 9, 9, 59));
    tick(december(14, 15, 0));
    // Nothing signals that no more bytes will come, so a surplus delivery gets time to arrive
    // before the exact comparisons.
    QTest::qWait(300);
    EXPECT_EQ(received(claude), paste) << "one delivery, though linked twice";
    EXPECT_EQ(received(codex), paste);
    EXPECT_TRUE(received(shell).isEmpty()) << "a shell never gets card orders";
    EXPECT_EQ(thread(OrderThread::Entry::Kind::order).size(), 1);
}

TEST_F(SchedulerTest, MarksFiringsMissedWhileClosedAndNeverSendsThem)
{
    const QUuid claude = console("claude", "Claude1");
    const QUuid card = calendar({claude}, {standup()});

    // The first tick for a card looks for due firings only.
    tick(december(14, 11, 0));
    // 09:00 stopped being due at 09:10, yet with no earlier tick on record it is not reported as
    // missed.
    EXPECT_FALSE(stored(card).missed);
    EXPECT_TRUE(thread(OrderThread::Entry::Kind::note).isEmpty());

    // Closed at 08:50 the next day, opened at 11:00.
    Settings::shared().setValue(CalendarScheduler::tickKey(card), december(15, 8, 50).seconds);
    tick(december(15, 11, 0));
    EXPECT_EQ(stored(card).missed, december(15, 9, 0));
    EXPECT_EQ(thread(OrderThread::Entry::Kind::note),
              QStringList{QStringLiteral("\u23F0 \u00ABStandup\u00BB: order missed (") + CalendarScheduler::formatted(december(15, 9, 0))
                          + QStringLiteral(") \u2014 Vesk was closed. Send it now from the event in the calendar")});
    EXPECT_TRUE(thread(OrderThread::Entry::Kind::order).isEmpty());

    // A recorded miss is not recorded again, but the next due firing is sent and clears it.
    Settings::shared().setValue(CalendarScheduler::tickKey(card), december(16, 8, 0).seconds);
    tick(december(16, 9, 2));
    EXPECT_FALSE(stored(card).missed);
    EXPECT_EQ(stored(card).firedAt, december(16, 9, 0));
    EXPECT_EQ(thread(OrderThread::Entry::Kind::note).size(), 1);
    EXPECT_EQ(thread(OrderThread::Entry::Kind::order).size(), 1);
    EXPECT_TRUE(test::waitFor([&] { return received(claude).contains("run the tests"); }));

    // Closed 08:55, opened 09:04: still due, nothing missed.
    Settings::shared().setValue(CalendarScheduler::tickKey(card), december(17, 8, 55).seconds);
    // 09:00 falls in the closed interval here too, but at four minutes old it is sent rather than
    // marked missed.
    tick(december(17, 9, 4));
    EXPECT_FALSE(stored(card).missed);
    EXPECT_EQ(stored(card).firedAt, december(17, 9, 0));
}

TEST_F(SchedulerTest, StoppedConsolesAndPendingOrdersAndAGoneTile)
{
    const QUuid stopped = console("claude", "Claude1", true);
    CalendarEvent proposed = standup();
    proposed.title = QStringLiteral("Proposed");
    proposed.pendingApproval = true;
    const QUuid card = calendar({stopped}, {standup(), proposed});
    // With an earlier tick on record this is not the card's first, so the check that the proposal
    // is not missed means something.
    Settings::shared().setValue(CalendarScheduler::tickKey(card), december(14, 8, 59).seconds);

    tick(december(14, 9, 1));
    EXPECT_EQ(thread(OrderThread::Entry::Kind::note),
              QStringList{QStringLiteral("\u23F0 \u00ABStandup\u00BB: no running linked agents \u2014 order not sent")});
    // Storing the firing although nobody received it is what keeps the tick 20 seconds later from
    // adding a second note.
    EXPECT_EQ(stored(card).firedAt, december(14, 9, 0)) << "the firing counts as done";
    tick(december(14, 9, 1, 20));
    EXPECT_EQ(thread(OrderThread::Entry::Kind::note).size(), 1) << "not retried";
    // The proposal waits for approval: neither sent nor missed.
    EXPECT_FALSE(stored(card, 1).firedAt);
    EXPECT_FALSE(stored(card, 1).missed);

    // Without any calendar card nothing is written.
    BoardDocument empty;
    // An unchanged revision shows that the tick made no edit.
    const std::int64_t revision = empty.revision();
    CalendarScheduler::tick(orders.orders, empty, december(14, 9, 2), sent, berlinZone());
    EXPECT_EQ(empty.revision(), revision);
}

TEST_F(SchedulerTest, TicksOnItsTimerWithTheGivenClock)
{
    const QUuid claude = console("gemini", "Gemini1");
    OpenBoard open;
    open.setDocument(&doc);
    ManualClock clock;
    CalendarScheduler::Scheduler scheduler(open, orders.orders, clock, 50);
    // A board without a calendar card has nothing to tick for.
    EXPECT_FALSE(scheduler.ticking());
    const QUuid card = calendar({claude}, {standup()});
    // Inserting the card was enough; the scheduler follows edits to the open document by itself.
    EXPECT_TRUE(scheduler.ticking());
    // This scheduler is given no calendar, so the event's day and the expected instant are worked
    // out in the machine's current one.
    const CalendarSystem local = CalendarSystem::current();
    CalendarEvent e = standup();
    e.day = local.startOfDay(QDate(2026, 12, 1));
    CalendarCard::set(doc, {e}, card);
    const Date nine = *local.at(QDate(2026, 12, 14), 540);
    // Thirty seconds past nine is well inside the ten minutes, so the next timer tick finds the
    // order due.
    clock.set(Date{nine.seconds + 30}.toDateTime());
    EXPECT_TRUE(test::waitFor([&] { return stored(card).firedAt == nine; }, 20000));
    EXPECT_TRUE(test::waitFor([&] { return received(claude).contains("run the tests"); }));
    // In 1970 the event has not started, so ticks from here on find nothing due.
    clock.set(Date{0}.toDateTime());
    doc.edit([&](BoardDocument::Edit& e) { e.remove(card); });
    EXPECT_FALSE(scheduler.ticking());
    // Another board that holds one starts it again; none stops it.
    BoardDocument other;
    other.edit([&](BoardDocument::Edit& e) {
        Tile t;
        t.kind = QStringLiteral("calendar");
        e.insert(t);
    });
    open.setDocument(&other);
    EXPECT_TRUE(scheduler.ticking());
    // Also detaches `other`, which is destroyed before `open` and the scheduler when the test
    // ends.
    open.setDocument(nullptr);
    EXPECT_FALSE(scheduler.ticking());
}

} // namespace
} // namespace vesk
