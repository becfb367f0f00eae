// Card data access: the tile, then the default; writes into the open board's document;
// new planning tiles.
#include "board/board_document.h"
#include "board/board_ops.h"
#include "planning/card_access.h"
#include "planning_fixture.h"
#include "records/agent_question.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::texts;

// Tests card data at three levels: reading it from a tile with a default as fallback, writing it
// into an open document by tile id, and adding new planning tiles to a board. tileOf makes a tile
// with nothing but its kind, and repoBoard makes a board with a repository and one note per title.
// The placement tests run first on a plain Board, then on a BoardDocument, where signals and the
// revision show whether an edit took place.
Tile tileOf(const char* kind)
{
    Tile t;
    t.kind = kind;
    return t;
}

TEST(CardAccess, ReadsTheTileThenTheDefault)
{
    const Tile kanbanTile = tileOf("kanban");
    const Kanban first = KanbanCard::current(kanbanTile);
    const Kanban second = KanbanCard::current(kanbanTile);
    ASSERT_EQ(first.columns.size(), 4u);
    EXPECT_EQ(first.columns[3].name, "Done");
    EXPECT_EQ(first.columns[0].name, second.columns[0].name);
    // The ids differ although the names match, so an id read from one default board can't be
    // looked up in the next. Code that needs stable ids has to keep the copy it read or store it
    // in the tile.
    EXPECT_NE(first.columns[0].id, second.columns[0].id) << "a fresh default board on every call";

    Tile checklistTile = tileOf("checklist");
    EXPECT_TRUE(ChecklistCard::current(checklistTile).items.empty());
    checklistTile.checklist = test::checklistOf({"stored"});
    EXPECT_EQ(texts(ChecklistCard::current(checklistTile)), QStringList{"stored"});
}

TEST(CardAccess, SetWritesTheTileOfTheDocument)
{
    Board board;
    // This order fixes the indexes used below: 0 is the kanban, 1 the checklist, 2 the calendar
    // and 3 the inbox.
    for (const char* kind : {"kanban", "checklist", "calendar", "inbox"})
        board.tiles.push_back(tileOf(kind));
    BoardDocument doc(board);
    QSignalSpy changedTile(&doc, &BoardDocument::tileChanged);
    const auto id = [&](int i) { return doc.board().tiles[i].id; };

    const Checklist written = test::checklistOf({"written"});
    EXPECT_TRUE(ChecklistCard::set(doc, written, id(1)));
    EXPECT_EQ(doc.board().tiles[1].checklist, written);
    // Asserted rather than expected, because the next lines index the first recorded signal.
    ASSERT_EQ(changedTile.count(), 1);
    EXPECT_EQ(changedTile[0][0].value<QUuid>(), id(1));
    // The signal names the payload part alone, so a listener can tell a content change from a
    // change of links.
    EXPECT_EQ(changedTile[0][1].value<BoardDocument::Parts>(), BoardDocument::Parts(BoardDocument::Part::payload));

    // Every kind writes its own field; an empty array stays present.
    EXPECT_TRUE(CalendarCard::set(doc, {}, id(2)));
    // The optional must hold a value before it is dereferenced. An empty list written on purpose
    // is thus told apart from a tile without calendar data.
    ASSERT_TRUE(doc.board().tiles[2].events.has_value());
    EXPECT_TRUE(doc.board().tiles[2].events->empty());
    AgentQuestion q;
    q.text = "why?";
    EXPECT_TRUE(InboxCard::set(doc, {q}, id(3)));
    EXPECT_EQ(InboxCard::current(doc.board().tiles[3]), std::vector<AgentQuestion>{q});
    Kanban k;
    EXPECT_TRUE(KanbanCard::set(doc, k, id(0)));
    EXPECT_EQ(doc.board().tiles[0].kanban, k);

    // An id that is on no board changes nothing and says so.
    const Board before = doc.board();
    // The revision is compared as well as the board, since an edit that wrote back equal content
    // would pass the board comparison alone.
    const auto revision = doc.revision();
    EXPECT_FALSE(ChecklistCard::set(doc, test::checklistOf({"lost"}), QUuid::createUuid()));
    EXPECT_EQ(doc.board(), before);
    EXPECT_EQ(doc.revision(), revision);
}

// An assignee id may belong to a tile or to a group. The lookup gives the tile's title or the
// group's name, and nothing for an unknown or absent id.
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

// Tiles are 100 wide and start 1000 apart, so they don't overlap: two titles give frames at x = 0
// and x = 1000.
Board repoBoard(std::initializer_list<const char*> titles)
{
    Board b;
    // The space in the path matters: new tiles must get "/tmp/my repo" as their cwd, not a
    // percent-encoded form of it.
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
    // A title takes the lowest free number: with "Checklist" and "Checklist 3" present the new
    // tile is "Checklist 2", not 4. "CHECK list" also occupies the plain name, so case and spaces
    // don't make a title different. The unknown kind "anything" falls back to the calendar's
    // title, size and payload.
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
        BoardOps::addPlanning(b, {}, c.kind);
        ASSERT_EQ(b.tiles.size(), c.existing.size() + 1);
        const Tile& t = b.tiles.back();
        EXPECT_EQ(t.title, c.title);
        // The kind is stored as passed, even when the calendar fallback supplied everything else.
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.frame.size(), c.size);
        EXPECT_EQ(t.cwd, "/tmp/my repo");
        EXPECT_TRUE(t.command.isEmpty());
        // Together these four checks require exactly one payload per new tile, the one that
        // belongs to its kind.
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
    BoardOps::addPlanning(b, {}, "checklist", QPointF(5000, 5000));
    EXPECT_EQ(b.tiles.back().frame.topLeft(), QPointF(5000, 5000));

    // 10 points from A: too close, so a free place instead, clear of every tile by 20.
    BoardOps::addPlanning(b, {}, "checklist", QPointF(110, 0));
    const QRectF placed = b.tiles.back().frame;
    EXPECT_NE(placed.topLeft(), QPointF(110, 0));
    // The bound leaves out the last tile, which is the one just placed and would intersect itself.
    for (std::size_t i = 0; i + 1 < b.tiles.size(); ++i)
        EXPECT_FALSE(b.tiles[i].frame.adjusted(-20, -20, 20, 20).intersects(placed));

    // Without a repository no tile is added, even when a position is given.
    Board none;
    BoardOps::addPlanning(none, {}, "kanban", QPointF(0, 0));
    EXPECT_TRUE(none.tiles.empty());
}

TEST(AddPlanning, ThroughTheDocumentKeepsClearOfItsDrawings)
{
    // The placement area of the default viewport and view starts at (12110, 12080); the one
    // tile, at (0, 0), is far from it.
    BoardDocument doc(repoBoard({"A"}));
    QSignalSpy inserted(&doc, &BoardDocument::tilesInserted);
    const auto first = BoardOps::addPlanning(doc, "checklist");
    ASSERT_TRUE(first);
    EXPECT_EQ(doc.tile(*first)->frame.topLeft(), QPointF(12110, 12080));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][0].value<QList<QUuid>>(), QList<QUuid>{*first});

    BoardDocument drawn(repoBoard({"A"}));
    // The drawing covers the very point where the first document placed its tile, so that place is
    // now taken.
    drawn.setDrawings({QRectF(12110, 12080, 50, 50)});
    const auto second = BoardOps::addPlanning(drawn, "checklist");
    ASSERT_TRUE(second);
    // This is the drawing grown by 20 on each side: 12110 - 20 = 12090, 12080 - 20 = 12060, and 50
    // + 40 = 90.
    EXPECT_FALSE(drawn.tile(*second)->frame.intersects(QRectF(12090, 12060, 90, 90)));

    BoardDocument bare{Board{}};
    EXPECT_EQ(BoardOps::addPlanning(bare, "kanban"), std::nullopt);
    // A refused tile must not count as an edit, so the revision stays at 0.
    EXPECT_EQ(bare.revision(), 0);
}

} // namespace
} // namespace vesk
