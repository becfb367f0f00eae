// Cards in their tiles on a real canvas, driven as a user drives them: mouse
// events on the view's viewport where a control is drawn, keys to the window that has the
// keyboard. What a card opens is a window of its own at the control; chips and day cells act
// on a click; typing goes to the field that shows the focus; the consent question asked from
// the calendars popover is answered and stored.
#include "app/install/calendar_installer.h"
#include "app/install/planning_installer.h"
#include "app/install/studio_installer.h"
#include "app/ui/menus.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "planning/card_access.h"
#include "planning/ui/calendar_card.h"
#include "planning/ui/calendar_month_grid.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/event_editor.h"
#include "planning/ui/kanban_card_editor.h"
#include "planning/ui/kanban_card_view.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "shell/window_state.h"
#include "support/board_owners.h"
#include "support/image_difference.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/vesk_alert.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QToolTip>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace vesk {
namespace {

Board emptyBoard()
{
    Board b;
    b.viewport = {QPointF(0, 0), 1};
    return b;
}

// A window seen open: its class, whether it is a window of its own (not a part of the graphics
// scene) and where it is on the screen.
struct Seen {
    QString type;
    bool ownWindow = false;
    QRect frame;
};

class CardsOnCanvas : public testing::Test {
protected:
    void SetUp() override
    {
        PlanningInstaller::install();
        CalendarInstaller::installCards();
        StudioInstaller::installCards();
        root = QString::fromStdString(dir.file("Calendars"));
        QDir().mkpath(root + "/iCloud/Home");
        SystemCalendars::shared().setRoot(root);
        SystemCalendars::shared().setStatus(SystemCalendars::Status::granted);
        owners.orchestration.openBoard().setDocument(&doc);
        view.resize(1000, 800);
        view.show();
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        bridge = std::make_unique<BoardCanvas>(owners.orchestration, owners.consoles, orders, &view);
        bridge->followOpenBoard();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &view && w->isVisible())
                w->close();
        bridge.reset();
        owners.orchestration.openBoard().setDocument(nullptr);
    }

    // Puts a card tile on the board and answers its content widget.
    template <class Card> Card* add(const QString& kind, QRectF frame, const std::function<void(Tile&)>& fill = {})
    {
        Tile t;
        t.kind = kind;
        t.title = kind;
        t.frame = frame;
        if (fill)
            fill(t);
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        tile = t.id;
        QCoreApplication::processEvents();
        TileView* v = bridge->sync().tileView(t.id);
        return v ? qobject_cast<Card*>(v->contentWidget()) : nullptr;
    }

    // Where the user sees `w`: drawn on the canvas (the card itself, or a window the scene
    // embedded), the view's viewport gets the events; a window of its own gets them itself.
    bool onCanvas(QWidget* w) const { return w->window()->graphicsProxyWidget() != nullptr; }
    QPoint onViewport(QWidget* w, QPoint local) const { return view.viewport()->mapFromGlobal(w->mapToGlobal(local)); }

    void click(QWidget* w)
    {
        const QPoint c = w->rect().center();
        if (onCanvas(w))
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onViewport(w, c));
        else
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, c);
        QCoreApplication::processEvents();
    }
    void doubleClick(QWidget* w)
    {
        QWidget* vp = view.viewport();
        const QPoint at = onViewport(w, w->rect().center());
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    // Keys as the window system sends them: to the window that has the keyboard.
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(view.windowHandle(), c.toLatin1());
        QCoreApplication::processEvents();
    }

    // Runs `act` and answers the first window of class `type` that opens, closed again (also
    // when it runs a nested loop of its own).
    std::optional<Seen> opened(const char* type, const std::function<void()>& act)
    {
        std::optional<Seen> seen;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!seen && w->isVisible() && w->inherits(type)) {
                    seen = Seen{QString::fromLatin1(w->metaObject()->className()),
                                w->windowHandle() != nullptr && w->graphicsProxyWidget() == nullptr, w->frameGeometry()};
                    w->close();
                }
        });
        watch.start();
        act();
        test::waitFor([&] { return seen.has_value(); }, 20000);
        return seen;
    }

    CalendarCardView* calendar(const std::function<void(Tile&)>& fill = {})
    {
        auto* card = add<CalendarCardView>(QStringLiteral("calendar"), QRectF(20, 20, 760, 520), [&](Tile& t) {
            t.events = std::vector<CalendarEvent>{};
            if (fill)
                fill(t);
        });
        if (card)
            test::waitFor([card] { return !card->readingCalendars(); });
        return card;
    }
    std::vector<CalendarEvent> events() const { return CalendarCard::current(*doc.tile(tile)); }

    test::TempDir dir;
    QString root;
    test::BoardOwners owners;
    TerminalTable terminals;
    Orders orders{terminals};
    BoardDocument doc{emptyBoard()};
    WindowState state;
    CanvasView view;
    std::unique_ptr<BoardCanvas> bridge;
    QUuid tile;
};

TEST_F(CardsOnCanvas, WhatACardOpensIsAWindowOfItsOwnAtTheControl)
{
    const struct {
        const char* kind;
        const char* control;  // object name (or accessible name) of the control clicked
        const char* opens;    // class of what opens
        bool below;           // it opens under the control, else over the card
    } cases[] = {
        {"kanban", "columnMenu", "QMenu", true},
        {"kanban", "addCard", "vesk::KanbanCardEditor", false},
        {"checklist", "Send to agent", "QMenu", true},
        {"calendar", "calendarsButton", "vesk::CalendarPopover", true},
        {"document", "exportPdf", "QFileDialog", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.control);
        doc.edit([](BoardDocument::Edit& e) {
            for (const Tile& t : std::vector<Tile>(e.board().tiles))
                e.remove(t.id);
        });
        // A checklist sends its open objectives: it has one.
        QWidget* card = add<QWidget>(QString::fromLatin1(c.kind), QRectF(20, 20, 520, 300), [](Tile& t) {
            if (t.kind == QLatin1String("checklist")) {
                Checklist list;
                list.items.emplace_back().text = QStringLiteral("Ship");
                t.checklist = list;
            }
        });
        ASSERT_TRUE(card);
        QWidget* control = card->findChild<QWidget*>(QString::fromLatin1(c.control));
        for (QWidget* w : card->findChildren<QWidget*>())
            if (!control && w->accessibleName() == QLatin1String(c.control))
                control = w;
        ASSERT_TRUE(control);
        const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
        const std::optional<Seen> seen = opened(c.opens, [&] { click(control); });
        ASSERT_TRUE(seen);
        EXPECT_TRUE(seen->ownWindow) << seen->type.toStdString() << " is drawn into the tile";
        if (c.below) {
            // Under the control (or over it when there is no room below), not somewhere else.
            EXPECT_LE(std::abs(seen->frame.left() - at.left()), 40);
            EXPECT_TRUE(seen->frame.top() >= at.bottom() - 2 || seen->frame.bottom() <= at.top() + 2);
            EXPECT_LE(std::min(std::abs(seen->frame.top() - at.bottom()), std::abs(seen->frame.bottom() - at.top())), 40);
        } else {
            EXPECT_TRUE(QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).intersects(seen->frame));
        }
    }
}

TEST_F(CardsOnCanvas, CtrlZTakesBackAClearOrADeletionWhereverTheKeysAreInTheWindow)
{
    // The window's undo history and its keys, as the main window has them.
    bridge->setWindowState(&state);
    state.undo.attach(&view);
    ShortcutGate::install();
    Checklist start;
    for (const char* t : {"a", "b", "c"})
        start.items.emplace_back().text = QString::fromLatin1(t);
    start.items[0].done = start.items[2].done = true;
    auto* card = add<ChecklistCardView>(QStringLiteral("checklist"), QRectF(20, 20, 420, 360), [&](Tile& t) { t.checklist = start; });
    ASSERT_TRUE(card);
    ASSERT_EQ(card->undoStack(), &state.undo.stack());
    const auto texts = [&] {
        QStringList out;
        for (const auto& i : doc.tile(tile)->checklist->items)
            out << i.text;
        return out;
    };
    const auto undoKey = [&] {
        QTest::keyClick(view.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };

    const struct {
        const char* what;
        bool clear;          // "Clear done", else the delete button of "b"
        const char* before;  // typed into the Add field first (an objective of its own)
        const char* keys;    // where the keys are when Ctrl+Z is pressed
    } cases[] = {
        {"clear, right after the click", true, nullptr, "click"},
        {"clear, focus in the header", true, nullptr, "header"},
        {"clear, focus in the Add field typed in before", true, "d", "add"},
        {"delete, right after the click", false, nullptr, "click"},
        {"delete, focus in the Add field typed in before", false, "d", "add"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc.editTile(tile, BoardDocument::Part::payload, [&](Tile& t) { t.checklist = start; });
        QStringList before = {"a", "b", "c"};
        if (c.before) {
            click(card->newField());
            type(QString::fromLatin1(c.before));
            QTest::keyClick(view.windowHandle(), Qt::Key_Return);
            before << QString::fromLatin1(c.before);
        }
        ASSERT_EQ(texts(), before);
        if (c.clear) {
            click(card->clearButton());
            ASSERT_EQ(texts().size(), before.size() - 2);
            EXPECT_TRUE(card->undoButton()->isVisible());
        } else {
            QWidget* row = card->row(doc.tile(tile)->checklist->items[1].id);
            ASSERT_TRUE(row);
            click(row->findChild<QAbstractButton*>(QStringLiteral("delete")));
            ASSERT_EQ(texts().size(), before.size() - 1);
        }
        if (QLatin1String(c.keys) == QLatin1String("header"))
            click(card->counter());
        else if (QLatin1String(c.keys) == QLatin1String("add"))
            click(card->newField());
        undoKey();
        EXPECT_EQ(texts(), before);
        EXPECT_FALSE(card->undoButton()->isVisible());
    }

    // Typing newer than the clear is undone first, in its field; then the clear.
    doc.editTile(tile, BoardDocument::Part::payload, [&](Tile& t) { t.checklist = start; });
    click(card->clearButton());
    click(card->newField());
    type(QStringLiteral("xy"));
    ASSERT_EQ(card->newField()->text(), "xy");
    undoKey();
    EXPECT_EQ(card->newField()->text(), "");
    EXPECT_EQ(texts(), QStringList{"b"});
    undoKey();
    EXPECT_EQ(texts(), (QStringList{"a", "b", "c"}));
}

// "Clear done" clicked with the pointer left where it was: "Undo" comes in its place, under the
// pointer, and shows its tooltip once the pointer has rested there, as after a move.
TEST_F(CardsOnCanvas, TheUndoThatComesUnderTheRestingPointerShowsItsTooltip)
{
    Checklist start;
    for (const char* t : {"a", "b"})
        start.items.emplace_back().text = QString::fromLatin1(t);
    start.items[0].done = true;
    auto* card = add<ChecklistCardView>(QStringLiteral("checklist"), QRectF(20, 20, 420, 360), [&](Tile& t) { t.checklist = start; });
    ASSERT_TRUE(card);
    QWidget* vp = view.viewport();
    // Near its right end, where "Undo" (which keeps the same right end) comes.
    const QPoint at = onViewport(card->clearButton(), QPoint(card->clearButton()->width() - 6, card->clearButton()->height() / 2));
    QCursor::setPos(vp->mapToGlobal(at));
    QCoreApplication::processEvents();
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, vp->mapTo(&view, at));
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->undoButton()->isVisible());
    ASSERT_TRUE(QRect(onViewport(card->undoButton(), QPoint(0, 0)), card->undoButton()->size()).contains(at))
        << "the pointer is not over Undo";
    EXPECT_TRUE(test::waitFor([] { return QToolTip::isVisible() && QToolTip::text() == QLatin1String("Restore cleared (Ctrl+Z)"); },
                              5000))
        << "the tooltip shown: " << QToolTip::text().toStdString();
    QToolTip::hideText();
}

// On the board, a double click on a column's name opens the rename field there, with the
// keys: what is typed and Return renames the column.
TEST_F(CardsOnCanvas, ADoubleClickOnAKanbanColumnsNameRenamesIt)
{
    auto* card = add<KanbanCardView>(QStringLiteral("kanban"), QRectF(20, 20, 1000, 600));
    ASSERT_TRUE(card);
    const Kanban k = card->board();
    ASSERT_EQ(k.columns.size(), 4u);
    QLabel* name = card->columnWidget(k.columns[1].id)->findChild<QLabel*>(QStringLiteral("name"));
    ASSERT_TRUE(name);
    doubleClick(name);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (field = card->renameField()) && field->hasFocus(); }, 20000));
    EXPECT_TRUE(card->columnWidget(k.columns[1].id)->isAncestorOf(field));
    field->selectAll();
    type(QStringLiteral("Doing"));
    QTest::keyClick(view.windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(doc.tile(tile)->kanban);
    EXPECT_EQ(doc.tile(tile)->kanban->columns[1].name, "Doing");
}

// A card holding more than its tile shows scrolls within its tile, and an edit to it repaints
// only what the tile shows: a long kanban column or checklist never has the board draw the whole
// list (into a picture as large as the list, brought into memory page by page for every edit).
TEST_F(CardsOnCanvas, AnEditToALongListRepaintsOnlyWhatItsTileShows)
{
    const auto kanbanOf = [](int n) {
        Kanban k;
        for (int i = 0; i < n; ++i)
            k.columns[0].cards.push_back({.title = QStringLiteral("card %1").arg(i)});
        return k;
    };
    const auto checklistOf = [](int n) {
        Checklist c;
        for (int i = 0; i < n; ++i)
            c.items.push_back({.text = QStringLiteral("item %1").arg(i)});
        return c;
    };
    const QRectF kanbanFrame(20, 20, 600, 480), checklistFrame(640, 20, 340, 480);
    auto* kanban = add<KanbanCardView>(QStringLiteral("kanban"), kanbanFrame, [&](Tile& t) { t.kanban = kanbanOf(600); });
    const QUuid kanbanTile = tile;
    auto* checklist = add<ChecklistCardView>(QStringLiteral("checklist"), checklistFrame,
                                             [&](Tile& t) { t.checklist = checklistOf(600); });
    const QUuid checklistTile = tile;
    ASSERT_TRUE(kanban && checklist);
    const auto painted = [&] {
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    };
    painted();
    for (QWidget* card : {static_cast<QWidget*>(kanban), static_cast<QWidget*>(checklist)})
        ASSERT_TRUE(view.viewport()->rect().contains(QRect(onViewport(card, QPoint()), card->size())))
            << onViewport(card, QPoint()).x() << "," << onViewport(card, QPoint()).y() << " in " << view.viewport()->width() << "x" << view.viewport()->height();
    // Pages the process brought into memory.
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    };
    painted();
    const long before = faults();
    for (int i = 0; i < 4; ++i) {
        doc.edit([&](BoardDocument::Edit& e) {
            e.tile(kanbanTile, TilePart::payload)->kanban->columns[0].cards.push_back({.title = QStringLiteral("more")});
            e.tile(checklistTile, TilePart::payload)->checklist->items.push_back({.text = QStringLiteral("more")});
        });
        painted();
    }
    const long pages = faults() - before;
    // A picture of a whole list: 600 rows of at least 20 points, as wide as its card.
    const long listPicture = long(kanbanFrame.width()) * 600 * 20 * 4 / sysconf(_SC_PAGESIZE);
    EXPECT_LT(pages, listPicture) << "pages brought in over 4 edits";
    for (QWidget* card : {static_cast<QWidget*>(kanban), static_cast<QWidget*>(checklist)}) {
        const QRectF frame = card == kanban ? kanbanFrame : checklistFrame;
        EXPECT_LE(card->height(), frame.height());
        EXPECT_LE(card->graphicsProxyWidget()->size().height(), frame.height());
    }

    // Scrolled with the wheel, each list shows what a paint of the board afresh shows.
    QWidget* vp = view.viewport();
    const auto afresh = [&] {
        for (QGraphicsItem* item : view.scene()->items())
            item->update();
        return vp->grab().toImage();
    };
    for (QWidget* card : {static_cast<QWidget*>(kanban), static_cast<QWidget*>(checklist)}) {
        const QPoint over = onViewport(card, QPoint(card == kanban ? 100 : card->width() / 2, card->height() / 2));
        QImage last = vp->grab().toImage();
        for (int turn = 0; turn < 3; ++turn) {
            QWheelEvent wheel(over, vp->mapToGlobal(over), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(vp, &wheel);
            painted();
            const QImage seen = vp->grab().toImage();
            const QImage fresh = afresh();
            ASSERT_EQ(seen.size(), fresh.size());
            EXPECT_NE(seen, last) << "the wheel scrolled nothing";
            last = seen;
            EXPECT_EQ(test::largestDifference(seen, fresh), 0)
                << "pixels left over after turn " << turn << " of the wheel over " << card->metaObject()->className();
        }
    }
}

// The label dragged along with the pointer leaves nothing behind on the board: after it moved
// on, the board shows what a paint of it afresh shows, also where the label's shadow was.
TEST_F(CardsOnCanvas, TheDraggedChipsLabelLeavesNoTrail)
{
    const QDate today = QDate::currentDate();
    CalendarEvent standup;
    standup.title = QStringLiteral("Standup");
    standup.day = Date::fromDateTime(today.startOfDay());
    CalendarCardView* card = calendar([&](Tile& t) { t.events = std::vector<CalendarEvent>{standup}; });
    ASSERT_TRUE(card);
    QWidget* vp = view.viewport();
    // What the board shows now, with every cached picture as it stands, and painted afresh.
    const auto shown = [&] { return vp->grab().toImage(); };
    const auto afresh = [&] {
        for (QGraphicsItem* item : view.scene()->items())
            item->update();
        return vp->grab().toImage();
    };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    const auto move = [&](QPoint to) {
        QTest::mouseMove(vp, to);
        settle();
        return shown();
    };

    // At the board's own scale and at others, where a tile's picture is scaled to the screen.
    for (const double zoom : {1.0, 0.83, 1.37}) {
        SCOPED_TRACE(zoom);
        view.setViewport(QPointF(0, 0), zoom);
        settle();
        EventLabel* chip = card->cell(today)->findChild<EventLabel*>(QStringLiteral("ownChip"));
        ASSERT_TRUE(chip);
        const QPoint press = onViewport(chip, chip->rect().center());
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, press);
        // Steps across the grid: right, down, then left and up again over the ground covered.
        const QPoint steps[] = {press + QPoint(30, 0), press + QPoint(160, 10), press + QPoint(170, 120), press + QPoint(40, 90)};
        for (const QPoint& to : steps) {
            const QImage seen = move(to);
            QWidget* label = card->findChild<QWidget*>(QStringLiteral("floatingLabel"));
            ASSERT_TRUE(label && label->isVisible());
            const QImage fresh = afresh();
            ASSERT_EQ(seen.size(), fresh.size());
            // A pixel the label or its shadow left differs from the board by far more than the
            // seam where a repainted part of a zoomed tile meets the rest (a few levels).
            int stale = 0;
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x) {
                    const QRgb a = seen.pixel(x, y), b = fresh.pixel(x, y);
                    stale += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 24;
                }
            EXPECT_EQ(stale, 0) << "pixels left from the label's way to " << to.x() << "," << to.y();
        }
        // Dropped back where it was taken: the event stays on its day.
        QTest::mouseMove(vp, press);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, press);
        settle();
        ASSERT_EQ(events().front().day, standup.day);
    }
}

TEST_F(CardsOnCanvas, AClickOnAChipOpensItsEditorWhichHasTheKeys)
{
    const QDate today = QDate::currentDate();
    QFile ics(root + "/iCloud/Home/trip.ics");
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
    ics.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:trip\r\nDTSTART;VALUE=DATE:"
              + today.toString("yyyyMMdd").toLatin1() + "\r\nDTEND;VALUE=DATE:" + today.addDays(1).toString("yyyyMMdd").toLatin1()
              + "\r\nSUMMARY:Trip\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ics.close();
    CalendarEvent standup;
    standup.title = QStringLiteral("Standup");
    standup.day = Date::fromDateTime(today.startOfDay());
    CalendarCardView* card = calendar([&](Tile& t) {
        t.events = std::vector<CalendarEvent>{standup};
        t.systemCalendars = std::vector<QString>{QStringLiteral("iCloud/Home")};
    });
    ASSERT_TRUE(card);
    const struct {
        const char* chip;
        const char* editor;
    } cases[] = {{"ownChip", "vesk::EventEditor"}, {"externalChip", "vesk::ExternalEventEditor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        CalendarDayCell* cell = card->cell(today);
        ASSERT_TRUE(cell);
        EventLabel* chip = cell->findChild<EventLabel*>(QString::fromLatin1(c.chip));
        ASSERT_TRUE(chip);
        click(chip);
        ASSERT_TRUE(card->popover());
        QWidget* editor = nullptr;
        for (QWidget* w : card->popover()->findChildren<QWidget*>())
            if (w->inherits(c.editor))
                editor = w;
        ASSERT_TRUE(editor);
        auto* name = editor->findChild<QLineEdit*>();
        ASSERT_TRUE(name);
        const QString before = name->text();
        type(QStringLiteral("vq"));
        EXPECT_EQ(name->text(), before + "vq") << "the keys went elsewhere";
        card->popover()->close();
        QCoreApplication::processEvents();
    }
    // The own event's editor wrote the name into the tile as it was typed.
    EXPECT_EQ(events().front().title, "Standupvq");
}

TEST_F(CardsOnCanvas, ADoubleClickOnADayCreatesAnEventAndOpensItsEditor)
{
    CalendarCardView* card = calendar();
    ASSERT_TRUE(card);
    const QDate day = QDate::currentDate().addDays(QDate::currentDate().day() < 15 ? 3 : -3);
    ASSERT_TRUE(card->cell(day));
    doubleClick(card->cell(day));
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].title, "Event");
    EXPECT_EQ(events()[0].day, Date::fromDateTime(day.startOfDay()));
    EXPECT_EQ(card->editing(), events()[0].id);
}

TEST_F(CardsOnCanvas, TheConsentIsStoredAfterAClickOnAllowAndTheCardLives)
{
    // The card asks through the window's prompts, which the canvas hands it.
    AlertPrompts prompts;
    bridge->setPrompts(&prompts);
    SystemCalendars::shared().setStatus(SystemCalendars::Status::notDetermined);
    QPointer<CalendarCardView> card = calendar();
    ASSERT_TRUE(card);
    click(card->calendarsButton());
    ASSERT_TRUE(card->popover());
    auto* allow = card->popover()->findChild<QPushButton*>(QStringLiteral("allowAccess"));
    ASSERT_TRUE(allow);

    // The question is answered with a click on its "Allow" button.
    bool answered = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<VeskAlert*>(w); alert && alert->isVisible() && !answered)
                for (QPushButton* b : alert->buttons())
                    if (b->text() == QLatin1String("Allow")) {
                        answered = true;
                        QTest::mouseClick(b, Qt::LeftButton);
                    }
    });
    answer.start();
    click(allow);
    EXPECT_TRUE(test::waitFor([] { return SystemCalendars::shared().status() == SystemCalendars::Status::granted; }, 20000));
    EXPECT_TRUE(answered);
    QCoreApplication::processEvents();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->popover());
    // The card goes on working: its popover now lists the calendars.
    click(card->calendarsButton());
    ASSERT_TRUE(card->popover());
    EXPECT_FALSE(card->popover()->findChild<QPushButton*>(QStringLiteral("allowAccess")));
}

} // namespace
} // namespace vesk
