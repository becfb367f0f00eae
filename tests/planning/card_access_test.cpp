// Card data access: live cards first, then the tile, then the default; writes through the card
// on screen or the canvas command; new planning tiles.
#include "board/board_ops.h"
#include "orchestration/orchestration.h"
#include "planning/card_access.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Plays the canvas: carries update commands out on `board`.
struct CanvasStandIn {
    Board board;
    int commands = 0;
    CanvasStandIn()
    {
        Orchestration::shared().command = [this](const Canvas::Command& c) {
            ++commands;
            for (Tile& t : board.tiles)
                if (t.id == c.tile && c.kind == Canvas::Command::Kind::update) {
                    c.edit(t);
                    return;
                }
        };
    }
    ~CanvasStandIn() { Orchestration::shared().command = nullptr; }
    Tile& add(const char* kind, const char* title = "")
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        board.tiles.push_back(t);
        return board.tiles.back();
    }
};

Checklist listOf(std::initializer_list<const char*> texts)
{
    Checklist c;
    for (const char* t : texts) {
        Checklist::Item i;
        i.text = t;
        c.items.push_back(i);
    }
    return c;
}

QStringList texts(const Checklist& c)
{
    QStringList out;
    for (const auto& i : c.items)
        out << i.text;
    return out;
}

TEST(CardAccess, ReadsTheCardOnScreenThenTheTileThenTheDefault)
{
    CanvasStandIn canvas;
    Tile& kanbanTile = canvas.add("kanban");
    const Kanban first = KanbanCard::current(kanbanTile);
    const Kanban second = KanbanCard::current(kanbanTile);
    ASSERT_EQ(first.columns.size(), 4u);
    EXPECT_EQ(first.columns[3].name, "Done");
    EXPECT_EQ(first.columns[0].name, second.columns[0].name);
    EXPECT_NE(first.columns[0].id, second.columns[0].id) << "a fresh default board on every call";

    Tile& checklistTile = canvas.add("checklist");
    EXPECT_TRUE(ChecklistCard::current(checklistTile).items.empty());
    checklistTile.checklist = listOf({"stored"});

    // On screen, the card's state wins over the older tile field.
    Checklist shown = listOf({"shown"});
    ChecklistCard::live()[checklistTile.id] = {[&] { return shown; }, [&](const Checklist& c) { shown = c; }};
    EXPECT_EQ(texts(ChecklistCard::current(checklistTile)), QStringList{"shown"});
    const QUuid id = checklistTile.id;
    ChecklistCard::set(listOf({"via card"}), id);
    EXPECT_EQ(texts(shown), QStringList{"via card"});
    EXPECT_EQ(canvas.commands, 0) << "a card on screen writes its tile itself";

    // Off screen again: the tile, and writes through the canvas.
    ChecklistCard::live().erase(id);
    EXPECT_EQ(texts(ChecklistCard::current(canvas.board.tiles[1])), QStringList{"stored"});
    const Checklist written = listOf({"via canvas"});
    ChecklistCard::set(written, id);
    EXPECT_EQ(canvas.board.tiles[1].checklist, written);

    // Every kind writes its own field; an empty array stays present.
    const QUuid calendar = canvas.add("calendar").id;
    CalendarCard::set({}, calendar);
    ASSERT_TRUE(canvas.board.tiles[2].events.has_value());
    EXPECT_TRUE(canvas.board.tiles[2].events->empty());
    const QUuid inbox = canvas.add("inbox").id;
    AgentQuestion q;
    q.text = "why?";
    InboxCard::set({q}, inbox);
    EXPECT_EQ(InboxCard::current(canvas.board.tiles[3]), std::vector<AgentQuestion>{q});
    Kanban k;
    KanbanCard::set(k, canvas.board.tiles[0].id);
    EXPECT_EQ(canvas.board.tiles[0].kanban, k);

    // An id that is on no board changes nothing.
    const Board before = canvas.board;
    ChecklistCard::set(listOf({"lost"}), QUuid::createUuid());
    EXPECT_EQ(canvas.board, before);
}

TEST(CardAccess, AssigneeNames)
{
    Board b;
    Tile console;
    console.title = "Claude 1";
    b.tiles.push_back(console);
    Board::Group g;
    g.name = "Frontend";
    b.groups = std::vector<Board::Group>{g};
    EXPECT_EQ(KanbanCard::name(console.id, b), "Claude 1");
    EXPECT_EQ(KanbanCard::name(g.id, b), "Frontend");
    EXPECT_EQ(KanbanCard::name(QUuid::createUuid(), b), std::nullopt);
    EXPECT_EQ(KanbanCard::name(std::nullopt, b), std::nullopt);
}

Board repoBoard(std::initializer_list<const char*> titles)
{
    Board b;
    b.repo = folderUrl(QStringLiteral("/tmp/my repo"));
    double x = 0;
    for (const char* t : titles) {
        Tile tile;
        tile.kind = "note";
        tile.title = t;
        tile.frame = QRectF(x, 0, 100, 100);
        x += 1000;
        b.tiles.push_back(tile);
    }
    return b;
}

TEST(AddPlanning, UniqueTitlesSizesAndPayloads)
{
    const struct {
        std::initializer_list<const char*> existing;
        const char* kind;
        const char* title;
        QSizeF size;
    } cases[] = {
        {{}, "checklist", "Checklist", {320, 380}},
        {{"Checklist", "Checklist 2"}, "checklist", "Checklist 3", {320, 380}},
        {{"Checklist", "Checklist 3"}, "checklist", "Checklist 2", {320, 380}},
        {{"CHECK list"}, "checklist", "Checklist 2", {320, 380}},
        {{"Kanban"}, "kanban", "Kanban 2", {1000, 540}},
        {{}, "inbox", "Questions", {380, 480}},
        {{}, "calendar", "Calendar", {680, 560}},
        {{}, "anything", "Calendar", {680, 560}},
    };
    for (const auto& c : cases) {
        Board b = repoBoard(c.existing);
        BoardOps::addPlanning(b, c.kind);
        ASSERT_EQ(b.tiles.size(), c.existing.size() + 1);
        const Tile& t = b.tiles.back();
        EXPECT_EQ(t.title, c.title);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.frame.size(), c.size);
        EXPECT_EQ(t.cwd, "/tmp/my repo");
        EXPECT_TRUE(t.command.isEmpty());
        EXPECT_EQ(t.checklist.has_value(), QString(c.kind) == "checklist");
        EXPECT_EQ(t.kanban.has_value(), QString(c.kind) == "kanban");
        EXPECT_EQ(t.questions.has_value(), QString(c.kind) == "inbox");
        EXPECT_EQ(t.events.has_value(), QString(c.kind) == "calendar" || QString(c.kind) == "anything");
        if (t.kanban) {
            EXPECT_EQ(t.kanban->columns.size(), 4u);
        }
    }
}

TEST(AddPlanning, PlacementAndBoardsWithoutRepository)
{
    Board b = repoBoard({"A"});  // A at (0, 0, 100, 100)
    BoardOps::addPlanning(b, "checklist", QPointF(5000, 5000));
    EXPECT_EQ(b.tiles.back().frame.topLeft(), QPointF(5000, 5000));

    // 10 points from A: too close, so a free place instead, clear of every tile by 20.
    BoardOps::addPlanning(b, "checklist", QPointF(110, 0));
    const QRectF placed = b.tiles.back().frame;
    EXPECT_NE(placed.topLeft(), QPointF(110, 0));
    for (std::size_t i = 0; i + 1 < b.tiles.size(); ++i)
        EXPECT_FALSE(b.tiles[i].frame.adjusted(-20, -20, 20, 20).intersects(placed));

    Board none;
    BoardOps::addPlanning(none, "kanban", QPointF(0, 0));
    EXPECT_TRUE(none.tiles.empty());
}

} // namespace
} // namespace vesk
