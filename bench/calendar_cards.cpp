// The calendar card over a vdir of 40 calendars holding 5,000 events, and the scheduler's tick
// over a calendar of 10,000 events. Prints the milliseconds to open the card (cold: every
// calendar file read for the first time; warm: read again after the first) until its month
// shows and until the events read on a worker show, to turn the month, and the median of
// scheduler ticks.
#include "board/board_document.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "planning/calendar_scheduler.h"
#include "planning/card_access.h"
#include "planning/ui/calendar_card.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vesk;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::time_point from) { return std::chrono::duration<double, std::milli>(Steady::now() - from).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 40 calendars of 125 events each around the shown month: timed, all-day spans and weekly series.
void makeVdir(const QString& root, QDate month)
{
    int n = 0;
    for (int c = 0; c < 40; ++c) {
        const QString dir = root + QStringLiteral("/account%1/calendar%2").arg(c % 4).arg(c);
        QDir().mkpath(dir);
        for (int i = 0; i < 125; ++i, ++n) {
            const QDate d = month.addDays((i * 7 + c) % 120 - 30);
            QByteArray times;
            if (i % 10 == 0)
                times = "DTSTART;VALUE=DATE:" + d.toString("yyyyMMdd").toUtf8() + "\r\nDTEND;VALUE=DATE:"
                        + d.addDays(3).toString("yyyyMMdd").toUtf8() + "\r\n";
            else
                times = "DTSTART:" + d.toString("yyyyMMdd").toUtf8() + "T" + QByteArray::number(100000 + (i % 9) * 10000)
                        + "Z\r\nDURATION:PT45M\r\n" + (i % 25 == 1 ? "RRULE:FREQ=WEEKLY;COUNT=20\r\n" : "");
            QFile f(dir + QStringLiteral("/event%1.ics").arg(n));
            f.open(QIODevice::WriteOnly);
            f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:e" + QByteArray::number(n)
                    + "\r\n" + times + "SUMMARY:Event " + QByteArray::number(n) + " of a synced calendar\r\n"
                    + "DESCRIPTION:Some notes\\, with an escaped comma\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    setenv("VESK_HOME", home.path().toUtf8().constData(), 0);
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    TerminalTable consoles;            // no console runs
    Orders orders(consoles);

    const QDate month(2026, 12, 1);
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Calendars");
    makeVdir(root, month);
    SystemCalendars& sc = SystemCalendars::shared();
    sc.setRoot(root);
    sc.setStatus(SystemCalendars::Status::granted);

    std::vector<QString> ids;
    for (const SystemCalendar& c : sc.calendars())
        ids.push_back(c.id);
    BoardDocument doc;
    Tile card;
    card.kind = QStringLiteral("calendar");
    card.title = QStringLiteral("Plan");
    card.systemCalendars = ids;
    card.events = std::vector<CalendarEvent>{};
    doc.edit([&](BoardDocument::Edit& e) { e.insert(card); });

    // Runs the loop until the card has its system events.
    auto settle = [](CalendarCardView* view) {
        while (view->readingCalendars())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
    };
    struct Open {
        CalendarCardView* view;
        double shown;  // the month on screen
        double read;   // its system events too
    };
    auto open = [&] {
        const auto t0 = Steady::now();
        auto* view = new CalendarCardView(&doc, orders, card.id);
        view->resize(900, 700);
        view->setMonth(month);
        view->show();
        QCoreApplication::processEvents();
        const double shown = ms(t0);
        settle(view);
        return Open{view, shown, ms(t0)};
    };
    const Open cold = open();
    delete cold.view;
    std::vector<double> warm, warmRead;
    for (int i = 0; i < 5; ++i) {
        const Open o = open();
        warm.push_back(o.shown);
        warmRead.push_back(o.read);
        delete o.view;
    }
    CalendarCardView* view = open().view;
    std::vector<double> turns;
    for (int i = 0; i < 6; ++i) {
        const auto t0 = Steady::now();
        view->nextMonth();
        QCoreApplication::processEvents();
        settle(view);
        turns.push_back(ms(t0));
    }
    for (int i = 0; i < 6; ++i)
        view->previousMonth();
    settle(view);
    std::size_t shown = 0;
    for (CalendarDayCell* c : view->cells())
        shown += static_cast<std::size_t>(c->chips().size());
    delete view;

    // The scheduler over 10,000 own events with orders: daily, weekly, weekdays and once.
    std::vector<CalendarEvent> events;
    const CalendarSystem cal = CalendarSystem::current();
    for (int i = 0; i < 10000; ++i) {
        CalendarEvent e;
        e.title = QStringLiteral("Order %1").arg(i);
        e.day = cal.startOfDay(month.addDays(i % 60 - 30));
        e.minutes = (i * 7) % 1440;
        e.order = QStringLiteral("check the build");
        if (i % 4 != 3)
            e.repeats = static_cast<CalendarEvent::Repeat>(i % 3);
        e.firedAt = Date{0};
        events.push_back(e);
    }
    CalendarCard::set(doc, events, card.id);
    std::vector<double> ticks;
    CalendarScheduler::Firings sent;
    Date now = cal.startOfDay(month.addDays(14));
    for (int i = 0; i < 30; ++i) {
        now.seconds += 20;
        const auto t0 = Steady::now();
        CalendarScheduler::tick(orders, doc, now, sent, cal);
        ticks.push_back(ms(t0));
    }

    std::printf("calendar card, 40 calendars, 5000 system events: open cold %.1f ms (events shown %.1f ms), "
                "open warm %.1f ms (events shown %.1f ms, median of 5), month turn with its events %.1f ms (median of 6), "
                "%zu chips shown\n",
                cold.shown, cold.read, median(warm), median(warmRead), median(turns), shown);
    std::printf("scheduler tick, 10000 events: %.2f ms (median of 30), max %.2f ms\n", median(ticks),
                *std::max_element(ticks.begin(), ticks.end()));
    return 0;
}
