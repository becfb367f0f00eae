// The checklist, kanban and inbox cards through their widgets, on a real board document:
// every change lands in the tile, and writes from outside show at once.
#include "app/install/planning_installer.h"
#include "planning/checklist_ops.h"
#include "planning/kanban_ops.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/inbox_card_view.h"
#include "planning/ui/kanban_card_list.h"
#include "planning/ui/kanban_card_parts.h"
#include "planning/ui/kanban_card_view.h"
#include "planning/ui/linked_agents_caption.h"
#include "records/agent_question.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "ui_kit/dot.h"

#include "canvas/ui/tile_content.h"
#include "ui_kit/theme.h"
#include "orchestration/orchestration.h"
#include "support/recording_consoles.h"
#include "support/wait.h"
#include "support/painted_texts.h"
#include "support/scripted_prompts.h"
#include "ui_kit/wrap_text.h"
#include "orders/order_thread.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QImage>
#include <QLineF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QUndoStack>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vesk {
namespace {

// Puts tiles into an in-memory board document, opens a card view on one of them by its id and
// drives that view with Qt events or its own accessors. What the user does is checked in the
// document, and what is written to the document is checked in the view, so both directions of the
// link are covered. Steps inside a test build on one another, and indices refer to the state the
// earlier steps left. Where layout matters, a view that has lived through changes is compared with
// one made afresh. The helpers below turn menus and lists into strings that compare in one go.
struct Board1 {
    Orchestration orchestration;
    BoardDocument doc;
    // The orders owners of the cards that send nothing to a console.
    test::OrdersSet orders;
    Board1() { orchestration.openBoard().setDocument(&doc); }
    // The payload is filled in before the insert, so the tile enters the document complete, in a
    // single edit. The returned id is what the views and later edits go by.
    QUuid add(const QString& kind, const QString& title, std::function<void(Tile&)> fill = {})
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        if (fill)
            fill(t);
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t.id;
    }
    // The id has to be on the board, as the pointer is followed unchecked; a tile that may be gone
    // is asked for through doc.tile().
    const Tile& tile(const QUuid& id) const { return *doc.tile(id); }
};

// Separators become "-", so one comparison covers the entries, their order and their grouping.
QStringList actionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Matches the exact text, including a doubled "&", and gives the first hit. Null means there is no
// such entry, which some tests use to check for its presence.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Needs a tile that already has a checklist payload; a new checklist tile has none until its first
// item.
QStringList itemTexts(const Tile& t)
{
    QStringList out;
    for (const auto& i : t.checklist->items)
        out << i.text;
    return out;
}

TEST(ChecklistCardView, TypingTickingKeysClearUndoAndDrag)
{
    Board1 b;
    const QUuid card = b.add("checklist", "Release");
    ChecklistCardView view(&b.doc, b.orders.orders, card);
    QUndoStack history;
    view.setUndoStack(&history);
    view.resize(420, 500);
    view.show();
    view.activateWindow();
    // setFocus() and hasFocus() only work in the active window, so the key tests below wait for
    // activation and not just for exposure.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(view.counter()->text(), "0/0");
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.sendButton()->toolTip(), "No open objectives");

    // Add: blanks add nothing and stay; a padded text comes in trimmed.
    QTest::keyClicks(view.newField(), "   ");
    QTest::keyClick(view.newField(), Qt::Key_Return);
    EXPECT_EQ(view.newField()->text(), "   ");
    view.newField()->clear();
    for (const char* t : {" one ", "two", "three"}) {
        QTest::keyClicks(view.newField(), t);
        QTest::keyClick(view.newField(), Qt::Key_Return);
    }
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"one", "two", "three"}));
    const auto ids = [&] {
        std::vector<QUuid> out;
        for (const auto& i : b.tile(card).checklist->items)
            out.push_back(i.id);
        return out;
    };
    // Taken once while the order is one, two, three: from here id[1] means "two" wherever its row
    // moves.
    const auto id = ids();

    // Edit: an agent's item typed into is the user's now; the field survives the write.
    b.doc.editTile(card, BoardDocument::Part::payload, [](Tile& t) { t.checklist->items[1].byAgent = true; });
    QLineEdit* two = view.field(id[1]);
    two->setFocus();
    QTest::keyClicks(two, "!");
    EXPECT_EQ(b.tile(card).checklist->items[1].text, "two!");
    EXPECT_FALSE(b.tile(card).checklist->items[1].byAgent);
    // The same widget has to serve the item after its own write; a new one would lose the focus
    // and the caret between two key presses.
    EXPECT_EQ(view.field(id[1]), two);

    // Keys: ⌥↑ moves the row; ⌘Return ticks; ↓ on the last goes to the new field.
    QTest::keyClick(two, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"two!", "one", "three"}));
    QTest::keyClick(view.field(id[0]), Qt::Key_Return, Qt::ControlModifier);
    // "one" sits at index 1 now, because the row of "two!" was moved above it.
    EXPECT_TRUE(b.tile(card).checklist->items[1].done);
    EXPECT_EQ(view.counter()->text(), "1/3");
    view.field(id[2])->setFocus();
    QTest::keyClick(view.field(id[2]), Qt::Key_Down);
    EXPECT_TRUE(view.newField()->hasFocus());

    // Clear done, then a later change, then undo: the list is exactly as it was before the clear.
    ASSERT_TRUE(view.clearButton()->isVisible());
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"two!", "three"}));
    EXPECT_TRUE(view.undoButton()->isVisible());
    QTest::keyClicks(view.newField(), "four");
    QTest::keyClick(view.newField(), Qt::Key_Return);
    // One undo goes back past the added item: "one" returns and "four" goes, since the list from
    // before the clear is put back whole.
    history.undo();
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"two!", "one", "three"}));
    EXPECT_FALSE(view.undoButton()->isVisible());

    // Drag the first row below the third.
    QApplication::processEvents();
    const QRect third = view.row(id[2])->geometry();
    // Two pixels past the middle of the third row, so the drop falls below that row and not above
    // it.
    const QPointF pointer(10, third.center().y() + 2);
    view.dragTo(id[1], pointer);
    EXPECT_TRUE(view.dropLine()->isVisible());
    // The dragged row stays in place, faded but alive; its text floats at the pointer.
    EXPECT_DOUBLE_EQ(view.rowOpacity(id[1]), 0.35);
    EXPECT_TRUE(view.row(id[1])->isEnabled());
    EXPECT_DOUBLE_EQ(view.rowOpacity(id[2]), 1.0);
    QLabel* preview = view.dragPreview();
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->text(), "two!");
    const QWidget* rows = view.row(id[1])->parentWidget()->parentWidget();
    // The preview follows the pointer's height only: at x = 10 its left edge is still at 0, and
    // its top is 14 above the pointer.
    EXPECT_EQ(preview->mapTo(&view, QPoint(0, 0)), rows->mapTo(&view, QPoint(0, int(pointer.y()) - 14)));
    EXPECT_EQ(preview->width(), view.row(id[1])->width());
    // Without this the preview, lying under the pointer, would itself receive the mouse events of
    // the drag.
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
    view.drop();
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"one", "three", "two!"}));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_DOUBLE_EQ(view.rowOpacity(id[1]), 1.0);

    // A tool's write shows at once.
    b.doc.editTile(card, BoardDocument::Part::payload, [](Tile& t) { t.checklist->items.clear(); });
    EXPECT_EQ(view.counter()->text(), "0/0");
    // Undo after the tile is gone changes nothing (and does not crash).
    b.doc.edit([&](BoardDocument::Edit& e) { e.remove(card); });
    history.undo();
    EXPECT_FALSE(b.doc.tile(card));
}

TEST(ChecklistCardView, ARowIsDraggedByItsTextAndALongItemShowsItsStart)
{
    Board1 b;
    Checklist list;
    for (const char* t : {"first", "second", "third"})
        list.items.emplace_back().text = QString::fromLatin1(t);
    // The tile gets a copy of the list with the same item ids, so `list` goes on naming the rows
    // after they have moved in the document.
    const QUuid card = b.add("checklist", "C", [&](Tile& t) { t.checklist = list; });
    ChecklistCardView view(&b.doc, b.orders.orders, card);
    view.resize(320, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // Pressed on the first row's text and pulled below the third row: the row moves there and
    // no text is selected on the way.
    QLineEdit* first = view.field(list.items[0].id);
    ASSERT_TRUE(first);
    const QPoint press = first->rect().center();
    // The target is the bottom edge of the third row, expressed in the first field's coordinates:
    // the pressed widget keeps receiving the mouse until the release.
    const QPoint below = first->mapFrom(&view, view.row(list.items[2].id)->mapTo(&view, QPoint(10, view.row(list.items[2].id)->height())));
    QTest::mousePress(first, Qt::LeftButton, {}, press);
    // The drag takes two moves: a short sideways one, which in a plain line edit would begin
    // selecting text, and then the one down to the target.
    QTest::mouseMove(first, press + QPoint(6, 0));
    QTest::mouseMove(first, below);
    EXPECT_TRUE(view.dragPreview()->isVisible());
    QTest::mouseRelease(first, Qt::LeftButton, {}, below);
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"second", "third", "first"}));
    EXPECT_TRUE(first->selectedText().isEmpty());
    // A click on the text without moving puts the caret there and moves nothing.
    QLineEdit* second = view.field(list.items[1].id);
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(itemTexts(b.tile(card)), (QStringList{"second", "third", "first"}));

    // An item an agent writes, longer than its row, is shown from its start.
    const QString longText = QStringLiteral("Start here: ") + QString(300, QLatin1Char('x')) + QStringLiteral(" :end");
    b.doc.editTile(card, BoardDocument::Part::payload, [&](Tile& t) {
        Checklist::Item agent;
        agent.text = longText;
        agent.byAgent = true;
        t.checklist->items.push_back(agent);
    });
    // The item is made inside the edit, so its id is read back from the tile.
    const QUuid agentItem = b.tile(card).checklist->items.back().id;
    QLineEdit* field = view.field(agentItem);
    ASSERT_TRUE(field);
    // Looks at what is really drawn: text() would give the full string even if the field had
    // scrolled its start out of sight.
    const test::PaintedTexts painted(field);
    ASSERT_FALSE(painted.runs().empty());
    EXPECT_TRUE(painted.runs().front().text.startsWith(QStringLiteral("Start here")));
    // The text begins at the field's left edge, not scrolled out of it to the left.
    EXPECT_GE(painted.runs().front().at.x(), 0);
    // Up to 12 pixels are allowed for the field's own margin and frame.
    EXPECT_LE(painted.runs().front().at.x(), 12);
}

TEST(ChecklistCardView, ADoneObjectiveIsTickedWithAFilledCircleAndACheckMark)
{
    Board1 b;
    Checklist list;
    list.items.emplace_back().text = QStringLiteral("open");
    list.items.emplace_back().text = QStringLiteral("done");
    list.items.back().done = true;
    const QUuid card = b.add("checklist", "C", [&](Tile& t) { t.checklist = list; });
    ChecklistCardView view(&b.doc, b.orders.orders, card);
    view.resize(320, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The share of the tick's circle painted in the accent, and of it in the check mark's colour.
    const auto shares = [&](const QUuid& item) {
        QWidget* tick = view.row(item)->findChild<QAbstractButton*>("tick");
        const QImage img = tick->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPointF c(img.width() / 2.0, img.height() / 2.0);
        // Samples only the inner 80 percent of a circle of radius 7.5, to keep the smoothed rim
        // out of the count. At a device pixel ratio of 2 that is 7.5 × 2 × 0.8 = 12 image pixels.
        const double r = 7.5 * img.devicePixelRatio() * 0.8;
        int inside = 0, accent = 0, mark = 0;
        // Sums the differences of the three channels, so a slightly blended pixel still counts as
        // the colour: being off by 10 in each gives 30 and passes, by 14 gives 42 and does not.
        const auto near = [](QRgb a, const QColor& b) {
            return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue()) < 40;
        };
        // Measures from pixel centres, hence the added 0.5. The counts are taken relative to the
        // pixels inside the circle, so the shares do not depend on the screen's scale.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QLineF(c, QPointF(x + 0.5, y + 0.5)).length() <= r) {
                    ++inside;
                    accent += near(img.pixel(x, y), Theme::accent());
                    mark += near(img.pixel(x, y), Theme::canvas());
                }
        return std::pair<double, double>(double(accent) / inside, double(mark) / inside);
    };
    const auto [doneAccent, doneMark] = shares(list.items[1].id);
    // The two limits work together: a mere ring would leave the accent share low, and a plain disc
    // would leave no share for the mark.
    EXPECT_GT(doneAccent, 0.6) << "the done tick is not a filled circle";
    EXPECT_GT(doneMark, 0.05) << "the done tick has no check mark";
    const auto [openAccent, openMark] = shares(list.items[0].id);
    EXPECT_LT(openAccent, 0.05);
}

TEST(ChecklistCardView, ALongListScrollsEditsAndDragsWithRowsOnlyInView)
{
    Board1 b;
    Checklist list;
    // The odd items are done, which the tick names further down rely on.
    for (int i = 0; i < 500; ++i) {
        Checklist::Item it;
        it.text = QString("item %1").arg(i);
        it.done = i % 2 == 1;
        list.items.push_back(it);
    }
    const QUuid card = b.add("checklist", "Long", [&](Tile& t) { t.checklist = list; });
    ChecklistCardView view(&b.doc, b.orders.orders, card);
    view.resize(420, 500);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Goes by the original index, which equals the place in the document until the drag at the end
    // of the test.
    const auto id = [&](int i) { return list.items[std::size_t(i)].id; };
    // Far fewer fields than the 500 items: rows exist only around the visible part, so row() gives
    // null for an item far below.
    EXPECT_LT(view.findChildren<QLineEdit*>().size(), 60);
    EXPECT_FALSE(view.row(id(450)));

    // A row far below is scrolled to, shows its own item, and takes typing and keys.
    QLineEdit* far = view.field(id(450));
    ASSERT_TRUE(far);
    // Two parents up from a row is the widget it scrolls in, so positions mapped to it tell
    // whether the row is in sight.
    QWidget* viewport = view.row(id(450))->parentWidget()->parentWidget();
    const QRect shown(view.row(id(450))->mapTo(viewport, QPoint(0, 0)), view.row(id(450))->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y();
    far->setFocus();
    QTest::keyClicks(far, "!");
    EXPECT_EQ(b.tile(card).checklist->items[450].text, "item 450!");
    QTest::keyClick(far, Qt::Key_Down);
    // Down moves on by item, so the next row has to be there and have the keyboard even at the
    // edge of the visible part.
    ASSERT_TRUE(view.field(id(451)));
    EXPECT_TRUE(view.field(id(451))->hasFocus());
    // Rows passed on from item to item show the item they serve now.
    for (int i = 0; i < 500; ++i)
        if (QWidget* r = view.row(id(i))) {
            // Compared with the document and not with `list`, because item 450 ends in "!" by now.
            // A row reused without a refresh would still show its former item's text or tick.
            EXPECT_EQ(r->findChild<QLineEdit*>()->text(), b.tile(card).checklist->items[std::size_t(i)].text) << i;
            EXPECT_EQ(r->findChild<QAbstractButton*>("tick")->accessibleName(), i % 2 ? "Mark as not done" : "Mark as done") << i;
        }
    // The first row was there before the scroll and has been given up since, so the number of
    // widgets does not grow with the way scrolled.
    EXPECT_FALSE(view.row(id(0)));

    // Ticking a row in view, then dragging it above the row two places up.
    const QUuid moved = id(449);
    // Item 449 is odd and so starts out done; the click opens it again.
    QTest::mouseClick(view.row(moved)->findChild<QAbstractButton*>("tick"), Qt::LeftButton);
    EXPECT_FALSE(b.tile(card).checklist->items[449].done);
    const QRect above(view.row(id(447))->mapTo(viewport, QPoint(0, 0)), view.row(id(447))->size());
    // Two pixels below the top of row 447 is in its upper half, so the drop goes before that row.
    view.dragTo(moved, QPointF(10, above.top() + 2));
    view.drop();
    // The dragged item takes place 447 and pushes the former one there to 448; the document's
    // order has to follow even though most items have no row.
    EXPECT_EQ(b.tile(card).checklist->items[447].id, moved);
    EXPECT_EQ(b.tile(card).checklist->items[448].id, id(447));
}

// A change takes again only the items it changed: after each, every item shows in the row, the
// place and the state a card view made afresh for the list gives it.
TEST(ChecklistCardView, AChangedListShowsWhatAFreshViewShows)
{
    Board1 b;
    Checklist list;
    // 120 items are more than the view can show at once, so the changes hit rows in view as well
    // as items without one.
    for (int i = 0; i < 120; ++i) {
        Checklist::Item it;
        it.text = QString("item %1").arg(i);
        it.done = i % 3 == 0;
        list.items.push_back(it);
    }
    const QUuid card = b.add("checklist", "Long", [&](Tile& t) { t.checklist = list; });
    ChecklistCardView view(&b.doc, b.orders.orders, card);
    view.resize(420, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const auto item = [](const QString& text) {
        Checklist::Item it;
        it.text = text;
        return it;
    };
    // The changes add up, each working on what the last one left: 120 items become 122, then 123,
    // then 122 and so on. The indices in a later entry depend on the entries before it.
    const struct {
        const char* what;
        std::function<void(Checklist&)> change;
    } changes[] = {
        {"two added at the end", [&](Checklist& l) { l.items.push_back(item("new 1")), l.items.push_back(item("new 2")); }},
        {"one put first", [&](Checklist& l) { l.items.insert(l.items.begin(), item("first")); }},
        {"one removed in the middle", [](Checklist& l) { l.items.erase(l.items.begin() + 50); }},
        {"one ticked", [](Checklist& l) { l.items[60].done = !l.items[60].done; }},
        {"one renamed", [](Checklist& l) { l.items[70].text = "renamed"; }},
        {"one moved to the end", [](Checklist& l) { ChecklistOps::move(l, l.items[10].id, std::nullopt); }},
        {"an id repeated", [](Checklist& l) { l.items.push_back(l.items[5]); }},
        {"the repeat gone", [](Checklist& l) { l.items.pop_back(); }},
        {"the last two swapped", [](Checklist& l) { std::swap(l.items[l.items.size() - 1], l.items[l.items.size() - 2]); }},
        {"one written as it was", [](Checklist& l) {
             // The list is equal, but the written item's chunk is a copy of the one shown.
             const Checklist::Item same = std::as_const(l.items)[3];
             // The read above goes through as_const so as not to touch the shared storage; this
             // write through the mutable list is what makes the copy.
             l.items[3] = same;
         }},
        {"one ticked at each end", [](Checklist& l) {
             // With both ends changed, no unchanged stretch is left at the start or the end for an
             // update to skip.
             l.items.front().done = !l.items.front().done;
             l.items.back().done = !l.items.back().done;
         }},
        {"the done ones cleared", [](Checklist& l) { ChecklistOps::clearDone(l); }},
        {"all gone", [](Checklist& l) { l.items.clear(); }},
        {"one back", [&](Checklist& l) { l.items.push_back(item("alone")); }},
    };
    for (const auto& c : changes) {
        // The edit has to report success for each entry, including the one that leaves the list
        // equal.
        ASSERT_TRUE(ChecklistOps::edit(b.doc, card, c.change)) << c.what;
        // Made after the change and given the same size, so it has no history and its rows can
        // serve as the reference.
        ChecklistCardView fresh(&b.doc, b.orders.orders, card);
        fresh.resize(view.size());
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        EXPECT_EQ(view.counter()->text(), fresh.counter()->text()) << c.what;
        const auto& items = b.tile(card).checklist->items;
        // An empty list passes straight through, so after "all gone" only the counters are
        // compared.
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Asking both views for the field scrolls each to the item, so the row lookups below
            // find a row. A repeated id is looked up the same way in both.
            QLineEdit* shown = view.field(items[i].id);
            QLineEdit* expected = fresh.field(items[i].id);
            ASSERT_TRUE(shown && expected) << c.what << ", item " << i;
            EXPECT_EQ(shown->text(), expected->text()) << c.what << ", item " << i;
            EXPECT_EQ(view.row(items[i].id)->geometry(), fresh.row(items[i].id)->geometry()) << c.what << ", item " << i;
            EXPECT_EQ(view.row(items[i].id)->findChild<QAbstractButton*>("tick")->accessibleName(),
                      fresh.row(items[i].id)->findChild<QAbstractButton*>("tick")->accessibleName())
                << c.what << ", item " << i;
        }
    }
}

TEST(ChecklistCardView, UndoButtonLeavesAfterItsWindow)
{
    Board1 b;
    Checklist list;
    Checklist::Item done;
    done.text = "done";
    done.done = true;
    list.items = {done};
    const QUuid card = b.add("checklist", "C", [&](Tile& t) { t.checklist = list; });
    ChecklistCardView view(&b.doc, b.orders.orders, card);
    // A window of 50 ms keeps the test short; the 20000 below is only the limit for giving up, and
    // the wait ends as soon as the button hides.
    view.setUndoWindowMs(50);
    view.show();
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_TRUE(view.undoButton()->isVisible());
    EXPECT_TRUE(test::waitFor([&] { return !view.undoButton()->isVisible(); }, 20000));
}

TEST(ChecklistCardView, SendMenuListsRunningAgentsAndTheConnectedOnes)
{
    Board1 b;
    test::RecordingConsoles consoles;
    const QUuid c1 = consoles.add(b.doc, "claude", "Claude1");
    const QUuid c2 = consoles.add(b.doc, "codex", "Codex1");
    consoles.add(b.doc, "shell", "Shell1");
    // The last argument leaves this console not running, so it can be linked but cannot be sent
    // to.
    const QUuid idle = consoles.add(b.doc, "gemini", "Gemini1", false);
    Checklist list;
    Checklist::Item a;
    a.text = "Ship";
    list.items = {a};
    const QUuid card = b.add("checklist", "Release", [&](Tile& t) {
        t.checklist = list;
        t.links = std::vector<QUuid>{c2, idle, c1};
    });
    ChecklistCardView view(&b.doc, consoles.orders(), card);
    view.show();
    // The caption follows the order of the links and also names the agent that is not running.
    EXPECT_EQ(view.caption()->fullText(), "\u2192 Codex1, Gemini1, Claude1");
    QMenu* menu = view.sendMenu();
    // The menu keeps to running agents: the shell and the idle one are missing, and of the three
    // links only two count in "To connected (2)".
    EXPECT_EQ(actionTexts(menu), (QStringList{"To connected (2)", "-", "Claude1", "Codex1"}));
    action(menu, "To connected (2)")->trigger();
    EXPECT_TRUE(consoles.receives(c1, "- [ ] Ship"));
    EXPECT_TRUE(consoles.receives(c2, "- [ ] Ship"));
    // The messages go out in the order of the links, so Codex1 comes before Claude1 although the
    // menu lists them the other way round. The (1) matches the single open item.
    EXPECT_EQ(consoles.threadTexts(), (QStringList{"\u2192 Codex1: checklist \u00ABRelease\u00BB (1)",
                                                "\u2192 Claude1: checklist \u00ABRelease\u00BB (1)"}));
}

TEST(KanbanCardView, ColumnsCardsMenusEditorAndDrag)
{
    Board1 b;
    const QUuid tile = b.add("kanban", "Sprint");
    KanbanCardView view(&b.doc, b.orders.orders, tile);
    view.resize(1100, 600);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.counter()->text(), "0/0");
    EXPECT_FALSE(b.tile(tile).kanban);  // the default board is written with the first change

    QTest::mouseClick(view.newColumnButton(), Qt::LeftButton);
    ASSERT_TRUE(b.tile(tile).kanban);
    const Kanban k = *b.tile(tile).kanban;
    // The first change writes the four default columns along with the new one.
    ASSERT_EQ(k.columns.size(), 5u);
    EXPECT_EQ(k.columns[4].name, "New column");
    // The columns are held by id, as their names change below and two of them end up called the
    // same.
    const QUuid todo = k.columns[1].id, done = k.columns[3].id;

    // Add a card: its editor opens with the name selected, so typing names it and lands in the
    // tile at once.
    auto* add = view.columnWidget(todo)->findChild<QToolButton*>("addCard");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(view.editor());
    const QUuid cardId = view.editor()->card();
    QTest::keyClicks(view.editor()->titleField(), "Fix login");
    QTest::mouseClick(view.editor()->priorityChip(3), Qt::LeftButton);
    QTest::mouseClick(view.editor()->dueChip("Today"), Qt::LeftButton);
    // Reads the card from the document at each call and returns a copy, so a check never looks at
    // a state from before the last click.
    auto current = [&] { return b.tile(tile).kanban->columns[1].cards.front(); };
    EXPECT_EQ(current().title, "Fix login");
    EXPECT_EQ(current().priority, 3);
    // The chip stores the start of the day and not the moment of the click.
    EXPECT_EQ(current().due, Date::fromDateTime(QDate::currentDate().startOfDay()));
    QTest::mouseClick(view.editor()->dueChip("Today"), Qt::LeftButton);
    EXPECT_FALSE(current().due);
    // Notes typed by a person are theirs.
    b.doc.editTile(tile, BoardDocument::Part::payload, [](Tile& t) { t.kanban->columns[1].cards[0].agentNotes = true; });
    view.editor()->notesField()->setFocus();
    QTest::keyClicks(view.editor()->notesField(), "n");
    EXPECT_EQ(current().notes, "n");
    EXPECT_FALSE(current().agentNotes);
    // No agent stands on this board, so the menu has just "Nobody" and the offer to add one.
    EXPECT_EQ(actionTexts(view.editor()->assigneeMenu()), (QStringList{"Nobody", "-", "No agents on the board \u2014 add Claude"}));
    // An empty id closes the editor.
    view.edit(std::nullopt);

    // Column menu: items shown by the column's state, rename, delete with a question.
    QMenu* menu = view.columnMenu(todo);
    // With a single card in the column there is nothing to sort; "Sort by priority" appears once
    // the second card is added below.
    EXPECT_EQ(actionTexts(menu), (QStringList{"Rename", "Add card", "Color", "-", "Move left", "Move right", "-", "Delete column"}));
    action(menu, "Add card")->trigger();
    EXPECT_EQ(b.tile(tile).kanban->columns[1].cards.size(), 2u);
    EXPECT_TRUE(action(view.columnMenu(todo), "Sort by priority"));
    EXPECT_FALSE(action(view.columnMenu(k.columns[0].id), "Move left")->isEnabled());
    view.startRename(todo);
    ASSERT_TRUE(view.renameField());
    view.renameField()->setText("   ");
    // setText() does not make the field report that editing is finished, so the signal is sent by
    // hand. A blank name falls back to "New column", which is why that name occurs twice in the
    // list of targets further down.
    Q_EMIT view.renameField()->editingFinished();
    EXPECT_EQ(b.tile(tile).kanban->columns[1].name, "New column");

    // Drag the card into Done: it lands at the end and is done.
    QApplication::processEvents();
    // The frames are read after the events have run, because the rename changed the columns and
    // the old places may no longer hold.
    const Frames<QUuid> f = view.frames();
    view.dragTo(cardId, f.value(done).center());
    EXPECT_TRUE(view.dropMarker()->isVisible());
    view.drop();
    // Done was empty, so the end of the column is also its front.
    EXPECT_EQ(b.tile(tile).kanban->columns[3].cards.front().id, cardId);
    EXPECT_TRUE(b.tile(tile).kanban->columns[3].cards.front().done);
    // One of two: the second card is the one added from the column menu, still open in its column.
    EXPECT_EQ(view.counter()->text(), "1/2");

    // Card menu: mark, duplicate, move to (never its own column), delete.
    QMenu* cm = view.cardMenu(cardId);
    QStringList moveTo;
    for (QAction* a : action(cm, "Move to")->menu()->actions())
        moveTo << a->text();
    // Four targets from five columns: Done is missing because the card is in it. The first "New
    // column" is the renamed one, the second the one added at the start.
    EXPECT_EQ(moveTo, (QStringList{"Backlog", "New column", "In progress", "New column"}));
    action(cm, "Duplicate")->trigger();
    EXPECT_EQ(b.tile(tile).kanban->columns[3].cards.size(), 2u);
    action(view.cardMenu(cardId), "Delete card")->trigger();
    EXPECT_EQ(b.tile(tile).kanban->columns[3].cards.size(), 1u);

    // Deleting a column with cards asks; "Cancel" keeps it.
    test::ScriptedPrompts prompts;
    view.setPrompts(&prompts);
    // The answer is an index into the question's buttons: 1 is "Cancel" and 0 is "Delete".
    prompts.answer(1);
    action(view.columnMenu(done), "Delete column")->trigger();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Delete column \u201CDone\u201D with 1 cards?");
    EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Delete", "Cancel"}));
    // The answer arrives later than the click, so this waits for it; checking the five columns at
    // once would pass even if "Cancel" deleted the column.
    ASSERT_TRUE(test::waitFor([&] { return prompts.answered == 1; }, 20000))
        << "the question was never answered, last " << testing::PrintToString(prompts.answered);
    EXPECT_EQ(b.tile(tile).kanban->columns.size(), 5u);
    prompts.answer(0);
    action(view.columnMenu(done), "Delete column")->trigger();
    EXPECT_EQ(b.tile(tile).kanban->columns.size(), 5u) << "the answer comes after the click";
    ASSERT_TRUE(test::waitFor([&] { return b.tile(tile).kanban->columns.size() == std::size_t(4); }, 20000))
        << "the board never got the fourth column, last " << testing::PrintToString(b.tile(tile).kanban->columns.size());
}

// An agent's edits that keep the columns (a card added, moved, ticked) lay out the cards of the
// columns there are; their counts, faces and the editor's place follow. A change of the columns
// themselves (one added, renamed) builds them again.
TEST(KanbanCardView, CardEditsKeepTheColumnsAndAColumnChangeBuildsThemAgain)
{
    Board1 b;
    const QUuid tile = b.add("kanban", "Sprint");
    KanbanCardView view(&b.doc, b.orders.orders, tile);
    view.resize(1100, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The tile has no board yet, so this is the default one the view shows; its column ids are
    // used from here on.
    const Kanban k = view.board();
    const QUuid todo = k.columns[1].id, doing = k.columns[2].id;
    // The column's header has a label called "name"; the first label that is not it is taken as
    // the count.
    const auto count = [&](const QUuid& column) {
        for (QLabel* l : view.columnWidget(column)->findChildren<QLabel*>())
            if (l->objectName() != "name")
                return l->text();
        return QString();
    };
    std::optional<QUuid> card;
    ASSERT_TRUE(KanbanCardOps::edit(b.doc, tile, [&](Kanban& board) { card = KanbanCardOps::addCard(board, todo); }, k));
    ASSERT_TRUE(card);
    // Kept only to compare addresses: the same pointer later means the column was kept, another
    // one that it was built again.
    QWidget* const todoColumn = view.columnWidget(todo);
    ASSERT_TRUE(view.face(*card));
    EXPECT_EQ(view.face(*card)->title, "New card");
    EXPECT_EQ(count(todo), "1");

    // Renamed, then moved to In progress: the same column widgets show it.
    KanbanCardOps::edit(b.doc, tile, [&](Kanban& board) {
        KanbanCardOps::mutate(board, *card, [](Kanban::Card& c) { c.title = "Fix login"; });
    });
    EXPECT_EQ(view.face(*card)->title, "Fix login");
    KanbanCardOps::edit(b.doc, tile, [&](Kanban& board) {
        auto& from = board.columns[1].cards;
        // Copied into the new column before the old list is cleared, since front() refers to the
        // card inside that list.
        board.columns[2].cards.push_back(from.front());
        from.clear();
    });
    EXPECT_EQ(view.columnWidget(todo), todoColumn);
    EXPECT_EQ(count(todo), "0");
    EXPECT_EQ(count(doing), "1");
    const auto face = view.cardRect(*card);
    // Checks the place as well as the count: a face still laid out from the old column would lie
    // outside this one's geometry.
    ASSERT_TRUE(face);
    EXPECT_TRUE(view.columnWidget(doing)->geometry().contains(face->center()))
        << "the card shows in its new column (found in its new list)";

    // A column renamed: the columns are built again, with the new name.
    KanbanCardOps::edit(b.doc, tile, [&](Kanban& board) { board.columns[1].name = "Next"; });
    EXPECT_NE(view.columnWidget(todo), todoColumn);
    QLabel* name = view.columnWidget(todo)->findChild<QLabel*>("name");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Next");
}

// A change lays out only the faces it changed (and those showing a due date or an assignee):
// after each, every card shows the face and the place a card view made afresh for the board
// gives it.
TEST(KanbanCardView, AChangedColumnShowsWhatAFreshViewShows)
{
    Board1 b;
    const QUuid builder = b.add("shell", "Builder");
    Kanban k;
    // Long titles, notes and priorities recur at intervals of 7, 9 and 11, so the heights vary
    // down the column and one wrong height shows in the place of all cards below it.
    for (int i = 0; i < 150; ++i) {
        Kanban::Card c;
        c.title = i % 7 == 3 ? QString("A long title that wraps onto more lines in its narrow column, card %1").arg(i)
                             : QString("Card %1").arg(i);
        if (i % 9 == 4)
            c.notes = "Notes\nwith lines";
        if (i % 11 == 5)
            c.priority = 2;
        k.columns[0].cards.push_back(c);
    }
    k.columns[0].cards[10].assignee = builder;
    // Two days in the past, so that this face is late.
    k.columns[0].cards[20].due = Date::fromDateTime(QDateTime::currentDateTime().addDays(-2));
    // The last card gets the assignee and is then moved to the second column, leaving 149 in the
    // first. Each of the two columns so has an assigned card when the builder is renamed.
    k.columns[0].cards.back().assignee = builder;
    const QUuid assigned = k.columns[0].cards.back().id;
    k.columns[1].cards.push_back(k.columns[0].cards.back());
    k.columns[0].cards.pop_back();
    const QUuid tile = b.add("kanban", "Long", [&](Tile& t) { t.kanban = k; });
    KanbanCardView view(&b.doc, b.orders.orders, tile);
    view.resize(1100, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const auto card = [](const QString& title) {
        Kanban::Card c;
        c.title = title;
        return c;
    };
    // Joins the text and state of a face into one string, so a mismatch prints everything at once.
    // The place is left out here and compared through cardRect().
    const auto faceText = [](const KanbanCardView::Face& f) {
        return QStringList{f.title, f.notes, f.priority, f.due, f.assignee, f.done ? "done" : "open", f.late ? "late" : "in time"}
            .join(" | ")
            .toStdString();
    };
    // These add up as well. The first column goes from 149 cards to 150 and 151, then down to 148
    // after the removal and the two moves, so index 100 still exists when the done ones are
    // cleared.
    const struct {
        const char* what;
        std::function<void(Kanban&)> change;
    } changes[] = {
        {"one added at the end", [&](Kanban& x) { x.columns[0].cards.push_back(card("Last")); }},
        {"one put first", [&](Kanban& x) { x.columns[0].cards.insert(x.columns[0].cards.begin(), card("First")); }},
        {"one given a longer title", [](Kanban& x) { x.columns[0].cards[15].title += " that now wraps onto a second line"; }},
        {"one given notes", [](Kanban& x) { x.columns[0].cards[16].notes = "One\nTwo\nThree\nFour"; }},
        {"one removed", [](Kanban& x) { x.columns[0].cards.erase(x.columns[0].cards.begin() + 25); }},
        {"one moved to another column", [](Kanban& x) { KanbanOps::place(x, x.columns[0].cards[5].id, 1); }},
        {"one done", [](Kanban& x) { KanbanOps::place(x, x.columns[0].cards[30].id, 3); }},
        {"one given a priority", [](Kanban& x) { x.columns[0].cards[2].priority = 3; }},
        {"another column only", [&](Kanban& x) { x.columns[2].cards.push_back(card("Elsewhere")); }},
        {"one written as it was", [](Kanban& x) {
             // The column is equal, but the written card's chunk is a copy of the one shown.
             const Kanban::Card same = std::as_const(x.columns[0].cards)[3];
             // The card above was read through as_const, so this assignment is what takes the
             // copy.
             x.columns[0].cards[3] = same;
         }},
        {"one changed at each end", [](Kanban& x) {
             x.columns[0].cards.front().priority = 1;
             x.columns[0].cards.back().title += " (last)";
         }},
        {"the done ones cleared", [](Kanban& x) {
             // The flags are set directly, without moving the cards to the Done column, so that
             // clearing the first column has two cards to remove: 148 become 146.
             x.columns[0].cards[100].done = true;
             x.columns[0].cards[7].done = true;
             KanbanCardOps::clearDone(x, 0);
         }},
        {"the assignee renamed", [&](Kanban& x) {
             // The name lives in another tile, so it gets an edit of its own inside this one. The
             // faces showing it have to be laid out again although their cards are unchanged.
             b.doc.editTile(builder, BoardDocument::Part::title, [](Tile& t) { t.title = "Renamed builder"; });
             // A card above the assigned ones changes too, so they are not otherwise reached.
             x.columns[0].cards[0].title += " (renamed)";
             x.columns[1].cards.insert(x.columns[1].cards.begin(), card("Above"));
         }},
        {"a column emptied", [](Kanban& x) { x.columns[0].cards.clear(); }},
    };
    for (const auto& c : changes) {
        ASSERT_TRUE(KanbanCardOps::edit(b.doc, tile, c.change)) << c.what;
        KanbanCardView fresh(&b.doc, b.orders.orders, tile);
        fresh.resize(view.size());
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        const Kanban shown = view.board();
        // Titles wrap by the column's width, and a new view settles its widths only after it is
        // shown; comparing before they agree would compare two different wrappings.
        for (const auto& column : shown.columns)
            ASSERT_TRUE(test::waitFor([&] { return fresh.columnWidget(column.id)->width() == view.columnWidget(column.id)->width(); }, 20000))
                << c.what;
        for (const auto& column : shown.columns)
            for (const auto& k : column.cards) {
                const auto face = view.face(k.id);
                const auto expected = fresh.face(k.id);
                ASSERT_TRUE(face && expected) << c.what << ", " << k.title.toStdString();
                EXPECT_EQ(faceText(*face), faceText(*expected)) << c.what;
                EXPECT_EQ(view.cardRect(k.id), fresh.cardRect(k.id)) << c.what << ", " << k.title.toStdString();
            }
    }
    // The first column has been emptied by now, but this card was moved to the second one at the
    // start and so is still there to show the new name.
    ASSERT_TRUE(view.face(assigned));
    EXPECT_EQ(view.face(assigned)->assignee, QStringLiteral("\u2192 Renamed builder"));
}

TEST(KanbanCardView, ColumnsShareTheWidthFromTheFirstShowAndADoubleClickRenames)
{
    Board1 b;
    const QUuid tile = b.add("kanban", "Sprint");
    KanbanCardView view(&b.doc, b.orders.orders, tile);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The default board's four columns share the 1000 points: (1000 − 28 − 3 × 12) ÷ 4.
    const Kanban k = view.board();
    ASSERT_EQ(k.columns.size(), 4u);
    // Read anew at each poll, since the widths change only once the layout has run.
    const auto widths = [&] {
        QList<int> out;
        for (const auto& c : k.columns)
            out << view.columnWidget(c.id)->width();
        return out;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return widths() == QList<int>(4, 234); }, 20000)) << widths()[0];
    // They follow the tile's width, and never go below 220.
    view.resize(1400, 600);
    // The same sum with 1400 gives (1400 − 64) ÷ 4 = 334.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widths() == QList<int>(4, 334); }, 20000)) << widths()[0];
    view.resize(600, 600);
    // 600 would leave (600 − 64) ÷ 4 = 134, so the minimum holds, and the columns together become
    // wider than the card.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widths() == QList<int>(4, 220); }, 20000)) << widths()[0];
    EXPECT_FALSE(b.tile(tile).kanban) << "laying out is no change of the board";

    // A double click on a column's name opens the rename field there, with the keys.
    QLabel* name = view.columnWidget(k.columns[1].id)->findChild<QLabel*>("name");
    ASSERT_TRUE(name);
    QTest::mouseDClick(name, Qt::LeftButton, {}, name->rect().center());
    QLineEdit* field = nullptr;
    // The field appears and gets the focus some time after the double click, so both are polled
    // for; the pointer is set inside the condition.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = view.renameField()) && field->hasFocus(); }, 20000));
    EXPECT_TRUE(view.columnWidget(k.columns[1].id)->isAncestorOf(field));
    // Selects the old name so that the typing replaces it.
    field->selectAll();
    QTest::keyClicks(field, "Doing");
    QTest::keyClick(field, Qt::Key_Return);
    // The rename is the first real change, so the default board is written to the tile only now.
    ASSERT_TRUE(b.tile(tile).kanban);
    EXPECT_EQ(b.tile(tile).kanban->columns[1].name, "Doing");
}

TEST(KanbanCardView, TheMouseFindsPaintedCardsToEditAndDrag)
{
    Board1 b;
    Kanban k;
    for (int i = 0; i < 200; ++i) {
        Kanban::Card c;
        c.title = QString("Card %1 with a title long enough to wrap onto a second line").arg(i);
        if (i % 3 == 0)
            c.notes = "one\ntwo\nthree\nfour";
        k.columns[1].cards.push_back(c);
    }
    const QUuid tile = b.add("kanban", "Sprint", [&](Tile& t) { t.kanban = k; });
    KanbanCardView view(&b.doc, b.orders.orders, tile);
    view.resize(1100, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // cardRect() and frames() are used as places in this viewport, so points are mapped between it
    // and the list under the pointer.
    QWidget* area = view.findChild<QScrollArea*>("columns")->viewport();
    // The faces are painted, not widgets: the child found at a face's centre is the list that
    // draws them, and the events go to that list. It works only for a card in view; elsewhere the
    // widget is null.
    const auto point = [&](const QUuid& card) -> std::pair<QWidget*, QPoint> {
        const QPoint at = view.cardRect(card)->center();
        QWidget* list = area->childAt(at);
        return {list, list ? list->mapFrom(area, at) : QPoint()};
    };
    // The card has four lines of notes; the face keeps the first three.
    EXPECT_EQ(view.face(k.columns[1].cards[3].id)->notes, "one\ntwo\nthree");

    // A double click on the fifth face edits that card.
    const QUuid fifth = k.columns[1].cards[4].id;
    auto [list, at] = point(fifth);
    ASSERT_TRUE(list);
    QTest::mouseDClick(list, Qt::LeftButton, {}, at);
    ASSERT_TRUE(view.editor());
    EXPECT_EQ(view.editor()->card(), fifth);
    view.edit(std::nullopt);

    // The context menu of the fifth face acts on that card.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->mapToGlobal(at));
    QApplication::sendEvent(list, &menuEvent);
    // The menu opens in a window of its own and does not block, so it is looked for among the
    // visible top-level widgets.
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            menu = m;
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    const auto editAction = std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "Edit"; });
    ASSERT_NE(editAction, actions.end());
    (*editAction)->trigger();
    menu->close();
    ASSERT_TRUE(view.editor());
    EXPECT_EQ(view.editor()->card(), fifth);
    view.edit(std::nullopt);

    // Pressing the fourth face and moving it over the empty Done column drops it there.
    const QUuid fourth = k.columns[1].cards[3].id;
    std::tie(list, at) = point(fourth);
    // The Done column's centre, in the coordinates of the list that was pressed: that list goes on
    // getting the mouse events even outside its own area.
    const QPoint done = list->mapFrom(area, view.frames().value(k.columns[3].id).center().toPoint());
    // Where inside the card the pointer took hold, which here is the middle of the face. The
    // ghost's place is checked against it below.
    const QPoint grab = list->mapTo(area, at) - view.cardRect(fourth)->topLeft();
    EXPECT_FALSE(view.dragGhost()->isVisible());
    QTest::mousePress(list, Qt::LeftButton, {}, at);
    // A short move first and the long one after it, so the drag has begun before the pointer
    // reaches the other column.
    QTest::mouseMove(list, at + QPoint(10, 0));
    QTest::mouseMove(list, done);
    EXPECT_TRUE(view.dropMarker()->isVisible());
    // The card left behind is faded; its ghost keeps the grabbed point under the pointer.
    EXPECT_DOUBLE_EQ(view.cardOpacity(fourth), 0.35);
    EXPECT_DOUBLE_EQ(view.cardOpacity(fifth), 1.0);
    KanbanDragGhost* ghost = view.dragGhost();
    ASSERT_TRUE(ghost->isVisible());
    EXPECT_EQ(ghost->face().id, fourth);
    EXPECT_EQ(ghost->face().rect.size(), view.cardRect(fourth)->size());
    // The ghost's corner is the pointer minus the grab offset, so the card does not jump to the
    // pointer when the drag begins.
    EXPECT_EQ(ghost->faceTopLeft(), list->mapTo(area, done) - grab);
    EXPECT_TRUE(ghost->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseRelease(list, Qt::LeftButton, {}, done);
    EXPECT_FALSE(view.dragGhost()->isVisible());
    // Dropping ends the fading too, although the card is now in another column.
    EXPECT_DOUBLE_EQ(view.cardOpacity(fourth), 1.0);
    EXPECT_EQ(b.tile(tile).kanban->columns[3].cards.size(), 1u);
    EXPECT_EQ(b.tile(tile).kanban->columns[3].cards.front().id, fourth);
    EXPECT_EQ(b.tile(tile).kanban->columns[1].cards.size(), 199u);
}

// How many pixels of a widget's rendering have exactly `color`.
int pixelsOf(QWidget* w, const QColor& color)
{
    // Converted to a format without transparency, so that its pixels can be compared directly with
    // color.rgb(), whose alpha is full. Blended edge pixels do not match exactly and are not
    // counted.
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == color.rgb();
    return n;
}

TEST(KanbanCardView, TheEditorShowsTheChosenChipsAndThePriority)
{
    using KanbanCardParts::priorityColor;
    Board1 b;
    Kanban k;
    Kanban::Card task;
    task.title = "Write docs";
    k.columns[1].cards = {task};
    const QUuid tile = b.add("kanban", "Sprint", [&](Tile& t) { t.kanban = k; });
    KanbanCardView view(&b.doc, b.orders.orders, tile);
    view.show();
    view.edit(task.id);
    KanbanCardEditor* editor = view.editor();
    ASSERT_TRUE(editor);
    QApplication::processEvents();

    // Each chip carries its priority's dot (none for "None").
    EXPECT_FALSE(editor->priorityChip(0)->dot());
    // Priority 0 is "None" and has no dot, so the loop starts at 1.
    for (int p = 1; p <= 3; ++p)
        EXPECT_EQ(editor->priorityChip(p)->dot(), priorityColor(p)) << p;
    EXPECT_NE(priorityColor(1), priorityColor(3));

    // Clicking a chip selects it alone: filled and semibold; the title row's circle follows.
    for (int chosen : {3, 1, 0, 2}) {
        // The order 3, 1, 0, 2 goes through "None" in the middle, so a chip also has to light up
        // again after no priority was set.
        QTest::mouseClick(editor->priorityChip(chosen), Qt::LeftButton);
        EXPECT_EQ(editor->priorityDot()->color(), priorityColor(chosen)) << chosen;
        for (int p = 0; p <= 3; ++p) {
            KanbanCardParts::Chip* chip = editor->priorityChip(p);
            EXPECT_EQ(chip->isSelected(), p == chosen) << chosen << " " << p;
            // The fill is checked in the pixels as well as in the flag; the limit of 20 lets a few
            // chance matches pass on a chip that is not selected.
            EXPECT_EQ(pixelsOf(chip, Theme::surface3()) > 20, p == chosen) << chosen << " " << p;
        }
    }

    // A due chip is selected while the card is due on its day; clicking it again clears it.
    QTest::mouseClick(editor->dueChip("Tomorrow"), Qt::LeftButton);
    EXPECT_TRUE(editor->dueChip("Tomorrow")->isSelected());
    EXPECT_FALSE(editor->dueChip("Today")->isSelected());
    EXPECT_FALSE(editor->dueChip("Tomorrow")->dot());
    QTest::mouseClick(editor->dueChip("Tomorrow"), Qt::LeftButton);
    EXPECT_FALSE(editor->dueChip("Tomorrow")->isSelected());
    // The second click has to clear the date in the document too, not only the look of the chip.
    EXPECT_FALSE(b.tile(tile).kanban->columns[1].cards.front().due);
}

TEST(KanbanCardView, AssigningFromTheEditorSendsTheTask)
{
    Board1 b;
    test::RecordingConsoles consoles;
    const QUuid c1 = consoles.add(b.doc, "claude", "Claude1");
    // A console of this kind is not offered as an assignee, so Claude1 is the only agent in the
    // menu below.
    consoles.add(b.doc, "custom", "Custom1");
    Board::Group g;
    g.name = "R&D";  // shown as typed, not as a shortcut marker
    g.members = {c1};
    b.doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(g); });
    Kanban k;
    Kanban::Card task;
    task.title = "Write docs";
    k.columns[1].cards = {task};
    const QUuid tile = b.add("kanban", "Sprint", [&](Tile& t) { t.kanban = k; });
    KanbanCardView view(&b.doc, consoles.orders(), tile);
    view.show();
    view.edit(task.id);
    QMenu* menu = view.editor()->assigneeMenu();
    // Qt menus take a single "&" as a shortcut marker, so the name has it doubled here, while the
    // face shows it as typed.
    EXPECT_EQ(actionTexts(menu), (QStringList{"Nobody", "-", "Claude1", "-", "Group \u00ABR&&D\u00BB"}));
    action(menu, "Group \u00ABR&&D\u00BB")->trigger();
    EXPECT_TRUE(consoles.receives(c1, "Task from board \u00ABSprint\u00BB: \u00ABWrite docs\u00BB"));
    // Assigning also moves the card from the second column to the third. What is stored is the
    // group's id and not that of its member.
    EXPECT_EQ(b.tile(tile).kanban->columns[2].cards.front().assignee, g.id);
    // The caption names the console the group leads to, while the face below names the group.
    EXPECT_EQ(view.caption()->fullText(), "\u2192 Claude1");
    ASSERT_TRUE(view.face(task.id));
    EXPECT_EQ(view.face(task.id)->assignee, "\u2192 R&D");
}

TEST(InboxCardView, QuestionsArriveAndAnswersGoToTheAsker)
{
    Board1 b;
    test::RecordingConsoles consoles;
    const QUuid inbox = b.add("inbox", "Questions");
    InboxCardView view(&b.doc, consoles.orders(), inbox);
    view.resize(400, 500);
    view.show();
    EXPECT_EQ(view.emptyText()->text(), "Connect an agent \u2014 its questions will show up here");
    EXPECT_FALSE(view.badge()->isVisible());
    const QUuid c1 = consoles.add(b.doc, "claude", "Claude1");
    // Only the links change here, and that alone has to switch the empty text from asking for an
    // agent to waiting for questions.
    b.doc.editTile(inbox, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{c1}; });
    EXPECT_EQ(view.emptyText()->text(), "No questions yet");

    AgentQuestion q;
    q.from = c1;
    q.fromTitle = "Claude1";
    q.text = "Which <b>db</b>?";
    q.options = std::vector<QString>{"Postgres", "SQLite"};
    q.asked = Date::now();
    b.doc.editTile(inbox, BoardDocument::Part::payload, [&](Tile& t) { t.questions = std::vector<AgentQuestion>{q}; });
    EXPECT_EQ(view.badge()->text(), "1");
    EXPECT_EQ(view.badge()->toolTip(), "Open: 1");
    auto* text = view.row(q.id)->findChild<WrapText*>("question");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), "Which <b>db</b>?") << "plain text, shown as written";
    // There is no draft yet, so there is nothing to send.
    EXPECT_FALSE(view.sendButton(q.id)->isEnabled());
    QApplication::processEvents();

    // Choosing fills the draft, sends nothing; the send button answers.
    for (auto* choice : view.row(q.id)->findChildren<QAbstractButton*>("choice"))
        if (choice->property("option").toString() == "SQLite")
            QTest::mouseClick(choice, Qt::LeftButton);
    EXPECT_EQ(view.answerField(q.id)->toPlainText(), "SQLite");
    EXPECT_TRUE(consoles.threadTexts().isEmpty());
    QTest::mouseClick(view.sendButton(q.id), Qt::LeftButton);
    EXPECT_TRUE(consoles.receives(c1, "Answer to your question \u00ABWhich <b>db</b>?\u00BB: SQLite"));
    // The answer is kept with the question, which is why the badge for open questions goes and
    // "Clear answered" appears.
    EXPECT_EQ(b.tile(inbox).questions->front().answer, "SQLite");
    EXPECT_FALSE(view.badge()->isVisible());
    EXPECT_TRUE(view.clearButton()->isVisible());
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    // Clearing leaves an empty list in the tile, so the payload can still be read here.
    EXPECT_TRUE(b.tile(inbox).questions->empty());
    EXPECT_TRUE(view.emptyText()->isVisible());
}

// The header keeps the badge at its own width and "Clear answered" at the right end, with and
// without the caption of linked agents between them (the asker's tile closed takes it away).
TEST(InboxCardView, TheHeaderKeepsItsItemsInPlaceWithoutALinkedAgent)
{
    Board1 b;
    test::RecordingConsoles consoles;
    const QUuid inbox = b.add("inbox", "Questions");
    const QUuid c1 = consoles.add(b.doc, "claude", "Claude1");
    b.doc.editTile(inbox, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{c1}; });
    AgentQuestion open;
    open.from = c1;
    open.fromTitle = "Claude1";
    open.text = "Which db?";
    open.asked = Date::now();
    AgentQuestion done = open;
    // A copy takes over the id as well, and rows are found by id, so the second question needs its
    // own.
    done.id = QUuid::createUuid();
    done.answer = "SQLite";
    done.answeredAt = Date::now();
    b.doc.editTile(inbox, BoardDocument::Part::payload, [&](Tile& t) { t.questions = std::vector<AgentQuestion>{open, done}; });
    InboxCardView view(&b.doc, consoles.orders(), inbox);
    view.resize(400, 500);
    view.show();
    // The order matters: the second pass removes the asker's tile from the same board and checks
    // the same view again.
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "with its asker on the board" : "after its asker's tile was closed");
        if (!linked)
            b.doc.edit([&](BoardDocument::Edit& e) { e.remove(c1); });
        QApplication::processEvents();
        ASSERT_TRUE(view.badge()->isVisible());
        ASSERT_TRUE(view.clearButton()->isVisible());
        // The badge may be as wide as its text needs, but at least 18, so a short number does not
        // count as stretched.
        EXPECT_LE(view.badge()->width(), std::max(view.badge()->sizeHint().width(), 18)) << "the badge stretches";
        EXPECT_EQ(view.badge()->x(), 14);
        // right() is the last pixel inside the button, hence the extra 1: in a card 400 wide it is
        // 400 − 14 − 1 = 385.
        EXPECT_EQ(view.clearButton()->geometry().right(), view.width() - 14 - 1) << "\"Clear answered\" left the right end";
    }
}

// Long options and long unbroken paths wrap inside the card; the answer field grows with its
// text from one line to four.
TEST(InboxCardView, LongTextWrapsInsideTheCardAndTheFieldGrows)
{
    Board1 b;
    test::RecordingConsoles consoles;
    const QUuid inbox = b.add("inbox", "Questions");
    const QUuid c1 = consoles.add(b.doc, "claude", "Claude1");
    // The repeated part alone is 18 × 8 = 144 characters without a space, so wrapping at words
    // cannot fit it into a card 320 wide.
    const QString path = QStringLiteral("/srv/build/") + QString(QStringLiteral("generated_sources_")).repeated(8) + "main.cpp";
    AgentQuestion q;
    q.from = c1;
    q.fromTitle = "Claude1";
    q.text = "May I delete " + path + "?";
    const QString longOption = QStringLiteral("Yes, delete it and also remove every generated file below the build folder, then rebuild everything from scratch again");
    // Pins the length, so that shortening the text cannot quietly turn this into an option that
    // fits on one line.
    ASSERT_EQ(longOption.size(), 118);
    q.options = std::vector<QString>{"No", longOption, path};
    q.asked = Date::now();
    AgentQuestion done = q;
    done.id = QUuid::createUuid();
    done.answer = path;
    done.answeredAt = Date::now();
    b.doc.editTile(inbox, BoardDocument::Part::payload, [&](Tile& t) { t.questions = std::vector<AgentQuestion>{q, done}; });
    InboxCardView view(&b.doc, consoles.orders(), inbox);
    view.resize(320, 700);
    view.show();
    QApplication::processEvents();

    // Left and right edges in the card's coordinates.
    const auto across = [&](QWidget* w) { return std::pair(w->mapTo(&view, QPoint(0, 0)).x(), w->mapTo(&view, QPoint(w->width(), 0)).x()); };
    // Checks the open question with its choices and field as well as the answered one, as the path
    // stands in both.
    for (const QUuid& id : {q.id, done.id}) {
        QWidget* row = view.row(id);
        ASSERT_TRUE(row);
        EXPECT_GE(across(row).first, 0);
        EXPECT_LE(across(row).second, view.width()) << "a row wider than the card";
        // Walks through all visible widgets below the row, since a child can stick out although
        // the row itself fits.
        for (QWidget* w : row->findChildren<QWidget*>())
            if (w->isVisible())
                EXPECT_LE(across(w).second, view.width()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    QToolButton* send = view.sendButton(q.id);
    EXPECT_TRUE(send->isVisible());
    EXPECT_LE(across(send).second, view.width() - 14) << "the send button shows inside the card's inset";

    // Each choice shows its whole text over as many lines as it needs, leading-aligned.
    QAbstractButton* wide = nullptr;
    // Each choice carries its full option as a property, so it is found without relying on how the
    // text is drawn.
    for (auto* choice : view.row(q.id)->findChildren<QAbstractButton*>("choice"))
        if (choice->property("option").toString() == longOption)
            wide = choice;
    ASSERT_TRUE(wide);
    // 118 characters do not fit on one line here, so a height below two lines would mean the text
    // is cut off.
    EXPECT_GE(wide->height(), 2 * wide->fontMetrics().lineSpacing());
    // Clicked 4 pixels from the right edge, where a button only as wide as its text might already
    // have ended.
    QTest::mouseClick(wide, Qt::LeftButton, {}, QPoint(wide->width() - 4, wide->height() / 2));
    EXPECT_EQ(view.draft(q.id), longOption) << "the whole width takes the click";

    // The field: one line when empty, growing to four, then no taller.
    QPlainTextEdit* field = view.answerField(q.id);
    // The click above filled the draft, so it is emptied before the heights are measured.
    view.setDraft(q.id, QString());
    QApplication::processEvents();
    // Indexed by the texts below: 0 is empty, 1 to 4 are that many lines, and 5 is six lines.
    std::vector<int> heights;
    for (const QString& text : {QString(), QStringLiteral("a"), QStringLiteral("a\nb"), QStringLiteral("a\nb\nc"),
                                QStringLiteral("a\nb\nc\nd"), QStringLiteral("a\nb\nc\nd\ne\nf")}) {
        view.setDraft(q.id, text);
        // The field's new height is read only after the pending layout events have run.
        QApplication::processEvents();
        heights.push_back(field->height());
        // Fewer than four line breaks means at most four lines, which must fit without scrolling;
        // the text of six lines has five breaks and is left out.
        if (text.count('\n') < 4)
            EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "all of " << text.count('\n') + 1 << " line(s) show";
    }
    const int line = field->fontMetrics().lineSpacing();
    EXPECT_EQ(heights[0], heights[1]) << "one line, empty or not";
    // Each further line adds one line's height.
    EXPECT_GE(heights[2] - heights[1], line - 1);
    EXPECT_EQ(heights[3] - heights[2], heights[2] - heights[1]);
    EXPECT_EQ(heights[4] - heights[3], heights[2] - heights[1]);
    EXPECT_EQ(heights[5], heights[4]) << "four lines at most";
    view.setDraft(q.id, path);
    QApplication::processEvents();
    // The path has no line break, so any growth over one line comes from wrapping alone.
    EXPECT_GT(field->height(), heights[1]) << "a long path wraps in the field";
}

// A card and every widget in it, shown with its rows, its question and its answer bar: none is
// drawn through a style sheet (its own or one above it), which would give every widget of every
// card a style of its own to polish and size.
TEST(PlanningCards, NoWidgetOfACardIsDrawnThroughAStyleSheet)
{
    Board1 b;
    test::RecordingConsoles consoles;
    const QUuid c1 = consoles.add(b.doc, "claude", "Claude1");
    const QUuid checklist = b.add("checklist", "Release", [](Tile& t) {
        Checklist c;
        c.items.push_back(Checklist::Item{.text = "Write notes", .done = true});
        c.items.push_back(Checklist::Item{.text = "Tag"});
        t.checklist = c;
    });
    const QUuid kanban = b.add("kanban", "Sprint");
    const QUuid inbox = b.add("inbox", "Questions", [&](Tile& t) {
        t.links = std::vector<QUuid>{c1};
        AgentQuestion q;
        q.from = c1;
        q.fromTitle = "Claude1";
        q.text = "Which db?";
        q.options = std::vector<QString>{"Postgres", "SQLite"};
        q.asked = Date::now();
        t.questions = std::vector<AgentQuestion>{q};
    });
    // Declared after the board and the consoles, so the cards are destroyed before the objects
    // they were given.
    std::vector<std::unique_ptr<QWidget>> cards;
    cards.push_back(std::make_unique<ChecklistCardView>(&b.doc, b.orders.orders, checklist));
    cards.push_back(std::make_unique<KanbanCardView>(&b.doc, b.orders.orders, kanban));
    cards.push_back(std::make_unique<InboxCardView>(&b.doc, consoles.orders(), inbox));
    for (const auto& card : cards) {
        card->resize(420, 500);
        card->show();
        QApplication::processEvents();
        // Searches at any depth, but does not include the card itself, which is added after it.
        QList<QWidget*> widgets = card->findChildren<QWidget*>();
        widgets << card.get();
        // Guards the loop below, which would pass without checking much if a card had built hardly
        // any widgets.
        EXPECT_GT(widgets.size(), 10);
        for (QWidget* w : widgets) {
            EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className() << " " << qPrintable(w->objectName());
            // A sheet set on a parent leaves the child's own sheet empty, but Qt then gives the
            // child this wrapping style, so its class shows what the check above cannot.
            EXPECT_FALSE(w->style()->inherits("QStyleSheetStyle"))
                << w->metaObject()->className() << " " << qPrintable(w->objectName()) << " in "
                << card->metaObject()->className();
        }
    }
}

TEST(PlanningInstaller, InstallRegistersTheCardFactories)
{
    test::ScriptedPrompts prompts;
    PlanningInstaller::install();
    for (const char* kind : {"checklist", "kanban", "inbox"})
        EXPECT_TRUE(TileContent::hasFactory(kind)) << kind;
    Board1 b;
    const QUuid id = b.add("kanban", "K");
    // The factory's raw pointer is taken over at once, so the widget is deleted at the end of the
    // test, before the board and the prompts declared above it.
    std::unique_ptr<QWidget> w(TileContent::make(b.tile(id), CardContext{.orchestration = &b.orchestration, .prompts = &prompts, .orders = &b.orders.orders}));
    // The cast gives null if the kind was registered with a factory for another card.
    auto* kanban = qobject_cast<KanbanCardView*>(w.get());
    ASSERT_TRUE(kanban);
    EXPECT_EQ(kanban->prompts(), &prompts) << "a kanban card puts its questions to its context's prompts";
    // The context carries no document of its own: the card gets to it through the orchestration,
    // whose open board Board1 set to its document.
    EXPECT_EQ(kanban->document(), &b.doc) << "and edits the open board";
}

} // namespace
} // namespace vesk
