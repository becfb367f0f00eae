// The kanban card's rules: header counts, column width, the drop target and autoscroll, the
// column and card menus, and assignment to consoles and groups (real pseudo-terminals).
#include "orders/order_thread.h"
#include "planning/kanban_card.h"
#include "planning_fixture.h"
#include "records/kanban.h"
#include "support/recording_consoles.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::card;
using test::titles;

// Tests the kanban rules in two layers. The first tests call KanbanCardOps on a plain Kanban, with
// hand-made frames standing for the screen where a drop or scroll needs them. The assignment tests
// use AssignBoard, which puts a board with one task into a document next to recording consoles,
// and follow an assignment through the card's column, the tile's links, the thread line and the
// text the console receives. Consoles must be added before a task is assigned to them, since their
// ids are the assignees.
TEST(KanbanCard, CountsWidthAndNewColumns)
{
    Kanban b;
    // This card is flagged done but sits in the first column, so it adds to the total and not to
    // the finished count: 2 of 3.
    b.columns[0].cards = {card("a", 0, true)};
    b.columns[3].cards = {card("x"), card("y")};
    // The done-role column counts whatever the flags say.
    EXPECT_EQ(KanbanCardOps::counts(b).finished, 2);
    EXPECT_EQ(KanbanCardOps::counts(b).total, 3);
    Kanban two(std::vector<Kanban::Column>(2));
    two.columns[1].cards = {card("z")};
    EXPECT_EQ(KanbanCardOps::counts(two).finished, 1);  // no done word: the last column
    // A board without columns has no last column to fall back on and must still give a count.
    Kanban none(std::vector<Kanban::Column>{});
    EXPECT_EQ(KanbanCardOps::counts(none).total, 0);

    EXPECT_EQ(KanbanCardOps::columnWidth(0, std::nullopt), 220);
    // 28 is the margin of 14 on both sides and 36 the three gaps of 12, the same spacing as the
    // frames in the next test. That leaves 936 / 4 = 234 per column. At a width of 600 the share
    // would be 134, so the minimum of 220 applies.
    EXPECT_EQ(KanbanCardOps::columnWidth(4, 1000), (1000 - 28 - 36) / 4.0);
    EXPECT_EQ(KanbanCardOps::columnWidth(4, 600), 220);

    KanbanCardOps::addColumn(b);
    EXPECT_EQ(b.columns.back().name, "New column");
    EXPECT_EQ(b.columns.back().color, 4);
    // A blank name is refused and the old one kept. A name with some text is stored as typed,
    // outer spaces included.
    KanbanCardOps::finishRename(b, b.columns.back().id, QStringLiteral(" \t "));
    EXPECT_EQ(b.columns.back().name, "New column");
    KanbanCardOps::finishRename(b, b.columns.back().id, QStringLiteral(" Review "));
    EXPECT_EQ(b.columns.back().name, " Review ");
}

TEST(KanbanCard, DropTargetAndAutoscroll)
{
    Kanban b;
    for (auto& c : b.columns)
        c.cards = {card("1"), card("2")};
    Frames<QUuid> f;
    const QUuid view = QUuid::createUuid();
    f.rects.insert(view, QRectF(0, 0, 500, 200));
    for (int i = 0; i < 4; ++i) {
        const auto& c = b.columns[i];
        // Columns span 14 to 234, 246 to 466, 478 to 698 and 710 to 930. The view ends at 500, so
        // it cuts through the third.
        f.rects.insert(c.id, QRectF(14 + i * 232, 14, 220, 400));
        f.rects.insert(c.cards[0].id, QRectF(14 + i * 232, 50, 220, 60));
        f.rects.insert(c.cards[1].id, QRectF(14 + i * 232, 170, 220, 60));
    }
    const QUuid dragged = b.columns[0].cards[0].id;
    using Drop = KanbanCardOps::Drop;
    // 6 points beyond the edge still counts; the middle of the gap belongs to the left column.
    EXPECT_EQ(KanbanCardOps::target(b, f, dragged, {14 + 220 + 6, 60}), (Drop{b.columns[0].id, b.columns[0].cards[1].id}));
    // 240 is 6 from both columns and the tie goes left. A point below the last card gives no card
    // id, which means the end of the column.
    EXPECT_EQ(KanbanCardOps::target(b, f, dragged, {240, 500}), (Drop{b.columns[0].id, std::nullopt}));
    EXPECT_EQ(KanbanCardOps::target(b, f, dragged, {250, 60}), (Drop{b.columns[1].id, b.columns[1].cards[0].id}));
    // The last column ends at 930, so this point is too far from any column to be a drop.
    EXPECT_FALSE(KanbanCardOps::target(b, f, dragged, {2000, 60}));

    using A = KanbanCardOps::Scroll::Anchor;
    // Right edge: the first column reaching past the view; vertical: the first card below.
    const auto right = KanbanCardOps::autoscroll(b, f, view, dragged, {490, 100});
    ASSERT_TRUE(right);
    // The pointer is 10 from the right edge. The second column ends at 466 and is fully visible,
    // so the third is the one to bring in.
    EXPECT_EQ(right->target, b.columns[2].id);
    EXPECT_EQ(right->anchor, A::trailing);
    const auto bottom = KanbanCardOps::autoscroll(b, f, view, dragged, {100, 190});
    ASSERT_TRUE(bottom);
    // The second card runs from 170 to 230 and crosses the view's bottom at 200. The column id
    // goes along because this scroll is vertical, inside one column.
    EXPECT_EQ(*bottom, (KanbanCardOps::Scroll{b.columns[0].cards[1].id, A::bottom, b.columns[0].id}));
    EXPECT_FALSE(KanbanCardOps::autoscroll(b, f, view, dragged, {100, 120}));
    // A view id without a frame gives no edges to measure against, so nothing scrolls.
    EXPECT_FALSE(KanbanCardOps::autoscroll(b, f, QUuid::createUuid(), dragged, {490, 100}));
}

TEST(KanbanCard, ColumnAndCardMenus)
{
    Kanban b;
    b.columns[1].cards = {card("A", 1), card("B", 3), card("C", 0, true), card("D", 3), card("E", 2)};
    KanbanCardOps::sortByPriority(b, 1);
    // The highest priority comes first, and B and D, both 3, keep their earlier order.
    EXPECT_EQ(titles(b.columns[1]), (QStringList{"B", "D", "E", "A", "C"}));
    KanbanCardOps::clearDone(b, 1);
    EXPECT_EQ(titles(b.columns[1]), (QStringList{"B", "D", "E", "A"}));
    EXPECT_EQ(KanbanCardOps::deleteQuestion(b.columns[1]), "Delete column \u201CTo do\u201D with 4 cards?");

    const QUuid first = b.columns[0].id;
    KanbanCardOps::moveColumn(b, 0, -1);  // nothing left of the first
    EXPECT_EQ(b.columns[0].id, first);
    // This puts the "To do" column and its four cards at index 0, which the card checks below rely
    // on.
    KanbanCardOps::moveColumn(b, 0, 1);
    EXPECT_EQ(b.columns[1].id, first);
    KanbanCardOps::moveColumn(b, 9, 1);  // an index gone meanwhile changes nothing

    const QUuid col = b.columns[0].id;
    b.columns[0].cards[0].assignee = QUuid::createUuid();
    const QUuid orig = b.columns[0].cards[0].id;
    // The copy goes right after the original and keeps the assignee, but has an id of its own.
    // Deleting by the original's id therefore leaves the copy in place.
    KanbanCardOps::duplicate(b, col, orig);
    ASSERT_EQ(b.columns[0].cards.size(), 5u);
    EXPECT_EQ(b.columns[0].cards[1].assignee, b.columns[0].cards[0].assignee);
    EXPECT_NE(b.columns[0].cards[1].id, orig);
    KanbanCardOps::deleteCard(b, orig);
    EXPECT_EQ(b.columns[0].cards.size(), 4u);
    EXPECT_EQ(KanbanCardOps::otherColumns(b, col).size(), 3u);

    EXPECT_EQ(KanbanCardOps::faceLabel(0), "");
    // A priority above the 3 used elsewhere in this test still reads "High" instead of failing.
    EXPECT_EQ(KanbanCardOps::faceLabel(9), "High");
    EXPECT_EQ(KanbanCardOps::chipLabel(0), "None");
    const QDateTime now = QDateTime::currentDateTime();
    const Date today = Date::fromDateTime(now.date().startOfDay());
    const Date yesterday = Date::fromDateTime(now.date().addDays(-1).startOfDay());
    // Lateness goes by day: today's start has already passed, yet a card due today isn't late. A
    // done card isn't late even when its day is over.
    EXPECT_FALSE(KanbanCardOps::late(today, false, now));
    EXPECT_TRUE(KanbanCardOps::late(yesterday, false, now));
    EXPECT_FALSE(KanbanCardOps::late(yesterday, true, now));
}

// The task is copied into the "To do" column, index 1, so its id also finds the card in the
// document. Its title has quotes and a line break to show how each output treats them. board()
// refers into the document, so take a copy to keep a state across edits.
struct AssignBoard {
    BoardDocument doc;
    test::RecordingConsoles consoles;
    QUuid kanban;
    Kanban::Card task = card("Fix \u00ABlogin\u00BB\nnow");

    AssignBoard()
    {
        Tile t;
        t.kind = "kanban";
        t.title = "Sprint";
        Kanban k;
        k.columns[1].cards = {task};
        t.kanban = k;
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        kanban = t.id;
    }
    const Kanban& board() const { return *doc.tile(kanban)->kanban; }
};

TEST(KanbanAssign, ToAConsoleMovesLinksAndSendsTheTask)
{
    AssignBoard a;
    const QUuid claude = a.consoles.add(a.doc, "claude", "Claude1");
    ASSERT_TRUE(KanbanCardOps::assign(a.consoles.orders(), a.doc, a.kanban, a.task.id, claude));
    // Assigning also starts the work: the card leaves index 1 for the front of index 2.
    EXPECT_EQ(a.board().columns[2].cards.front().assignee, claude);
    EXPECT_EQ(*a.doc.tile(a.kanban)->links, std::vector<QUuid>{claude});
    // The console gets the title on one line with straight quotes, while the thread line keeps it
    // as written.
    EXPECT_TRUE(a.consoles.receives(claude, "Task from board \u00ABSprint\u00BB: \u00ABFix \"login\" now\u00BB"));
    EXPECT_EQ(a.consoles.threadTexts(), QStringList{"\u2192 Claude1: \u00ABFix \u00ABlogin\u00BB\nnow\u00BB"});

    // Assigning again keeps the link (toggling would remove it); clearing moves and sends nothing.
    KanbanCardOps::assign(a.consoles.orders(), a.doc, a.kanban, a.task.id, claude);
    EXPECT_EQ(a.doc.tile(a.kanban)->links->size(), 1u);
    const auto before = a.board();
    const auto thread = a.consoles.threadTexts().size();
    KanbanCardOps::assign(a.consoles.orders(), a.doc, a.kanban, a.task.id, std::nullopt);
    // Clearing the assignee leaves the card in the column it had moved to.
    EXPECT_FALSE(a.board().columns[2].cards.front().assignee);
    EXPECT_EQ(a.consoles.threadTexts().size(), thread);
    // A card or tile that is gone: a failure, nothing sent.
    EXPECT_FALSE(KanbanCardOps::assign(a.consoles.orders(), a.doc, a.kanban, QUuid::createUuid(), claude));
    EXPECT_FALSE(KanbanCardOps::assign(a.consoles.orders(), a.doc, QUuid::createUuid(), a.task.id, claude));
}

TEST(KanbanAssign, ToAGroupReachesEachRunningAgentOnceAndNoShell)
{
    AssignBoard a;
    const QUuid c1 = a.consoles.add(a.doc, "claude", "Claude1");
    const QUuid c2 = a.consoles.add(a.doc, "codex", "Codex1");
    const QUuid off = a.consoles.add(a.doc, "gemini", "Gemini1", false);
    const QUuid shell = a.consoles.add(a.doc, "shell", "Shell1");
    Board::Group g;
    g.name = "Team";
    // The group lists one console twice and also has an agent that isn't running and a plain
    // shell. Only the two running agents may get the order.
    g.members = {c2, c1, c1, off, shell};
    a.doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(g); });
    // Wired directly too: still one order per console.
    a.doc.editTile(a.kanban, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{c1}; });

    ASSERT_TRUE(KanbanCardOps::assign(a.consoles.orders(), a.doc, a.kanban, a.task.id, g.id));
    // The names follow the order in which the consoles were added, not the member list, which
    // starts with Codex1.
    EXPECT_EQ(a.consoles.threadTexts().first(), "\u2192 Claude1, Codex1: \u00ABFix \u00ABlogin\u00BB\nnow\u00BB");
    EXPECT_TRUE(a.consoles.receives(c1, "Task from board"));
    EXPECT_TRUE(a.consoles.receives(c2, "Task from board"));
    // The double membership and the direct link would make three orders if targets weren't merged
    // by id.
    EXPECT_EQ(a.consoles.received(c1).count("Task from board"), 1);
    EXPECT_FALSE(a.consoles.receives(shell, "Task", 500));

    // Nobody running: exactly one note, nothing queued.
    AssignBoard b;
    const QUuid idle = b.consoles.add(b.doc, "claude", "Claude9", false);
    KanbanCardOps::assign(b.consoles.orders(), b.doc, b.kanban, b.task.id, idle);
    EXPECT_EQ(b.consoles.threadTexts(), QStringList{"Kanban: \u00ABFix \u00ABlogin\u00BB\nnow\u00BB assigned, but the agent isn't running \u2014 no order sent"});
}

TEST(KanbanAssign, OrderTextNotesAndBoardsWithoutAProgressColumn)
{
    Kanban::Card c = card("T");
    c.notes = "Check the token";
    EXPECT_TRUE(KanbanCardOps::order("B", c).contains("\n\nCheck the token\n\nWhen you finish"));
    c.agentNotes = true;
    EXPECT_TRUE(KanbanCardOps::order("B", c).contains("notes written by another agent"));
    // The flag for agent notes is still set here, but with empty notes the warning must go too, so
    // the text has just the title and the closing request.
    c.notes.clear();
    EXPECT_EQ(KanbanCardOps::order("B", c),
              "Task from board \u00ABB\u00BB: \u00ABT\u00BB\n\nWhen you finish, move the card to Done (kanban_move) and add a "
              "short summary to its notes (kanban_update).");
    // A title of 100 characters is cut to 80 and an ellipsis inside the quotes.
    EXPECT_TRUE(KanbanCardOps::order("B", card(std::string(100, 'x').c_str())).contains(QString(80, 'x') + "\u2026\u00BB"));

    BoardDocument doc;
    Tile t;
    t.kind = "kanban";
    // Neither column name marks work in progress, so assigning must leave the card where it is
    // rather than push it into the last column.
    Kanban two(std::vector<Kanban::Column>(2));
    two.columns[0].name = "Ideas";
    two.columns[1].name = "Shipped";
    two.columns[0].cards = {card("x")};
    t.kanban = two;
    doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
    const QUuid someone = QUuid::createUuid();
    test::OrdersSet orders;
    KanbanCardOps::assign(orders.orders, doc, t.id, two.columns[0].cards[0].id, someone);
    EXPECT_EQ(doc.tile(t.id)->kanban->columns[0].cards.size(), 1u);
}

} // namespace
} // namespace vesk
