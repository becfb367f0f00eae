// The open board's document: what each transaction reports (to the whole board's views and to
// the followers of one tile), the revision, nested edits, the placement inputs, and the
// debounced save.
#include "board/agent.h"
#include "board/board_document.h"
#include "board/board_json.h"
#include "board/board_saver.h"
#include "board/board_store.h"
#include "board/tile_followers.h"
#include "common/record_text.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include "support/test_env.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vesk;
using Part = BoardDocument::Part;
using Parts = BoardDocument::Parts;

namespace {

// Every signal of a document, and what each tile's followers were told, written as one line
// each, in the order they came.
struct Recorder {
    std::vector<std::string> lines;
    explicit Recorder(BoardDocument& doc, const std::vector<QUuid>& names)
    {
        const auto name = [names](const QUuid& id) {
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == id)
                    return std::to_string(i);
            return std::string("?");
        };
        const auto list = [name](const QList<QUuid>& ids) {
            std::string s;
            for (const QUuid& id : ids)
                s += (s.empty() ? "" : ",") + name(id);
            return s;
        };
        QObject::connect(&doc, &BoardDocument::tilesInserted, [=, this](const QList<QUuid>& ids) {
            lines.push_back("inserted " + list(ids));
        });
        QObject::connect(&doc, &BoardDocument::tilesRemoved, [=, this](const QList<QUuid>& ids) {
            lines.push_back("removed " + list(ids));
        });
        QObject::connect(&doc, &BoardDocument::tileChanged, [=, this](const QUuid& id, Parts parts) {
            lines.push_back("tile " + name(id) + " " + std::to_string(parts.toInt()));
        });
        QObject::connect(&doc, &BoardDocument::groupsChanged, [this] { lines.push_back("groups"); });
        QObject::connect(&doc, &BoardDocument::viewportChanged, [this] { lines.push_back("viewport"); });
        QObject::connect(&doc, &BoardDocument::replaced, [this] { lines.push_back("replaced"); });
        TileFollowers& followers = TileFollowers::of(doc);
        QObject::connect(&followers, &TileFollowers::linksChanged, [this] { lines.push_back("links"); });
        for (const QUuid& id : names)
            followers.subscribe(id, &doc, [=, this](Parts parts) {
                lines.push_back("follow " + name(id) + " " + std::to_string(parts.toInt()));
            });
        QObject::connect(&doc, &BoardDocument::changed,
                         [this](qint64 revision) { lines.push_back("changed " + std::to_string(revision)); });
    }
};

std::string bits(Parts p) { return std::to_string(p.toInt()); }

Tile tileAt(const QString& title, QRectF frame)
{
    Tile t;
    t.kind = "note";
    t.title = title;
    t.frame = frame;
    return t;
}

// Tiles 0, 1 and 2 side by side; 2 links to 0 and is led by 1; 0 and 1 form a group.
Board threeTiles()
{
    Board b;
    b.repo = folderUrl(QStringLiteral("/home/me/doc repo"));
    for (int i = 0; i < 3; ++i)
        b.tiles.push_back(tileAt(QStringLiteral("T%1").arg(i), QRectF(i * 1000, 0, 100, 100)));
    b.tiles[2].links = std::vector<QUuid>{b.tiles[0].id};
    b.tiles[2].lead = b.tiles[1].id;
    Board::Group g;
    g.name = "Pair";
    g.members = {b.tiles[0].id, b.tiles[1].id};
    b.groups = std::vector<Board::Group>{g};
    return b;
}

TEST(BoardDocument, EachTransactionReportsWhatItTouched)
{
    const Tile extra = tileAt("New", QRectF(0, 500, 10, 10));
    const struct {
        const char* name;
        std::function<void(BoardDocument::Edit&, const std::vector<QUuid>&)> edit;
        std::vector<std::string> lines;  // without the final "changed"
    } cases[] = {
        {"frame", [](auto& e, auto& id) { e.tile(id[0], Part::frame)->frame.translate(5, 0); },
         {"tile 0 " + bits(Part::frame), "follow 0 " + bits(Part::frame)}},
        {"parts of one tile add up, tiles keep their order",
         [](auto& e, auto& id) {
             e.tile(id[1], Part::title)->title = "x";
             e.tile(id[0], Part::payload)->text = "y";
             e.tile(id[1], Part::session)->sessionID = QUuid::createUuid();
         },
         {"tile 1 " + bits(Part::title | Part::session), "follow 1 " + bits(Part::title | Part::session),
          "tile 0 " + bits(Part::payload), "follow 0 " + bits(Part::payload), "links"}},
        {"insert", [&](auto& e, auto&) { e.insert(extra); }, {"inserted 3", "links"}},
        {"a tile inserted and changed is only inserted",
         [&](auto& e, auto&) { e.tile(e.insert(extra).id, Part::title)->title = "z"; }, {"inserted 3", "links"}},
        {"remove: the tile, the links and lead that named it, the groups",
         [](auto& e, auto& id) { e.remove(id[0]); },
         {"removed 0", "tile 2 " + bits(Part::links), "follow 2 " + bits(Part::links), "groups", "links"}},
        {"a changed tile that is then removed is only removed",
         [](auto& e, auto& id) {
             e.tile(id[1], Part::title)->title = "gone";
             e.remove(id[1]);
         },
         {"removed 1", "tile 2 " + bits(Part::links), "follow 2 " + bits(Part::links), "groups", "links"}},
        {"rename", [](auto& e, auto& id) { e.rename(id[2], "T0"); },
         {"tile 2 " + bits(Part::title), "follow 2 " + bits(Part::title), "links"}},
        {"group: the old group empties, its link-holders keep their links",
         [](auto& e, auto& id) { e.group({id[0], id[1]}, "Team"); }, {"groups", "links"}},
        {"viewport apart", [](auto& e, auto&) { e.viewport().zoom = 2; }, {"viewport"}},
        {"arrange reports moved frames only",
         [](auto& e, auto&) { e.arrange(); },
         {"tile 0 " + bits(Part::frame), "follow 0 " + bits(Part::frame), "tile 1 " + bits(Part::frame),
          "follow 1 " + bits(Part::frame), "tile 2 " + bits(Part::frame), "follow 2 " + bits(Part::frame)}},
        {"replace", [](auto& e, auto&) { e.whole().name = "Renamed"; }, {"replaced", "links"}},
    };
    for (const auto& c : cases) {
        BoardDocument doc(threeTiles());
        std::vector<QUuid> ids;
        for (const Tile& t : doc.board().tiles)
            ids.push_back(t.id);
        ids.push_back(extra.id);
        Recorder rec(doc, ids);
        doc.edit([&](BoardDocument::Edit& e) { c.edit(e, ids); });
        std::vector<std::string> expected = c.lines;
        expected.push_back("changed 1");
        EXPECT_EQ(rec.lines, expected) << c.name;
        EXPECT_EQ(doc.revision(), 1) << c.name;
    }
}

// Card payloads are shared between copies of a board: an edit through the document changes the
// live board only, and a copy taken before it (a save in flight, a snapshot) keeps its cards.
TEST(BoardDocument, ACardEditLeavesEarlierCopiesOfTheBoardAlone)
{
    Board start = threeTiles();
    start.tiles[0].kanban = Kanban();
    start.tiles[1].checklist = Checklist{{{QUuid::createUuid(), QStringLiteral("ship"), false, std::nullopt}}};
    BoardDocument doc(start);
    const Board before = doc.board();
    ASSERT_EQ(before, start);

    const QUuid kanbanTile = start.tiles[0].id;
    const QUuid listTile = start.tiles[1].id;
    Kanban::Card card;
    card.title = QStringLiteral("new");
    ASSERT_TRUE(doc.editTile(kanbanTile, Part::payload, [&](Tile& t) { t.kanban->columns[1].cards.push_back(card); }));
    ASSERT_TRUE(doc.editTile(listTile, Part::payload, [](Tile& t) { t.checklist->items[0].done = true; }));

    EXPECT_EQ(before, start);
    EXPECT_TRUE(before.tile(kanbanTile)->kanban->columns[1].cards.empty());
    EXPECT_FALSE(before.tile(listTile)->checklist->items[0].done);
    EXPECT_EQ(doc.board().tile(kanbanTile)->kanban->columns[1].cards.size(), 1u);
    EXPECT_TRUE(doc.board().tile(listTile)->checklist->items[0].done);
    EXPECT_NE(doc.board(), before);

    // Equal contents are equal boards, however they were built.
    Board rebuilt = before;
    rebuilt.tiles[0].kanban = *before.tiles[0].kanban;
    rebuilt.tiles[1].checklist = *before.tiles[1].checklist;
    EXPECT_EQ(rebuilt, before);
    ASSERT_TRUE(doc.editTile(listTile, Part::payload, [](Tile& t) { t.checklist->items[0].done = false; }));
    ASSERT_TRUE(doc.editTile(kanbanTile, Part::payload, [](Tile& t) { t.kanban->columns[1].cards.clear(); }));
    EXPECT_EQ(doc.board(), before);
}

// A view of one tile follows that tile alone: an edit of another tile never wakes it, however
// many tiles are followed; a follower goes with its context; a tile taken away and brought back
// keeps its followers.
TEST(BoardDocument, AnEditWakesOnlyTheFollowersOfItsTile)
{
    Board board;
    for (int i = 0; i < 50; ++i)
        board.tiles.push_back(tileAt(QStringLiteral("T%1").arg(i), QRectF(i * 200, 0, 100, 100)));
    BoardDocument doc(board);
    std::vector<QUuid> ids;
    for (const Tile& t : doc.board().tiles)
        ids.push_back(t.id);
    std::vector<int> woken(ids.size(), 0);
    std::vector<std::unique_ptr<QObject>> views;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        views.push_back(std::make_unique<QObject>());
        TileFollowers::of(doc).subscribe(ids[i], views.back().get(), [&woken, i] { ++woken[i]; });
    }
    // A second follower of tile 7, told the parts.
    QObject second;
    Parts told;
    TileFollowers::of(doc).subscribe(ids[7], &second, [&told](Parts parts) { told = parts; });
    EXPECT_EQ(TileFollowers::of(doc).followed(), qsizetype(ids.size()));

    const auto wokenOnly = [&](std::vector<std::size_t> which) {
        std::vector<int> expected(ids.size(), 0);
        for (std::size_t i : which)
            expected[i] = 1;
        const bool same = woken == expected;
        std::fill(woken.begin(), woken.end(), 0);
        return same;
    };
    doc.editTile(ids[7], Part::payload, [](Tile& t) { t.text = "edited"; });
    EXPECT_TRUE(wokenOnly({7}));
    EXPECT_EQ(told, Parts(Part::payload));
    doc.edit([&](BoardDocument::Edit& e) {
        e.tile(ids[3], Part::frame)->frame.translate(1, 0);
        e.tile(ids[40], Part::title)->title = "x";
    });
    EXPECT_TRUE(wokenOnly({3, 40}));
    // Inserted tiles, the viewport and a replaced board have their own signals.
    doc.edit([&](BoardDocument::Edit& e) {
        e.insert(tileAt("new", QRectF(0, 500, 10, 10)));
        e.viewport().zoom = 2;
    });
    EXPECT_TRUE(wokenOnly({}));

    views[12].reset();
    doc.editTile(ids[12], Part::payload, [](Tile& t) { t.text = "nobody looks"; });
    EXPECT_TRUE(wokenOnly({}));

    const Tile kept = *doc.tile(ids[20]);
    doc.edit([&](BoardDocument::Edit& e) { e.remove(ids[20]); });
    doc.edit([&](BoardDocument::Edit& e) { e.insert(kept); });
    doc.editTile(ids[20], Part::payload, [](Tile& t) { t.text = "back"; });
    EXPECT_TRUE(wokenOnly({20}));
}

// What a card shows of the tiles it links follows the transactions that may change it, and
// only on the cards concerned: a rename wakes the cards linking the renamed tile (themselves or
// through a group), a card's own links wake that card, and the groups or tiles coming and going
// wake every card. Each row runs one transaction on a fresh board and names the cards woken
// once each, and the tiles reported as retitled.
TEST(BoardDocument, LinkFollowersWakeTheCardsALinkedTileConcerns)
{
    // Agents X, Y, Z; Y is in group G; card A links X, card B links G, card C links X and G,
    // card D links nothing.
    enum { X, Y, Z, A, B, C, D };
    const char* names = "XYZABCD";
    struct Row {
        std::string name;
        std::function<void(BoardDocument::Edit&, const std::vector<QUuid>&)> edit;
        std::string woken;      // card letters, in any order
        std::string retitled;   // tile letters
    };
    const std::vector<Row> rows = {
        {"rename X", [](auto& e, auto& id) { e.rename(id[X], "X2"); }, "AC", "X"},
        {"rename Y (in a linked group)", [](auto& e, auto& id) { e.rename(id[Y], "Y2"); }, "BC", "Y"},
        {"rename Z, linked by none", [](auto& e, auto& id) { e.rename(id[Z], "Z2"); }, "", "Z"},
        {"rename a card", [](auto& e, auto& id) { e.rename(id[D], "D2"); }, "", "D"},
        {"rename X and Y at once", [](auto& e, auto& id) {
             e.rename(id[X], "X2");
             e.rename(id[Y], "Y2");
         }, "ABC", "XY"},
        {"link D to Z", [](auto& e, auto& id) { e.tile(id[D], Part::links)->links = std::vector<QUuid>{id[Z]}; }, "D", ""},
        {"A's payload", [](auto& e, auto& id) { e.tile(id[A], Part::payload)->text = "x"; }, "", ""},
        {"move X", [](auto& e, auto& id) { e.tile(id[X], Part::frame)->frame.translate(5, 0); }, "", ""},
        {"the groups", [](auto& e, auto& id) { e.group({id[Z]}, "H"); }, "ABCDXYZ", ""},
        {"a tile arrives", [](auto& e, auto&) { e.insert(tileAt("new", QRectF(0, 900, 10, 10))); }, "ABCDXYZ", ""},
        {"remove X (pruning A's and C's links)", [](auto& e, auto& id) { e.remove(id[X]); }, "ABCDXYZ", ""},
        {"the board replaced", [](auto& e, auto&) { e.whole().name = "other"; }, "ABCDXYZ", ""},
    };
    for (const Row& row : rows) {
        Board board;
        for (int i = 0; i < 7; ++i)
            board.tiles.push_back(tileAt(QString(QLatin1Char(names[i])), QRectF(i * 200, 0, 100, 100)));
        std::vector<QUuid> id;
        for (const Tile& t : board.tiles)
            id.push_back(t.id);
        Board::Group g;
        g.name = "G";
        g.members = {id[Y]};
        board.groups = std::vector<Board::Group>{g};
        board.tiles[A].links = std::vector<QUuid>{id[X]};
        board.tiles[B].links = std::vector<QUuid>{g.id};
        board.tiles[C].links = std::vector<QUuid>{id[X], g.id};
        BoardDocument doc(board);
        TileFollowers& followers = TileFollowers::of(doc);
        std::string woken, retitled;
        for (int i = 0; i < 7; ++i)
            followers.subscribeLinks(id[std::size_t(i)], &doc, [&woken, i, names] { woken += names[i]; });
        QObject::connect(&followers, &TileFollowers::linksChanged, [&] {
            for (int i = 0; i < 7; ++i)
                if (followers.retitled().contains(id[std::size_t(i)]))
                    retitled += names[i];
        });
        doc.edit([&](BoardDocument::Edit& e) { row.edit(e, id); });
        std::sort(woken.begin(), woken.end());
        EXPECT_EQ(woken, row.woken) << row.name;
        EXPECT_EQ(retitled, row.retitled) << row.name;
        EXPECT_TRUE(followers.retitled().isEmpty()) << row.name;
    }
}

TEST(BoardDocument, EmptyTransactionsAndMissingTilesChangeNothing)
{
    BoardDocument doc(threeTiles());
    Recorder rec(doc, {});
    doc.edit([](BoardDocument::Edit&) {});
    EXPECT_FALSE(doc.editTile(QUuid::createUuid(), Part::title, [](Tile& t) { t.title = "x"; }));
    EXPECT_FALSE(doc.edit([](BoardDocument::Edit& e) { return e.remove(QUuid::createUuid()); }));
    doc.edit([](BoardDocument::Edit& e) { e.rename(QUuid::createUuid(), "x"); });
    // A tile inserted and removed again in one transaction was never there for anyone.
    doc.edit([](BoardDocument::Edit& e) { e.remove(e.insert(Tile{}).id); });
    EXPECT_TRUE(rec.lines.empty());
    EXPECT_EQ(doc.revision(), 0);
}

// Lookups by id follow every kind of change: each step runs on the document (the index is whole
// when it starts, since the step before ended with lookups), then every tile of the board is
// found where the board has it (the first of tiles sharing an id) and a removed one is not found
// at all. Inside an edit, lookups see the edit so far.
TEST(BoardDocument, LookupsByIdFollowTheBoard)
{
    BoardDocument doc(threeTiles());
    const QUuid first = doc.board().tiles[0].id;
    const QUuid renamedId = QUuid::createUuid();
    QUuid given;  // an id given to a tile through a handle
    // Inside an edit: `id` is found, and it is the tile of the board with that id.
    const auto foundInside = [&doc](const QUuid& id) {
        const Tile* t = doc.tile(id);
        return t && t == doc.board().tile(id);
    };
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"nothing yet", [] {}},
        {"insert", [&] { doc.edit([](BoardDocument::Edit& e) { e.insert(tileAt("T3", QRectF(0, 500, 100, 100))); }); }},
        {"remove the first", [&] { doc.edit([&](BoardDocument::Edit& e) { e.remove(first); }); }},
        {"replace", [&] { doc.replace(threeTiles()); }},
        {"insert and look up in one edit", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 const QUuid id = e.insert(tileAt("T4", QRectF(0, 900, 100, 100))).id;
                 ASSERT_NE(doc.tile(id), nullptr);
                 EXPECT_EQ(doc.tile(id)->title, "T4");
             });
         }},
        {"edit tiles in place", [&] {
             doc.editTile(doc.board().tiles[1].id, Part::title, [](Tile& t) { t.title = "edited"; });
             doc.edit([&](BoardDocument::Edit& e) { e.rename(doc.board().tiles[2].id, "renamed"); });
         }},
        {"insert a tile sharing an id, then look up", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 Tile copy = doc.board().tiles[0];
                 copy.title = "second of its id";
                 e.insert(copy);
                 EXPECT_EQ(doc.tile(copy.id), &doc.board().tiles[0]);
             });
         }},
        {"remove a tile, then look up the ones after it", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 e.remove(doc.board().tiles[0].id);  // with its copy at the end
                 for (const Tile& t : doc.board().tiles)
                     EXPECT_TRUE(foundInside(t.id)) << t.title.toStdString();
             });
         }},
        {"add through the board operations", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 const auto id = e.add(Agent::catalog().front());
                 ASSERT_TRUE(id);
                 EXPECT_TRUE(foundInside(*id));
                 e.addNote("notes/a.md", "A note");
                 EXPECT_TRUE(foundInside(doc.board().tiles.back().id));
             });
         }},
        {"group and ungroup", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 e.group({doc.board().tiles[1].id, doc.board().tiles[2].id}, "Two");
                 e.ungroup({doc.board().tiles[0].id});
             });
         }},
        {"give a tile another id through its handle", [&] {
             given = doc.board().tiles[1].id;
             doc.edit([&](BoardDocument::Edit& e) {
                 e.tile(given, Part::other)->id = renamedId;
                 EXPECT_TRUE(foundInside(renamedId));
                 EXPECT_EQ(doc.tile(given), nullptr);
             });
             EXPECT_EQ(doc.tile(given), nullptr);
         }},
        {"rewrite the whole board in an edit", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 std::reverse(e.whole().tiles.begin(), e.whole().tiles.end());
                 for (const Tile& t : doc.board().tiles)
                     EXPECT_TRUE(foundInside(t.id)) << t.title.toStdString();
             });
         }},
        {"remove two tiles in one edit, looking up between", [&] {
             doc.edit([&](BoardDocument::Edit& e) {
                 const QUuid a = doc.board().tiles[0].id, b = doc.board().tiles[2].id;
                 e.remove(a);
                 EXPECT_TRUE(foundInside(b));
                 e.remove(b);
                 EXPECT_EQ(doc.tile(b), nullptr);
             });
         }},
    };
    for (const auto& [name, step] : steps) {
        step();
        for (const Tile& t : doc.board().tiles)
            EXPECT_EQ(doc.tile(t.id), doc.board().tile(t.id)) << name;
        EXPECT_EQ(doc.tile(first), doc.board().tile(first)) << name;
        if (!given.isNull())
            EXPECT_EQ(doc.tile(given), nullptr) << name;
        EXPECT_EQ(doc.tile(QUuid::createUuid()), nullptr) << name;
    }
    EXPECT_NE(doc.tile(renamedId), nullptr);
    // Of two tiles sharing an id, the first is the one found.
    Board twice = threeTiles();
    twice.tiles.push_back(twice.tiles[0]);
    twice.tiles.back().title = "copy";
    BoardDocument dup(twice);
    EXPECT_EQ(dup.tile(twice.tiles[0].id), &dup.board().tiles[0]);
}

TEST(BoardDocument, NestedEditsJoinAndHandlersStartTheirOwn)
{
    BoardDocument doc(threeTiles());
    const QUuid a = doc.board().tiles[0].id;
    const QUuid b = doc.board().tiles[1].id;
    Recorder rec(doc, {a, b});

    // An edit inside an edit is part of it: one revision, one "changed".
    doc.edit([&](BoardDocument::Edit& e) {
        e.tile(a, Part::title)->title = "outer";
        doc.editTile(b, Part::title, [](Tile& t) { t.title = "inner"; });
    });
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"tile 0 2", "follow 0 2", "tile 1 2", "follow 1 2", "links", "changed 1"}));

    // A handler that edits in answer to a signal makes the next revision, after this one.
    rec.lines.clear();
    bool once = true;
    QObject::connect(&doc, &BoardDocument::changed, [&](qint64) {
        if (std::exchange(once, false))
            doc.editTile(b, Part::frame, [](Tile& t) { t.frame.translate(1, 1); });
    });
    doc.editTile(a, Part::frame, [](Tile& t) { t.frame.translate(1, 1); });
    EXPECT_EQ(rec.lines,
              (std::vector<std::string>{"tile 0 1", "follow 0 1", "changed 2", "tile 1 1", "follow 1 1", "changed 3"}));
    EXPECT_EQ(doc.board().tiles[1].title, "inner");
}

TEST(BoardDocument, PlacementInputsAreEachDocumentsOwn)
{
    Board board = threeTiles();
    board.tiles.clear();
    board.groups.reset();
    board.tiles.push_back(tileAt("far", QRectF(0, 0, 10, 10)));
    BoardDocument doc(board);
    BoardDocument other(board);
    doc.setDrawings({QRectF(12110, 12080, 700, 500)});
    doc.setViewSize(QSizeF(1440, 900));

    const auto a = doc.edit([](BoardDocument::Edit& e) { return e.add(Agent::catalog().front()); });
    const auto b = other.edit([](BoardDocument::Edit& e) { return e.add(Agent::catalog().front()); });
    ASSERT_TRUE(a && b);
    EXPECT_EQ(other.tile(*b)->frame.topLeft(), QPointF(12110, 12080)) << "no drawings on the other board";
    EXPECT_FALSE(doc.tile(*a)->frame.intersects(QRectF(12110, 12080, 700, 500)));
}

std::optional<Board> savedBoard(const Board& board)
{
    const std::string path = BoardStore::dir().toStdString() + "/" + uuidText(board.id) + ".json";
    const std::string bytes = test::readFile(path);
    if (bytes.empty())
        return std::nullopt;
    return decodeBoard(bytes);
}

TEST(BoardSaver, WritesOncePerBurstAndTheViewportToo)
{
    BoardDocument doc(threeTiles());
    const QUuid a = doc.board().tiles[0].id;
    BoardSaver saver(&doc);
    QSignalSpy saved(&saver, &BoardSaver::saved);

    // A burst of edits in one turn of the loop: one write, of the last state.
    for (int i = 1; i <= 20; ++i)
        doc.editTile(a, Part::frame, [&](Tile& t) { t.frame.moveLeft(i); });
    EXPECT_TRUE(saver.pending());
    EXPECT_FALSE(savedBoard(doc.board())) << "nothing written before the wait ends";
    ASSERT_TRUE(saved.wait(5000));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved[0][0].toLongLong(), 20);
    auto onDisk = savedBoard(doc.board());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->tile(a)->frame.left(), 20);
    EXPECT_FALSE(saved.wait(2 * BoardSaver::kDelay.count())) << "one burst, one write";

    // Scrolling is saved as well: the viewport is in the file.
    doc.edit([](BoardDocument::Edit& e) { e.viewport().origin = QPointF(500, 600); });
    ASSERT_TRUE(saved.wait(5000));
    onDisk = savedBoard(doc.board());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->viewport.origin, QPointF(500, 600));
}

TEST(BoardSaver, APendingSaveIsWrittenWhenTheSaverGoes)
{
    BoardDocument doc(threeTiles());
    {
        BoardSaver saver(&doc);
        doc.edit([](BoardDocument::Edit& e) { e.rename(e.board().tiles[0].id, "Last words"); });
        ASSERT_TRUE(saver.pending());
    }
    const auto onDisk = savedBoard(doc.board());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->tiles[0].title, "Last words");
}

} // namespace
