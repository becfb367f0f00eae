// The calendar card on a real board document, offscreen: the month grid, what a day cell
// shows, double clicks, the editors of own and system events, dragging, and the calendars
// popover over a generated vdir.
#include "board/board_document.h"
#include "planning/ui/calendar_card.h"
#include "records/calendar_event.h"

#include "ui_kit/vesk_button_style.h"
#include "common/local_format.h"
#include "common/settings.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "planning/calendar_scheduler.h"
#include "planning/card_access.h"
#include "planning/ui/event_editor.h"
#include "planning/ui/linked_agents_caption.h"
#include "support/orders_set.h"
#include "support/scripted_prompts.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace vesk {
namespace {

// A file that cannot be opened reads as empty bytes. Compared with the earlier contents of a test,
// a file that vanished therefore shows up as changed.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // The folder is made on the way, so writing a file into a calendar that does not exist yet
    // also creates that calendar's folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Days of own events are compared as local midnight. Building the expected values in the system
// time zone keeps the tests independent of the zone they run in.
Date local(QDate d, int h = 0, int m = 0)
{
    return Date::fromDateTime(QDateTime(d, QTime(h, m), QTimeZone::systemTimeZone()));
}

TEST(CalendarGrid, WholeWeeksFromTheFirstWeekday)
{
    CalendarSystem monday;
    monday.firstDay = Qt::Monday;
    CalendarSystem sunday;
    sunday.firstDay = Qt::Sunday;
    // The grid starts at the first weekday on or before the 1st and is filled to whole weeks.
    // August 2027 begins on a Sunday: from Monday the lead is 6, 6 + 31 = 37 days, so 6 weeks;
    // from Sunday it is 0 + 31, so 5 weeks. The last case passes the 14th: any day names its
    // month. `cal` is a reference, so the two calendars above must outlive the table.
    const struct {
        QDate month;
        const CalendarSystem& cal;
        QDate first;
        std::size_t weeks;
    } cases[] = {
        {QDate(2027, 2, 1), monday, QDate(2027, 2, 1), 4},    // 28 days from a Monday
        {QDate(2027, 8, 1), monday, QDate(2027, 7, 26), 6},   // 31 days from a Sunday: lead 6
        {QDate(2027, 8, 1), sunday, QDate(2027, 8, 1), 5},    // the same month from Sunday: lead 0
        {QDate(2026, 12, 14), monday, QDate(2026, 11, 30), 5},
    };
    for (const auto& c : cases) {
        const auto days = CalendarGrid::days(c.month, c.cal);
        EXPECT_EQ(days.front(), c.first) << c.month.toString().toStdString();
        EXPECT_EQ(days.size(), c.weeks * 7) << c.month.toString().toStdString();
        EXPECT_EQ(days.front().dayOfWeek(), static_cast<int>(c.cal.firstDay));
    }
    const QStringList symbols = CalendarGrid::weekdaySymbols(monday);
    EXPECT_EQ(symbols.front(), weekdayName(1, QLocale::NarrowFormat));
    EXPECT_EQ(symbols.back(), weekdayName(7, QLocale::NarrowFormat));

    // Under the C locale (servers, containers) the row still names the days, not "1".."7".
    const QLocale before;
    // The default locale belongs to the whole process. It is put back before the expectation, so
    // that a failure cannot leave the C locale to later tests.
    QLocale::setDefault(QLocale::c());
    const QStringList plain = CalendarGrid::weekdaySymbols(monday);
    QLocale::setDefault(before);
    EXPECT_EQ(plain, QStringList({"M", "T", "W", "T", "F", "S", "S"}));
}

TEST(CalendarFaces, LabelsCarryMarksTimeAndTitle)
{
    CalendarEvent e;
    e.title = QStringLiteral("<b>T</b>");
    EXPECT_EQ(CalendarFaces::eventText(e), "<b>T</b>");
    // Each field set from here adds one part to the label, in a fixed order: missed, order,
    // waiting for approval, repeating, time, title. The order text is empty but present, and that
    // is enough for its mark. 545 minutes is 9 * 60 + 5, shown as 9:05.
    e.missed = Date{1};
    e.order = QString();
    e.pendingApproval = true;
    e.repeats = CalendarEvent::Repeat::weekly;
    e.minutes = 545;
    EXPECT_EQ(CalendarFaces::eventText(e), "\u26A0\uFE0E\u26A1\uFE0E?\u21BB 9:05 <b>T</b>");
    // Colour indexes wrap round in steps of six, in both directions: 7 becomes 1 and -1 becomes 5.
    // A bare `%` would leave -1 negative, so a stored negative colour needs care.
    EXPECT_EQ(CalendarFaces::eventColor(7), CalendarFaces::eventColor(1));
    EXPECT_EQ(CalendarFaces::eventColor(-1), CalendarFaces::eventColor(5));
    EventLabel label(e);
    EXPECT_EQ(label.textFormat(), Qt::PlainText) << "outside text is never rich text";
}

// Gives each test a board document with one calendar tile and a temporary folder of system
// calendars: two writable ones under iCloud and the read-only Web/Holidays. Tests prepare files
// and events first, then call card() to build the view; after a later change to the document,
// settle() brings the view up to date. Results are read back from the document or the files, so
// that what is checked is what was stored.
class CalendarCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QString::fromStdString(dir.file("Calendars"));
        QDir().mkpath(root + "/iCloud/Home");
        QDir().mkpath(root + "/iCloud/Work");
        // The file named `read-only` is what makes this calendar refuse changes; the helper
        // creates the calendar's folder with it.
        writeAll(root + "/Web/Holidays/read-only", "");
        // The calendars object is shared by the whole process, so root and status are set afresh
        // for each test and nothing carries over from the one before.
        SystemCalendars::shared().setRoot(root);
        SystemCalendars::shared().setStatus(SystemCalendars::Status::granted);
        Tile t;
        t.kind = QStringLiteral("calendar");
        t.title = QStringLiteral("Plan");
        t.events = std::vector<CalendarEvent>{};
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        // Only the id is kept. Tests look the tile up in the document each time, since the local
        // `t` does not follow later edits.
        tile = t.id;
    }

    CalendarCardView& card()
    {
        // Built on first use, so that a test can put its files and events in place before. Further
        // calls return the same view without refreshing it; that is what settle() is for.
        if (!view) {
            view = std::make_unique<CalendarCardView>(&doc, orders.orders, tile, &prompts);
            view->resize(900, 700);
            view->show();
            // Pins the month the tests are written for, whatever today's date is.
            view->setMonth(month);
            view->refresh();
            QCoreApplication::processEvents();
            waitForCalendars();
        }
        return *view;
    }

    // Opens the editor of the own event `title` from the list of `day`'s events (its "+N more"),
    // with clicks; null when something on the way is missing.
    EventEditor* openFromDayList(QDate day, const QString& title)
    {
        // The overflow button exists only on a day with more events than the cell shows, so the
        // caller must put at least four on it.
        CalendarDayCell* cell = view->cell(day);
        if (!cell || !cell->overflowButton())
            return nullptr;
        QTest::mouseClick(cell->overflowButton(), Qt::LeftButton);
        if (!view->popover())
            return nullptr;
        EventLabel* row = nullptr;
        // Only the rows of own events carry this object name. The title is matched at the end of
        // the text because marks and the time stand before it.
        for (auto* l : view->popover()->findChildren<EventLabel*>("dayListOwn"))
            if (l->text().endsWith(title))
                row = l;
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        // The popover is asked for again after the click: the day list has given way to the
        // editor, and the pointer used above may no longer be valid.
        return view->popover() ? view->popover()->findChild<EventEditor*>() : nullptr;
    }

    std::vector<CalendarEvent> events() const { return CalendarCard::current(*doc.tile(tile)); }
    void setEvents(std::vector<CalendarEvent> e) { CalendarCard::set(doc, e, tile); }
    void settle()
    {
        // Changes still queued are delivered before the refresh, and what the refresh queues is
        // handled after it. The wait comes last because a refresh can start another read of the
        // calendars.
        QCoreApplication::processEvents();
        if (view)
            view->refresh();
        QCoreApplication::processEvents();
        waitForCalendars();
    }
    // The system calendars are read on a worker; their events show once it is back.
    void waitForCalendars()
    {
        // Without a view no read has been started, so there is nothing to wait for. A read that
        // takes longer than ten seconds fails the test.
        if (view)
            EXPECT_TRUE(test::waitFor([&] { return !view->readingCalendars(); }, 10000));
    }

    CalendarEvent own(const QString& title, QDate day, std::optional<std::int64_t> minutes = std::nullopt) const
    {
        // Without `minutes` the event lasts all day; with it, the value counts from midnight, so
        // 540 is 9:00.
        CalendarEvent e;
        e.title = title;
        e.day = local(day);
        e.minutes = minutes;
        return e;
    }

    QString addExternal(const QString& calendar, const QString& title, const QByteArray& times)
    {
        // The title serves as file name, UID and summary. `times` is pasted in as it is, so each
        // of its lines must end in CRLF. The returned path stays the event's file even when a test
        // renames the event.
        const QString file = root + "/" + calendar + "/" + title + ".ics";
        writeAll(file, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:" + title.toUtf8() + "\r\n" + times
                           + "SUMMARY:" + title.toUtf8() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        return file;
    }

    static QStringList texts(const QList<EventLabel*>& chips)
    {
        QStringList out;
        for (auto* c : chips)
            out << c->text();
        return out;
    }

    // Dragging works in the grid's coordinates, not in those of the chip or cell, hence the
    // mapping.
    QPointF centre(QWidget* w) const { return QPointF(w->mapTo(view->grid(), w->rect().center())); }

    // Members are destroyed in reverse order. The view is declared last so that it goes before the
    // document, the orders and the prompts it holds pointers to.
    test::TempDir dir;
    QString root;
    BoardDocument doc;
    // The orders owners the card sends through.
    test::OrdersSet orders;
    QUuid tile;
    QDate month{2026, 12, 1};
    test::ScriptedPrompts prompts;
    std::unique_ptr<CalendarCardView> view;
};

TEST_F(CalendarCardTest, CellsShowThreeChipsOwnFirstAndCountTheRest)
{
    doc.editTile(tile, BoardDocument::Part::payload, [](Tile& t) { t.systemCalendars = std::vector<QString>{"iCloud/Home"}; });
    // The end date of an all-day iCalendar event is exclusive: 8 to 11 December covers the 8th,
    // 9th and 10th.
    for (const char* t : {"X1", "X2", "X3"})
        addExternal("iCloud/Home", t, "DTSTART;VALUE=DATE:20261208\r\nDTEND;VALUE=DATE:20261211\r\n");
    addExternal("iCloud/Home", "Late", "DTSTART:20261216T230000\r\nDTEND:20261217T010000\r\n");
    CalendarEvent weekly = own("Weekly", QDate(2026, 12, 9), 600);
    weekly.repeats = CalendarEvent::Repeat::weekly;
    // The events are stored out of order: "Nine" before "All day", and C at 1:00 before D at 0:30.
    // The expected chips below show that a cell sorts them, with all-day events first.
    setEvents({own("Nine", QDate(2026, 12, 8), 540), own("All day", QDate(2026, 12, 8)), weekly,
               own("A", QDate(2026, 12, 10)), own("B", QDate(2026, 12, 10)), own("C", QDate(2026, 12, 10), 60),
               own("D", QDate(2026, 12, 10), 30)});
    card();
    // 8th: 2 own + 3 system: 2 own chips, 1 system chip, "+2 more"; all-day before 09:00.
    CalendarDayCell* eighth = view->cell(QDate(2026, 12, 8));
    EXPECT_EQ(texts(eighth->chips()), QStringList({"All day", "9:00 Nine", "X1"}));
    ASSERT_TRUE(eighth->overflowButton());
    EXPECT_EQ(eighth->overflowButton()->text(), "+2 more");
    // 10th: 4 own + 3 system: three own chips, "+4 more".
    CalendarDayCell* tenth = view->cell(QDate(2026, 12, 10));
    EXPECT_EQ(texts(tenth->chips()), QStringList({"A", "B", "0:30 D"}));
    EXPECT_EQ(tenth->overflowButton()->text(), "+4 more");
    // 9th: the weekly event and the three-day system events.
    CalendarDayCell* ninth = view->cell(QDate(2026, 12, 9));
    EXPECT_EQ(texts(ninth->chips()), QStringList({"\u21BB 10:00 Weekly", "X1", "X2"}));
    // One own event and three system events make four; three are shown and one is counted.
    EXPECT_EQ(ninth->overflowButton()->text(), "+1 more");
    EXPECT_FALSE(view->cell(QDate(2026, 12, 16))->overflowButton());
    // A timed system event over midnight shows on its first day only; a weekly event from its
    // first day on, on its weekday.
    EXPECT_EQ(view->cell(QDate(2026, 12, 16))->chips().size(), 2);
    EXPECT_EQ(view->cell(QDate(2026, 12, 17))->chips().size(), 0);
    EXPECT_EQ(view->cell(QDate(2026, 12, 2))->chips().size(), 0);
    EXPECT_EQ(view->cell(QDate(2026, 12, 30))->chips().size(), 1);
    // The grid begins with the Monday before 1 December, so days of the neighbouring month have
    // cells too, marked as outside the month.
    EXPECT_TRUE(view->cell(QDate(2026, 11, 30)) && !view->cell(QDate(2026, 11, 30))->inMonth());

    // The overflow opens the day list: own rows first, then the system ones.
    view->openDayList(QDate(2026, 12, 10));
    ASSERT_TRUE(view->popover());
    QStringList rows;
    for (auto* l : view->popover()->findChildren<EventLabel*>())
        rows << l->text();
    // The list repeats the events already shown as chips: all four own ones by time, then the
    // three system ones.
    EXPECT_EQ(rows, QStringList({"A", "B", "0:30 D", "1:00 C", "X1", "X2", "X3"}));
    view->popover()->close();
}

TEST_F(CalendarCardTest, TheMonthShowsAtOnceAndTheSystemEventsOfTheMonthShownWhenRead)
{
    doc.editTile(tile, BoardDocument::Part::payload, [](Tile& t) { t.systemCalendars = std::vector<QString>{"iCloud/Home"}; });
    addExternal("iCloud/Home", "December", "DTSTART;VALUE=DATE:20261208\r\nDTEND;VALUE=DATE:20261209\r\n");
    addExternal("iCloud/Home", "February", "DTSTART;VALUE=DATE:20270210\r\nDTEND;VALUE=DATE:20270211\r\n");
    // Built here and not through card(), which would wait for the calendars and hide the state
    // being tested.
    view = std::make_unique<CalendarCardView>(&doc, orders.orders, tile, &prompts);
    view->setMonth(month);
    // The 1st is a Tuesday, so the grid runs over five weeks: 35 cells, present before any
    // calendar has been read.
    EXPECT_EQ(view->cells().size(), 35);
    EXPECT_TRUE(view->readingCalendars());
    // Turned twice before any read is back: only the month shown gets its events.
    view->nextMonth();
    view->nextMonth();
    // The result for December may arrive after the month has been turned. It must be dropped or
    // replaced, or the cells of February would show events of another month.
    waitForCalendars();
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(view->cell(QDate(2027, 2, 10))->chips()), QStringList({"February"}));
    EXPECT_FALSE(view->cell(QDate(2026, 12, 8)));
    // Going back starts from the month's own events again, so a result set aside earlier does no
    // harm.
    view->setMonth(month);
    waitForCalendars();
    EXPECT_EQ(texts(view->cell(QDate(2026, 12, 8))->chips()), QStringList({"December"}));
}

TEST_F(CalendarCardTest, TheCaptionNamesEachLinkedAgentConsoleOnce)
{
    Tile claude, shell;
    claude.kind = "claude";
    claude.title = "Claude1";
    shell.kind = "shell";
    shell.title = "Shell1";
    Board::Group g;
    g.name = "Team";
    g.members = {claude.id, shell.id};
    doc.edit([&](BoardDocument::Edit& e) {
        e.insert(claude);
        e.insert(shell);
        e.groups().push_back(g);
    });
    card();
    EXPECT_TRUE(view->caption()->isHidden());
    // Claude1 is reached twice, directly and through the group, but is named once. Shell1 is
    // linked too and left out, because it is no agent console.
    doc.editTile(tile, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{claude.id, g.id, shell.id}; });
    settle();
    EXPECT_EQ(view->caption()->fullText(), "\u2192 Claude1");
    EXPECT_FALSE(view->caption()->isHidden());
}

TEST_F(CalendarCardTest, DoubleClickCreatesAnOwnEventOrOneInTheChosenCalendar)
{
    card();
    // A real double click, so the cell's mouse handling is covered as well; the cases further down
    // call createOn() directly.
    QTest::mouseDClick(view->cell(QDate(2026, 12, 14)), Qt::LeftButton);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].title, "Event");
    EXPECT_EQ(events()[0].color, 2);
    // The field is optional, and this asks for its absence. A stored 0 would mean midnight and
    // fail here.
    EXPECT_FALSE(events()[0].minutes);
    EXPECT_EQ(events()[0].day, local(QDate(2026, 12, 14)));
    EXPECT_EQ(view->editing(), events()[0].id);
    ASSERT_TRUE(view->popover());
    view->popover()->close();

    // With a writable system calendar chosen: an all-day event there, and no own event.
    doc.editTile(tile, BoardDocument::Part::payload, [](Tile& t) {
        // The calendar is both ticked and chosen as target, as the popover would leave it: only
        // ticked calendars are offered there.
        t.systemCalendars = std::vector<QString>{"iCloud/Work"};
        t.writeCalendar = QStringLiteral("iCloud/Work");
    });
    settle();
    view->createOn(QDate(2026, 12, 15));
    // The count stays at the one event from the double click; the new one exists only as a file in
    // the calendar's folder.
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(QDir(root + "/iCloud/Work").entryList({"*.ics"}, QDir::Files).size(), 1);
    ASSERT_TRUE(view->popover());
    EXPECT_TRUE(view->popover()->findChild<ExternalEventEditor*>());
    view->popover()->close();

    // Access revoked: an own event instead.
    SystemCalendars::shared().setStatus(SystemCalendars::Status::denied);
    // The tile still names iCloud/Work as its target. Without access it is passed over for this
    // event, so the double click is not lost.
    view->createOn(QDate(2026, 12, 16));
    EXPECT_EQ(events().size(), 2u);
    SystemCalendars::shared().setStatus(SystemCalendars::Status::granted);
}

TEST_F(CalendarCardTest, TheEditorWritesEachChangeAndSettlesMissedOrders)
{
    CalendarEvent e = own("Deploy", QDate(2026, 12, 14));
    e.byAgent = true;
    e.order = QStringLiteral("ship");
    e.pendingApproval = true;
    setEvents({e});
    // The editor is used alone and never shown. That is why visibility is asked with
    // isVisibleTo(): isVisible() would be false for every child of a hidden window.
    EventEditor editor(&doc, orders.orders, tile, e.id);
    EXPECT_TRUE(editor.approvalBanner()->isVisibleTo(&editor));
    EXPECT_FALSE(editor.missedBanner()->isVisibleTo(&editor));
    EXPECT_EQ(editor.recipientsLine()->text(), "Connect agents (\U0001F517) so the order has someone to go to");

    // Notes and order leave byAgent; the name clears it.
    editor.notesField()->setPlainText("careful");
    // The text is in the document at once. There is no save step, so each check can follow its
    // edit directly.
    EXPECT_EQ(events()[0].notes, "careful");
    EXPECT_EQ(events()[0].byAgent, true);
    // Typed at the cursor as a user would, which adds to the name and does not replace it.
    QTest::keyClicks(editor.nameField(), "!");
    EXPECT_EQ(events()[0].title, "Deploy!");
    EXPECT_FALSE(events()[0].byAgent);

    // All day off: 09:00; a picked time keeps the day.
    editor.allDayToggle()->setChecked(false);
    // 540 is 9 * 60, the time given to an event that had none; the picked 14:30 below becomes 14 *
    // 60 + 30 = 870.
    EXPECT_EQ(events()[0].minutes, 540);
    editor.timeField()->setTime(QTime(14, 30));
    EXPECT_EQ(events()[0].minutes, 870);
    EXPECT_EQ(events()[0].day, local(QDate(2026, 12, 14)));
    editor.repeatPicker()->setCurrentIndex(2);
    EXPECT_EQ(events()[0].repeats, CalendarEvent::Repeat::weekdays);

    editor.approveButton()->click();
    EXPECT_FALSE(events()[0].pendingApproval);
    EXPECT_FALSE(editor.approvalBanner()->isVisibleTo(&editor));

    // A miss recorded by the scheduler shows at once; Skip settles it without sending.
    const Date nine = local(QDate(2026, 12, 14), 9);
    auto withMiss = events();
    withMiss[0].missed = nine;
    // Written past the editor, straight into the document. The open editor must follow such
    // changes without being refreshed, since the scheduler records a miss in the same way.
    setEvents(withMiss);
    EXPECT_TRUE(editor.missedBanner()->isVisibleTo(&editor));
    EXPECT_TRUE(editor.missedText()->text().startsWith("Order missed "));
    editor.skipButton()->click();
    // `firedAt` takes the moment that was missed, not the moment of the click. Clearing `missed`
    // alone would leave no record that this occurrence has been dealt with.
    EXPECT_EQ(events()[0].firedAt, nine);
    EXPECT_FALSE(events()[0].missed);
    EXPECT_TRUE(orders->thread().entries().isEmpty());

    // Send now with no agent running: settled, and the thread says nobody got it.
    withMiss = events();
    // A later miss on the same event, so the value stored by Skip cannot satisfy the checks for
    // Send now.
    withMiss[0].missed = local(QDate(2026, 12, 15), 9);
    setEvents(withMiss);
    editor.sendNowButton()->click();
    EXPECT_EQ(events()[0].firedAt, local(QDate(2026, 12, 15), 9));
    ASSERT_EQ(orders->thread().entries().size(), 1);
    EXPECT_EQ(orders->thread().entries()[0].text, "\u23F0 \u00ABDeploy!\u00BB: no running linked agents \u2014 order not sent");

    // Deleting the order text removes the order, the banners and the recipients line.
    editor.orderField()->clear();
    // An emptied field removes the order altogether. An empty order that stayed would still count
    // as one, as the mark on the chip's label shows.
    EXPECT_FALSE(events()[0].order);
    EXPECT_FALSE(editor.recipientsLine()->isVisibleTo(&editor));

    // The event gone: the editor's edits are dropped.
    setEvents({});
    // The editor finds its event by id on each edit. With the id gone it writes nothing, and above
    // all does not bring the event back.
    editor.notesField()->setPlainText("lost");
    EXPECT_TRUE(events().empty());
}

TEST_F(CalendarCardTest, TheEditorTitlesEachRow)
{
    const CalendarEvent e = own("Deploy", QDate(2026, 12, 14), 600);
    setEvents({e});
    EventEditor editor(&doc, orders.orders, tile, e.id);
    const std::vector<std::pair<QString, QWidget*>> rows{
        {"Name", editor.nameField()},
        {"Day", editor.dayField()},
        {"Time", editor.timeField()},
        {"Repeat", editor.repeatPicker()},
        {"Notes", editor.notesField()},
        {"Order to agents at this time (optional)", editor.orderField()},
    };
    for (const auto& [title, control] : rows) {
        const QLabel* found = nullptr;
        for (const QLabel* l : editor.findChildren<QLabel*>())
            if (l->text() == title)
                found = l;
        ASSERT_TRUE(found) << title.toStdString();
        // The buddy ties the title to its control for keyboard and accessibility use, so a label
        // that merely stands beside the right field is not enough.
        EXPECT_EQ(found->buddy(), control) << title.toStdString();
        EXPECT_TRUE(found->isVisibleTo(&editor)) << title.toStdString();
    }
}

TEST_F(CalendarCardTest, ChipMenuActions)
{
    CalendarEvent e = own("Deploy", QDate(2026, 12, 14));
    e.order = QStringLiteral("ship");
    e.pendingApproval = true;
    setEvents({e, own("Other", QDate(2026, 12, 14))});
    card();
    view->duplicate(e.id);
    ASSERT_EQ(events().size(), 3u);
    // The copy is added at the end with an id of its own; sharing the id would make later changes
    // by id ambiguous.
    EXPECT_NE(events()[2].id, e.id);
    EXPECT_EQ(events()[2].pendingApproval, true) << "a copy of a proposal waits for approval too";
    view->recolor(e.id, 4);
    EXPECT_EQ(events()[0].color, 4);
    view->remove(e.id);
    EXPECT_EQ(events().size(), 2u);
    // Actions go by id, not by position. "Other" is now first in the list and must not be
    // recoloured in place of the removed event.
    view->recolor(e.id, 1);  // gone: nothing
    EXPECT_EQ(events()[0].title, "Other");
}

TEST_F(CalendarCardTest, DraggingMovesAnEventAndTurnsTheMonthOncePerExcursion)
{
    CalendarEvent e = own("Nine", QDate(2026, 12, 8), 540);
    e.repeats = CalendarEvent::Repeat::daily;
    setEvents({e});
    card();
    // The series is daily from the 8th, so the days after it have chips too, while the 2nd is
    // still empty.
    EventLabel* chip = view->cell(QDate(2026, 12, 8))->chips().front();
    const QPointF start = centre(chip);

    // A drag from an empty spot does nothing, not even past the grid.
    const QPointF empty = centre(view->cell(QDate(2026, 12, 2)));
    // The first point is where the button went down and stays the same through a drag; the second
    // is the current position. The start decides whether there is anything to drag.
    view->dragMove(empty, QPointF(empty.x(), -50));
    EXPECT_FALSE(view->dragging());
    EXPECT_EQ(view->month(), QDate(2026, 12, 1));
    view->dragEnd(QPointF(empty.x(), -50));
    settle();

    // Onto another cell: the series starts there, its time kept.
    const QPointF target = centre(view->cell(QDate(2026, 12, 22)));
    view->dragMove(start, target);
    EXPECT_TRUE(view->dragging());
    EXPECT_TRUE(view->floatingLabel());
    EXPECT_TRUE(view->cell(QDate(2026, 12, 22))->isDropTarget());
    view->dragEnd(target);
    // The start of the whole series moves, not one occurrence of it. The day is stored as local
    // midnight, and the time stays in `minutes`.
    EXPECT_EQ(events()[0].day, local(QDate(2026, 12, 22)));
    EXPECT_EQ(events()[0].minutes, 540);
    EXPECT_FALSE(view->dragging());

    // Above the grid: back one month, once; back within the band and out again: once more.
    settle();
    // The cells have been filled again since the drop, so the old chip pointer must not be used.
    chip = view->cell(QDate(2026, 12, 22))->chips().front();
    const QPointF from = centre(chip);
    // A negative y lies above the grid. Two moves out there turn the month once; the pointer has
    // to come back inside, here to y = 10, before it can turn again. The month goes from December
    // to November, then October, and below the grid forward to November.
    view->dragMove(from, QPointF(from.x(), -10));
    view->dragMove(from, QPointF(from.x(), -30));
    EXPECT_EQ(view->month(), QDate(2026, 11, 1));
    view->dragMove(from, QPointF(from.x(), 10));
    view->dragMove(from, QPointF(from.x(), -10));
    EXPECT_EQ(view->month(), QDate(2026, 10, 1));
    const QPointF below(from.x(), view->grid()->height() + 20);
    view->dragMove(from, QPointF(from.x(), 10));
    view->dragMove(from, below);
    EXPECT_EQ(view->month(), QDate(2026, 11, 1));
    // Dropped outside every cell: unchanged.
    view->dragEnd(below);
    // Turning the month only changes what is shown. The event moves when it is dropped on a cell,
    // so letting go outside leaves its day alone.
    EXPECT_EQ(events()[0].day, local(QDate(2026, 12, 22)));
}

TEST_F(CalendarCardTest, CalendarsPopoverTicksCalendarsAndChoosesTheTarget)
{
    card();
    view->openCalendarsMenu();
    ASSERT_TRUE(view->popover());
    QList<QCheckBox*> toggles = view->popover()->findChildren<QCheckBox*>("calendarToggle");
    QStringList ids;
    for (auto* t : toggles)
        ids << t->property("calendar").toString();
    // Sorted by id with capitals before small letters, so "Web" precedes "iCloud". The indexes
    // used below depend on this order.
    EXPECT_EQ(ids, QStringList({"Web/Holidays", "iCloud/Home", "iCloud/Work"}));
    toggles[2]->setChecked(true);
    toggles[0]->setChecked(true);
    // Stored in the order of ticking, not in the order of the list.
    EXPECT_EQ(doc.tile(tile)->systemCalendars, (std::vector<QString>{"iCloud/Work", "Web/Holidays"}));
    view->popover()->close();

    // The picker lists the ticked writable calendars after Vesk's own.
    view->openCalendarsMenu();
    auto* picker = view->popover()->findChild<QComboBox*>("newEvents");
    ASSERT_TRUE(picker);
    // Web/Holidays is ticked as well, but it is read-only and so cannot take new events; the two
    // entries are Vesk's own calendar and Work.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), "To Vesk's calendar");
    EXPECT_EQ(picker->itemText(1), "iCloud \u00B7 Work");
    picker->setCurrentIndex(1);
    // QComboBox sends `activated` only for a user's choice, not for setCurrentIndex(), so the test
    // sends it itself.
    Q_EMIT picker->activated(1);
    EXPECT_EQ(doc.tile(tile)->writeCalendar, "iCloud/Work");

    // Unticking the target makes new events own again; unticking the last removes the field.
    view->setShown("iCloud/Work", false);
    // The target must not outlive its tick, or new events would go to a calendar the card no
    // longer shows.
    EXPECT_FALSE(doc.tile(tile)->writeCalendar);
    view->setShown("Web/Holidays", false);
    EXPECT_FALSE(doc.tile(tile)->systemCalendars);
    view->popover()->close();

    // Not asked yet: the explanation and the button that asks.
    SystemCalendars::shared().setStatus(SystemCalendars::Status::notDetermined);
    // The answer has to be in place before the click that leads to the question.
    prompts.answer(0);
    view->openCalendarsMenu();
    auto* allow = view->popover()->findChild<QPushButton*>("allowAccess");
    ASSERT_TRUE(allow);
    // Before access is given the popover names no calendars, only the way to allow them.
    EXPECT_TRUE(view->popover()->findChildren<QCheckBox*>().isEmpty());
    allow->click();
    // Asked once the click is over.
    EXPECT_TRUE(test::waitFor([] { return SystemCalendars::shared().status() == SystemCalendars::Status::granted; }));
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Allow Vesk to use your calendars?");
}

TEST_F(CalendarCardTest, ThePickerFollowsTheTicksWhileThePopoverIsOpen)
{
    card();
    QTest::mouseClick(view->calendarsButton(), Qt::LeftButton);
    ASSERT_TRUE(view->popover());
    QCheckBox* work = nullptr;
    for (auto* t : view->popover()->findChildren<QCheckBox*>("calendarToggle"))
        if (t->property("calendar").toString() == QLatin1String("iCloud/Work"))
            work = t;
    ASSERT_TRUE(work);
    auto* picker = view->popover()->findChild<QComboBox*>("newEvents");
    ASSERT_TRUE(picker);
    // Reads the picker anew at each call, since its entries change while the popover stays open.
    const auto entries = [&] {
        QStringList out;
        for (int i = 0; i < picker->count(); ++i)
            out << picker->itemText(i);
        return out;
    };
    EXPECT_EQ(entries(), QStringList{"To Vesk's calendar"});

    // Ticked: the picker offers it at once, and choosing it there stores it.
    work->click();
    EXPECT_EQ(doc.tile(tile)->systemCalendars, (std::vector<QString>{"iCloud/Work"}));
    EXPECT_EQ(entries(), (QStringList{"To Vesk's calendar", "iCloud \u00B7 Work"}));
    picker->showPopup();
    QAbstractItemView* list = picker->view();
    // The list opens as a window of its own. Until it is visible its rows have no dependable
    // position to click on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 20000));
    // A click in the open list is a user's choice and sends `activated` by itself. Row 1 is Work,
    // after Vesk's own calendar.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(doc.tile(tile)->writeCalendar, "iCloud/Work");
    EXPECT_EQ(picker->currentText(), "iCloud \u00B7 Work");

    // Unticked: new events go to the card again, and the picker says so.
    work->click();
    EXPECT_FALSE(doc.tile(tile)->writeCalendar);
    // Work was the only ticked calendar, so the list field goes away along with the target.
    EXPECT_FALSE(doc.tile(tile)->systemCalendars);
    EXPECT_EQ(entries(), QStringList{"To Vesk's calendar"});
    EXPECT_EQ(picker->currentText(), "To Vesk's calendar");
    view->popover()->close();
}

TEST_F(CalendarCardTest, TheEditorFromTheDayListHasTwoToFiveLineFields)
{
    CalendarEvent proposed = own("Proposed", QDate(2026, 12, 10), 600);
    proposed.order = QStringLiteral("Run the tests");
    proposed.pendingApproval = true;
    // Four events on the day, one more than a cell shows, so the overflow button exists and the
    // day list can be opened.
    setEvents({own("A", QDate(2026, 12, 10)), own("B", QDate(2026, 12, 10)), own("C", QDate(2026, 12, 10)), proposed});
    card();
    EventEditor* editor = openFromDayList(QDate(2026, 12, 10), QStringLiteral("Proposed"));
    ASSERT_TRUE(editor);
    QCoreApplication::processEvents();
    // The text fields show two lines when empty or short, up to five as the text grows.
    const auto lines = [](QPlainTextEdit* f) { return f->viewport()->height() / double(f->fontMetrics().lineSpacing()); };
    for (QPlainTextEdit* f : {editor->notesField(), editor->orderField()}) {
        EXPECT_GE(lines(f), 2.0) << f->placeholderText().toStdString();
        EXPECT_LT(lines(f), 3.0) << f->placeholderText().toStdString();
    }
    editor->notesField()->setFocus();
    // Seven lines, each ended with Return, make eight with the empty last one. That is well over
    // the limit, so the field must stop growing at five and scroll.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClicks(editor->notesField(), QStringLiteral("line %1").arg(i));
        QTest::keyClick(editor->notesField(), Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    EXPECT_GE(lines(editor->notesField()), 5.0);
    EXPECT_LT(lines(editor->notesField()), 6.0);
}

// When the approval or missed-order banner goes, the popover takes the editor's new height and
// the rows keep their places one under the other. The fields at their full five lines (as when
// the editor opens from the event's chip) have no room to take: a popover that kept its height
// spread the rows apart.
TEST_F(CalendarCardTest, TheEditorsRowsStayTogetherWhenItsBannerGoes)
{
    // Six lines in spite of the name: one more than a field shows, so the fields stand at their
    // full five lines.
    const QString fiveLines = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
    struct Case {
        const char* name;
        bool fromDayList;
        bool missed;
        QString text;
    };
    for (const Case& c : {Case{"chip, approval", false, false, fiveLines}, Case{"chip, missed", false, true, fiveLines},
                          Case{"day list, approval", true, false, fiveLines}, Case{"day list, missed", true, true, {}}}) {
        SCOPED_TRACE(c.name);
        CalendarEvent e = own("Proposed", QDate(2026, 12, 10), 600);
        e.notes = c.text;
        // A missed or waiting order needs an order text, so the case with empty notes still gets a
        // short one.
        e.order = c.text.isEmpty() ? QStringLiteral("Run the tests") : c.text;
        if (c.missed)
            e.missed = local(QDate(2026, 12, 10), 10);
        else
            e.pendingApproval = true;
        if (c.fromDayList)
            setEvents({own("A", QDate(2026, 12, 10)), own("B", QDate(2026, 12, 10)), own("C", QDate(2026, 12, 10)), e});
        else
            setEvents({e});
        // The view is created on the first pass only; on later passes settle() is what shows the
        // new events.
        card();
        settle();
        if (c.fromDayList) {
            ASSERT_TRUE(openFromDayList(QDate(2026, 12, 10), QStringLiteral("Proposed")));
        } else {
            CalendarDayCell* cell = view->cell(QDate(2026, 12, 10));
            ASSERT_EQ(cell->chips().size(), 1);
            QTest::mouseClick(cell->chips().front(), Qt::LeftButton);
        }
        ASSERT_TRUE(view->popover());
        CalendarPopover* popover = view->popover();
        EventEditor* editor = popover->findChild<EventEditor*>();
        ASSERT_TRUE(editor);
        QWidget* banner = c.missed ? editor->missedBanner() : editor->approvalBanner();
        // The popover as tall as its content asks, wrapped lines included.
        const auto fits = [&] {
            // heightForWidth() is -1 when a layout does not depend on the width, so the larger of
            // the two is right in either case.
            return popover->height() == std::max(popover->sizeHint().height(), popover->heightForWidth(popover->width()));
        };
        // The starting height is measured only after the popover has settled. A height still in
        // motion could make the later check for a smaller one pass or fail by chance.
        ASSERT_TRUE(test::waitFor([&] { return banner->isVisible() && fits(); }, 5000));

        // Each row's distance from the one above it.
        const auto gaps = [&] {
            std::vector<int> out;
            int above = 0;
            // The first distance is measured from the top of the editor, so the list also notices
            // when the rows move down or up together.
            for (QWidget* w : std::initializer_list<QWidget*>{editor->nameField(), editor->dayField(), editor->timeField(),
                                                              editor->repeatPicker(), editor->notesField(), editor->orderField()}) {
                const int y = w->mapTo(editor, QPoint(0, 0)).y();
                out.push_back(y - above);
                above = y;
            }
            return out;
        };
        const std::vector<int> before = gaps();
        const int height = popover->height();
        QTest::mouseClick(c.missed ? editor->skipButton() : editor->approveButton(), Qt::LeftButton);
        // The same popover has to shrink. Closing it and opening another would also end at the
        // right height, but the user would lose their place.
        ASSERT_EQ(view->popover(), popover);
        ASSERT_FALSE(banner->isVisible());
        // The banner is hidden during the click, while the new height may need another round of
        // the event loop, hence the wait.
        EXPECT_TRUE(test::waitFor([&] { return popover->height() < height && fits(); }, 5000))
            << "popover " << height << " -> " << popover->height() << ", wants " << popover->sizeHint().height();
        EXPECT_EQ(gaps(), before);
        popover->close();
    }
}

TEST_F(CalendarCardTest, SystemEventEditorWritesOnlyWhatChanged)
{
    const QString trip = addExternal("iCloud/Home", "Trip", "DTSTART;VALUE=DATE:20261214\r\nDTEND;VALUE=DATE:20261217\r\n");
    const QString call = addExternal("iCloud/Home", "Call", "DTSTART:20261214T100000Z\r\nDTEND:20261214T101500Z\r\n");
    const QString series = addExternal("iCloud/Home", "Series", "DTSTART:20261214T120000Z\r\nDTEND:20261214T130000Z\r\nRRULE:FREQ=DAILY\r\n");
    const QString holiday = addExternal("Web/Holidays", "Holiday", "DTSTART;VALUE=DATE:20261225\r\n");
    // Reads the calendars directly, without a view, and gives a fresh copy each time, so a change
    // made by an editor is visible to the next call. For the series the first occurrence in
    // December is returned; when nothing matches, an empty event.
    auto find = [&](const QString& calendar, const QString& title) {
        for (const SystemEvent& e : SystemCalendars::shared().events({calendar}, local(QDate(2026, 12, 1)), local(QDate(2027, 1, 1))))
            if (e.title == title)
                return e;
        return SystemEvent{};
    };
    const QByteArray tripBefore = readAll(trip);
    const QByteArray callBefore = readAll(call);
    const QByteArray seriesBefore = readAll(series);

    // Opened and closed without a change: nothing is written.
    for (const char* title : {"Trip", "Call", "Series"}) {
        // The editor saves when it is destroyed, so each block in this test stands for opening and
        // closing it. What was written can be checked only after the closing brace.
        ExternalEventEditor editor(find("iCloud/Home", title));
        EXPECT_TRUE(editor.editable());
    }
    EXPECT_EQ(readAll(trip), tripBefore);
    EXPECT_EQ(readAll(call), callBefore);
    EXPECT_EQ(readAll(series), seriesBefore);

    // Renaming a three-day event keeps its three days.
    {
        ExternalEventEditor editor(find("iCloud/Home", "Trip"));
        editor.nameField()->setText("Long trip");
    }
    const SystemEvent renamed = find("iCloud/Home", "Long trip");
    EXPECT_EQ(renamed.start, local(QDate(2026, 12, 14)));
    // The stored end is exclusive, so the 17th still means three days: the 14th, 15th and 16th.
    EXPECT_EQ(renamed.end, local(QDate(2026, 12, 17)));

    // Moving a 15-minute call: it becomes at least half an hour long.
    {
        ExternalEventEditor editor(find("iCloud/Home", "Call"));
        editor.startField()->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(14, 0)));
    }
    const SystemEvent moved = find("iCloud/Home", "Call");
    EXPECT_EQ(moved.start, local(QDate(2026, 12, 14), 14));
    // The 15 minutes are stretched to 30, which is 1800 seconds.
    EXPECT_EQ(moved.end.seconds - moved.start.seconds, 1800);

    // An occurrence of a series: its times cannot be edited; a rename renames the series.
    {
        ExternalEventEditor editor(find("iCloud/Home", "Series"));
        EXPECT_FALSE(editor.startField()->isEnabled());
        editor.nameField()->setText("Daily sync");
    }
    EXPECT_TRUE(readAll(series).contains("RRULE:FREQ=DAILY"));
    // The start of the series is written back exactly as it was, in UTC; the occurrence's own time
    // must not take its place.
    EXPECT_TRUE(readAll(series).contains("DTSTART:20261214T120000Z"));
    EXPECT_TRUE(readAll(series).contains("SUMMARY:Daily sync"));

    // A read-only calendar: nothing editable, no Delete, nothing written.
    const QByteArray holidayBefore = readAll(holiday);
    {
        ExternalEventEditor editor(find("Web/Holidays", "Holiday"));
        EXPECT_FALSE(editor.editable());
        EXPECT_FALSE(editor.nameField()->isEnabled());
        // The button is not created for a read-only calendar, so callers must expect null here.
        EXPECT_FALSE(editor.deleteButton());
    }
    EXPECT_EQ(readAll(holiday), holidayBefore);

    // Delete, then close: the event is gone and nothing is saved after.
    {
        ExternalEventEditor editor(find("iCloud/Home", "Call"));
        // Leaves an unsaved change behind before the deletion. Saving it on close would write the
        // file again and bring the event back.
        editor.nameField()->setText("changed");
        editor.deleteButton()->click();
        EXPECT_TRUE(editor.removed());
    }
    EXPECT_FALSE(QFile::exists(call));
}

} // namespace
} // namespace vesk
