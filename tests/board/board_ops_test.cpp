/*
 * Runs board operations on a small in-memory board and checks the resulting tiles, groups and
 * links against hand-worked numbers. The shared fixture supplies a board with a repository path
 * and a placement, and its helpers append tiles and groups for the calls under test. Placement
 * cases pin exact coordinates, so they depend on the viewport and view size staying at the assumed
 * values. Group, rename and removal cases check ids and order, including what becomes of
 * references to things that no longer exist. The worktree cases at the end run real git in a
 * temporary folder, with HOME redirected before the repository is created and restored afterwards.
 */
#include "board/board_ops.h"

#include "board/agent.h"
#include "board/board.h"
#include "git/worktrees.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/test_env.h"

#include <cstdlib>
#include <stdexcept>

using namespace vesk;

namespace {

// The placement geometry every case below assumes: viewport origin (12000, 12000), zoom 1,
// view 1440 x 900, so the placement area is (12110, 12080, 1240 x 650).
class BoardOpsTest : public ::testing::Test {
protected:
    // The path has a space and a trailing slash on purpose: tests that read a new tile's cwd
    // expect the space intact and the slash gone.
    void SetUp() override { board.repo = QUrl::fromLocalFile(QStringLiteral("/home/me/my app/")); }

    // Returns a reference into board.tiles, which the next addTile may invalidate because
    // push_back can reallocate. Callers therefore copy the id at once, or finish editing the tile
    // before adding another. The id is whatever a default Tile carries, and lookups rely on ids
    // being distinct. Without a frame the tile is an empty rectangle at (0, 0).
    Tile& addTile(const QString& kind, const QString& title, QRectF frame = {})
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        t.frame = frame;
        board.tiles.push_back(t);
        return board.tiles.back();
    }

    // Appends a group directly, bypassing the operations under test, so a test can set up states
    // such as a tile in two groups or members that match no tile. The returned reference has the
    // same short life as the one from addTile.
    Board::Group& addGroup(const QString& name, std::vector<QUuid> members)
    {
        // The group list is optional, and some tests tell an absent list from an empty one, so it
        // is created only when a first group is needed.
        if (!board.groups)
            board.groups.emplace();
        Board::Group g;
        g.name = name;
        g.members = std::move(members);
        board.groups->push_back(g);
        return board.groups->back();
    }

    // Looks a tile up by id, so tests need not depend on positions after an operation. An unknown
    // id throws, which GoogleTest reports as a failure of the running test instead of letting it
    // read a wrong tile.
    const Tile& tile(const QUuid& id) const
    {
        for (const Tile& t : board.tiles)
            if (t.id == id)
                return t;
        throw std::runtime_error("no such tile");
    }

    Board board;
    BoardOps::Placement place;  // a 1440 x 900 view, no drawings
};

// The catalog's order matters here: the tests expect entry 0 to produce kind "claude" and entry 1
// the command "codex".
const Agent& claude() { return Agent::catalog().at(0); }
const Agent& codex() { return Agent::catalog().at(1); }

// --- Placement --------------------------------------------------------------------------

TEST_F(BoardOpsTest, FreeOriginFollowsTheWorkedExamples)
{
    struct Case {
        const char* name;
        std::vector<QRectF> tiles;
        std::vector<QRectF> avoiding;
        QSizeF size;
        QPointF expected;
    };
    // Fills the area's top left corner. With the 40 gap, the next column starts at 12110 + 640 +
    // 40 = 12790 and the next row at 12080 + 420 + 40 = 12540. That leaves 560 to the right and
    // 190 below, too little for another 640 x 420 tile, while 300 x 200 fits on the right only.
    const QRectF big(12110, 12080, 640, 420);
    // The empty-board result centres the tile: the area's centre is (12730, 12405), and taking off
    // half of 640 x 420 gives (12410, 12195). Centring 2000 x 1000 would start left of and above
    // the area, so the area's corner is used. When nothing fits, the spot right of the tile wins
    // because its centre is about 397 from the area's centre, against about 457 for the spot
    // below.
    const std::vector<Case> cases = {
        {"empty board: centred fallback", {}, {}, {640, 420}, {12410, 12195}},
        {"nothing fits: free candidate nearest the centre", {big}, {}, {640, 420}, {12790, 12080}},
        {"fits right of the tile", {big}, {}, {300, 200}, {12790, 12080}},
        {"below the smaller tile", {big, {12790, 12080, 300, 200}}, {}, {300, 200}, {12790, 12320}},
        {"a drawing counts like a tile", {}, {big}, {300, 200}, {12790, 12080}},
        {"larger than the area on an empty board: area corner", {}, {}, {2000, 1000}, {12110, 12080}},
        // Candidates (12250, 12095) and (12940, 12080) share row 302: x decides, not y.
        {"same row ordered by x", {{12110, 12095, 100, 100}, {12800, 12080, 100, 100}}, {}, {100, 100},
         {12250, 12095}},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's board, so the tiles of the previous case must go first.
        board.tiles.clear();
        for (const QRectF& f : c.tiles)
            addTile("note", "n", f);
        EXPECT_EQ(BoardOps::freeOrigin(board, place.view, c.size, c.avoiding), c.expected) << c.name;
    }
}

TEST_F(BoardOpsTest, PlacementAreaScalesWithZoomAndKeepsAMinimumWidth)
{
    // Zoom 0.5: A = (12220, 12160, 2480 x 1300), centre (13460, 12810).
    board.viewport.zoom = 0.5;
    // The margins and the area are screen sizes divided by the zoom, but the tile size is not:
    // 13460 - 320 = 13140 and 12810 - 210 = 12600.
    EXPECT_EQ(BoardOps::freeOrigin(board, place.view, {640, 420}, {}), QPointF(13140, 12600));

    // A 300-point-wide view still gives an area 200 wide: centre x = 12110 + 100.
    board.viewport.zoom = 1;
    // The side margins take 200 of the view's width (1440 leaves 1240), so 300 would leave only
    // 100 and the minimum of 200 applies. The x is then 12210 - 50 = 12160, and the height is
    // unaffected: 12405 - 50 = 12355.
    place.view = QSizeF(300, 900);
    EXPECT_EQ(BoardOps::freeOrigin(board, place.view, {100, 100}, {}), QPointF(12160, 12355));
}

TEST_F(BoardOpsTest, OccupiedListsTilesThenGroupHalos)
{
    const QUuid a = addTile("note", "a", {100, 200, 50, 60}).id;
    const QUuid b = addTile("note", "b", {300, 100, 40, 40}).id;
    addGroup("gone", {QUuid::createUuid()});
    // Members are listed out of tile order and mixed with an unknown id, so the halo must come
    // from the members that exist, whatever their order.
    addGroup("team", {b, QUuid::createUuid(), a});

    const auto rects = BoardOps::occupied(board);
    ASSERT_EQ(rects.size(), 3u);  // the group whose members are all gone adds nothing
    EXPECT_EQ(rects[0], QRectF(100, 200, 50, 60));
    EXPECT_EQ(rects[1], QRectF(300, 100, 40, 40));
    // Union (100, 100)-(340, 260): 14 left, right and below, 34 above.
    EXPECT_EQ(rects[2], QRectF(86, 66, 268, 208));
}

TEST_F(BoardOpsTest, GroupHaloKeepsNewTilesClear)
{
    // Alone, the tile leaves the area's corner free for a 300 x 100 tile. As a group member
    // its halo reaches 34 higher and blocks the corner; the first spot in reading order is
    // then right of the halo, level with its top.
    const QUuid t = addTile("note", "a", {12110, 12200, 300, 100}).id;
    // The new tile would end at y 12180, exactly 20 above the existing one, and that gap is
    // enough. The halo's top at 12200 - 34 = 12166 removes it. The next spot's x is the halo's
    // right edge plus the usual gap: 12110 + 300 + 14 + 40 = 12464.
    EXPECT_EQ(BoardOps::freeOrigin(board, place.view, {300, 100}, {}), QPointF(12110, 12080));
    addGroup("team", {t});
    EXPECT_EQ(BoardOps::freeOrigin(board, place.view, {300, 100}, {}), QPointF(12464, 12166));
}

// --- Adding tiles -----------------------------------------------------------------------

TEST_F(BoardOpsTest, AddNumbersConsolesByTheLargestTrailingNumberOfTheirKind)
{
    struct Case {
        std::vector<std::pair<QString, QString>> existing;  // kind, title
        const Agent* agent;
        QString expected;
    };
    // The last word must parse as a signed 64-bit integer, or the title is ignored; with no number
    // left, counting starts at 1. The largest number found is used even when negative, so -3 gives
    // -2 and not 1. The largest 64-bit value still yields its successor without wrapping, while a
    // title one above it no longer parses and gives 1.
    const std::vector<Case> cases = {
        {{{"claude", "Claude 1"}, {"claude", "Claude 3"}, {"codex", "Codex 9"}}, &claude(), "Claude 4"},
        {{{"claude", "Claude 1"}, {"claude", "Claude 3"}, {"codex", "Codex 9"}}, &codex(), "Codex 10"},
        {{{"claude", "Claude"}, {"claude", "Claude x2"}}, &claude(), "Claude 1"},
        {{{"claude", "Claude\t2"}}, &claude(), "Claude 1"},           // only spaces split words
        {{{"claude", "Frontend 7"}}, &claude(), "Claude 8"},          // any first words
        {{{"codex", "Claude 50"}}, &claude(), "Claude 1"},            // other kinds do not count
        {{{"claude", "  Claude   +5  "}}, &claude(), "Claude 6"},
        {{{"claude", "Claude -3"}}, &claude(), "Claude -2"},
        {{{"claude", "Claude 2"}, {"claude", "Claude 99999999999999999999"}}, &claude(), "Claude 3"},
        {{{"claude", "Claude 9223372036854775807"}}, &claude(), "Claude 9223372036854775808"},
        {{{"claude", "Claude 9223372036854775808"}}, &claude(), "Claude 1"},
    };
    for (const Case& c : cases) {
        board.tiles.clear();
        for (const auto& [kind, title] : c.existing)
            addTile(kind, title, {0, 0, 10, 10});
        const auto id = BoardOps::add(board, place, *c.agent);
        ASSERT_TRUE(id);
        EXPECT_EQ(board.tiles.back().title, c.expected) << c.expected.toStdString();
    }
}

TEST_F(BoardOpsTest, AddFillsTheNewConsole)
{
    const QUuid profile = QUuid::createUuid();
    // The nullopt is the proposed origin: without one the tile goes to a free place, which on this
    // empty board is the centred spot.
    const auto id = BoardOps::add(board, place, claude(), QStringLiteral("claude --debug"), std::nullopt,
                                  QStringLiteral("Fix the build"), profile);
    ASSERT_TRUE(id);
    ASSERT_EQ(board.tiles.size(), 1u);
    const Tile& t = board.tiles.back();
    EXPECT_EQ(t.id, *id);
    EXPECT_EQ(t.kind, "claude");
    EXPECT_EQ(t.title, "Claude 1");
    EXPECT_EQ(t.command, "claude --debug");
    EXPECT_EQ(t.cwd, "/home/me/my app");
    EXPECT_EQ(t.frame, QRectF(12410, 12195, 640, 420));
    EXPECT_TRUE(t.sessionID);
    EXPECT_EQ(t.initialPrompt, QStringLiteral("Fix the build"));
    EXPECT_EQ(t.profile, profile);
    EXPECT_FALSE(t.links || t.worktree || t.file || t.lead);

    // With no optional arguments the agent's own command is used and prompt and profile stay
    // absent. A session id is given to the first agent but not to this one. This add may move the
    // tiles, so the earlier reference is not used after it.
    BoardOps::add(board, place, codex());
    const Tile& c = board.tiles.back();
    EXPECT_EQ(c.command, "codex");
    EXPECT_FALSE(c.sessionID);
    EXPECT_FALSE(c.initialPrompt);
    EXPECT_FALSE(c.profile);
}

TEST_F(BoardOpsTest, AddAndAddNoteNeedARepository)
{
    board.repo.reset();
    addTile("claude", "Claude 1");
    // The whole board is compared, so a refused call must leave no trace such as a half-filled
    // tile.
    const Board before = board;
    EXPECT_FALSE(BoardOps::add(board, place, claude()));
    BoardOps::addNote(board, place, "notes/plan.md", "Plan");
    EXPECT_EQ(board, before);
}

TEST_F(BoardOpsTest, AddUsesTheProposedOriginOnlyWhenItIsClear)
{
    // The halo of this one-member group spans x 12096 to 12224 and y 12046 to 12194. The cases
    // below measure from those edges, not from the tile's own.
    const QUuid member = addTile("note", "a", {12110, 12080, 100, 100}).id;
    addGroup("team", {member});
    place.drawings = {QRectF(20000, 20000, 500, 500)};

    struct Case {
        const char* name;
        QPointF origin;
        bool kept;
    };
    // A proposed origin needs 20 clear around tiles and halos; exactly 20 passes and 19 does not.
    // In the last case the 420-high console would end at 12046 - 20 - 419 + 420 = 12027, which is
    // 19 above the halo. Drawings do not reject a proposed origin, though they do count in the
    // automatic search.
    const std::vector<Case> cases = {
        {"far from everything", {15000, 15000}, true},
        {"over a drawing", {20100, 20100}, true},
        {"19 right of the tile's halo edge", {12110 + 114 + 19, 12080}, false},
        {"20 right of the tile's halo edge", {12110 + 114 + 20, 12080}, true},
        {"within 20 of the halo's top", {12110, 12080 - 34 - 20 - 419}, false},
    };
    for (const Case& c : cases) {
        // Each case adds to a copy, so the original board still lacks the new console. The
        // fallback position must be computed from that state, since the added tile would block its
        // own place.
        Board b = board;
        BoardOps::add(b, place, claude(), std::nullopt, c.origin);
        const QPointF at = b.tiles.back().frame.topLeft();
        if (c.kept)
            EXPECT_EQ(at, c.origin) << c.name;
        else
            EXPECT_EQ(at, BoardOps::freeOrigin(board, place.view, {640, 420}, place.drawings)) << c.name;
    }
}

TEST_F(BoardOpsTest, AddNoteAppendsANoteCardAtAFreePlace)
{
    addTile("note", "x", {12110, 12080, 640, 420});
    // This drawing sits on the spot right of the tile, at 12110 + 640 + 40 = 12790, so a search
    // that ignored drawings would choose a place that is taken.
    place.drawings = {QRectF(12790, 12080, 10, 10)};
    // Computed before the note is added, because afterwards the note itself would occupy the
    // place.
    const QPointF expected = BoardOps::freeOrigin(board, place.view, {520, 600}, place.drawings);

    BoardOps::addNote(board, place, "docs/plan.md", "Plan");
    ASSERT_EQ(board.tiles.size(), 2u);
    const Tile& t = board.tiles.back();
    EXPECT_EQ(t.kind, "note");
    EXPECT_EQ(t.title, "Plan");
    EXPECT_EQ(t.command, "");
    EXPECT_EQ(t.cwd, "/home/me/my app");
    EXPECT_EQ(t.file, QStringLiteral("docs/plan.md"));
    EXPECT_EQ(t.frame, QRectF(expected, QSizeF(520, 600)));
    EXPECT_FALSE(t.sessionID);
}

// --- Arranging --------------------------------------------------------------------------

TEST_F(BoardOpsTest, ArrangeLaysUngroupedTilesInRowsOfThree)
{
    std::vector<QUuid> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(addTile("claude", "c", {0, 0, 640, 420}).id);
    BoardOps::arrange(board, place.view);
    EXPECT_EQ(tile(ids[0]).frame.topLeft(), QPointF(12110, 12080));
    EXPECT_EQ(tile(ids[1]).frame.topLeft(), QPointF(12790, 12080));
    // The third column ends at 13470 + 640 = 14110, beyond the area's right edge of 13350. Rows
    // hold three tiles whatever the view's width.
    EXPECT_EQ(tile(ids[2]).frame.topLeft(), QPointF(13470, 12080));
    EXPECT_EQ(tile(ids[3]).frame.topLeft(), QPointF(12110, 12540));
    EXPECT_EQ(tile(ids[3]).frame.size(), QSizeF(640, 420));
}

TEST_F(BoardOpsTest, ArrangePlacesGroupBlocksFirstWithTheirExtraRoom)
{
    const QUuid loose = addTile("claude", "loose", {0, 0, 640, 420}).id;
    const QUuid a = addTile("claude", "a", {0, 0, 640, 420}).id;
    const QUuid b = addTile("claude", "b", {0, 0, 640, 420}).id;
    addGroup("empty", {QUuid::createUuid()});  // takes no room
    addGroup("team", {a, b});
    BoardOps::arrange(board, place.view);
    // A group block starts 40 lower to leave room above its tiles: 12080 + 40 = 12120. The next
    // block follows 70 below the group's tallest tile: 12120 + 420 + 70 = 12610. The loose tile
    // comes last although it was added first.
    EXPECT_EQ(tile(a).frame.topLeft(), QPointF(12110, 12120));
    EXPECT_EQ(tile(b).frame.topLeft(), QPointF(12790, 12120));
    EXPECT_EQ(tile(loose).frame.topLeft(), QPointF(12110, 12610));
    EXPECT_EQ(board.tiles[0].id, loose);  // tile order unchanged
}

TEST_F(BoardOpsTest, ArrangeAlignsRowsOnTheirTallestTile)
{
    std::vector<QUuid> ids;
    for (double h : {100.0, 300.0, 200.0, 50.0, 80.0})
        ids.push_back(addTile("note", "n", {0, 0, 100, h}).id);
    // A tile in two groups keeps the position of the later block.
    const QUuid shared = addTile("note", "s", {0, 0, 100, 100}).id;
    addGroup("first", {shared});
    addGroup("second", {ids[0], shared});
    // Moves the layout's start to (110, 80), which keeps the sums below short.
    board.viewport.origin = QPointF(0, 0);
    BoardOps::arrange(board, place.view);
    // Group "first" at y 80+40 = 120 (height 100) -> next block at 120+100+70 = 290.
    // Group "second": ids[0], shared at row y 330; next block at 330+100+70 = 500.
    EXPECT_EQ(tile(ids[0]).frame.topLeft(), QPointF(110, 330));
    EXPECT_EQ(tile(shared).frame.topLeft(), QPointF(250, 330));
    // The loose tiles form the last block. Columns advance by tile width plus 40 (110, 250, 390),
    // and the second row starts at 500 + 300 + 40 = 840, since the first of the three is 300 high.
    EXPECT_EQ(tile(ids[1]).frame.topLeft(), QPointF(110, 500));
    EXPECT_EQ(tile(ids[2]).frame.topLeft(), QPointF(250, 500));
    EXPECT_EQ(tile(ids[3]).frame.topLeft(), QPointF(390, 500));
    EXPECT_EQ(tile(ids[4]).frame.topLeft(), QPointF(110, 840));  // 40 below the tallest
}

// --- Groups -----------------------------------------------------------------------------

TEST_F(BoardOpsTest, GroupNameIsUniqueByNameKey)
{
    const QUuid team = addGroup("Team", {}).id;
    addGroup("Team 2", {});
    struct Case {
        QString wanted;
        std::optional<QUuid> except;
        QString expected;
    };
    // The key ignores case and white space, so "Team2" collides with "Team 2". Numbering starts at
    // 2 and skips taken names, which gives "Team 3" here. The result keeps the wanted spelling,
    // with spaces and tabs trimmed from its ends. Passing a group's own id as the exception lets
    // it keep its name.
    const std::vector<Case> cases = {
        {"Team", std::nullopt, "Team 3"},
        {"  team\t", std::nullopt, "team 3"},
        {"Team2", std::nullopt, "Team2 2"},     // same key as "Team 2"
        {"Team", team, "Team"},
        {"Design", std::nullopt, "Design"},
        {"\nTeam ", std::nullopt, "\nTeam 3"},  // a line break stays, though keys ignore it
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoardOps::groupName(board, c.wanted, c.except), c.expected) << c.wanted.toStdString();
}

TEST_F(BoardOpsTest, GroupTakesTilesOutOfOldGroupsAndFreesTheirNames)
{
    const QUuid a = addTile("claude", "a").id;
    const QUuid b = addTile("claude", "b").id;
    const QUuid c = addTile("claude", "c").id;
    const QUuid old = addGroup("Team", {a, b}).id;
    const QUuid keep = addGroup("Rest", {c, a}).id;
    board.tiles[2].links = std::vector<QUuid>{old, keep};

    // The order inside matters: the tiles leave their old groups first, "Team" empties and is
    // dropped, and only then is the new name made unique. Choosing the name earlier would have
    // given "team 2".
    BoardOps::group(board, {a, b}, "team", 3);
    ASSERT_TRUE(board.groups);
    ASSERT_EQ(board.groups->size(), 2u);
    EXPECT_EQ((*board.groups)[0].id, keep);
    EXPECT_EQ((*board.groups)[0].members, std::vector<QUuid>{c});
    const auto& made = (*board.groups)[1];
    EXPECT_EQ(made.name, "team");  // the old "Team" is gone, so its name is free
    EXPECT_EQ(made.members, (std::vector<QUuid>{a, b}));
    EXPECT_EQ(made.color, 3);
    EXPECT_EQ(board.tiles[2].links, std::vector<QUuid>{keep});  // pruned
}

TEST_F(BoardOpsTest, AnEmptyGroupLastsUntilTheNextGroupChange)
{
    const QUuid a = addTile("claude", "a").id;
    EXPECT_FALSE(board.groups);
    BoardOps::group(board, {}, "Empty", std::nullopt);
    ASSERT_TRUE(board.groups);
    ASSERT_EQ(board.groups->size(), 1u);
    EXPECT_TRUE(board.groups->front().members.empty());

    // The tile is in no group, yet the call still sweeps out empty groups. The list itself stays
    // present with nothing in it.
    BoardOps::leaveGroup(board, a);
    EXPECT_TRUE(board.groups && board.groups->empty());
}

TEST_F(BoardOpsTest, MoveMakesTheTileAMemberOfTheTargetOnly)
{
    const QUuid a = addTile("claude", "a").id;
    const QUuid b = addTile("claude", "b").id;
    addGroup("First", {a});
    const QUuid second = addGroup("Second", {a, b}).id;

    // The tile is taken out of every group, the target included, and then appended to the target.
    // That is why {a, b} becomes {b, a} and "First" disappears once empty.
    BoardOps::move(board, a, second);  // already in it: moves to the end
    ASSERT_EQ(board.groups->size(), 1u);  // "First" lost its only member
    EXPECT_EQ(board.groups->front().id, second);
    EXPECT_EQ(board.groups->front().members, (std::vector<QUuid>{b, a}));
}

TEST_F(BoardOpsTest, MoveToAMissingGroupChangesNothingAtAll)
{
    const QUuid a = addTile("claude", "a").id;
    // The dangling link shows that the call returns before any clean-up: had it pruned links, the
    // comparison with the earlier board would fail.
    board.tiles[0].links = std::vector<QUuid>{QUuid::createUuid()};  // dangling, not pruned
    addGroup("Team", {a});
    const Board before = board;
    BoardOps::move(board, a, QUuid::createUuid());
    EXPECT_EQ(board, before);

    board.groups.reset();
    BoardOps::move(board, a, QUuid::createUuid());
    EXPECT_FALSE(board.groups);
}

TEST_F(BoardOpsTest, UngroupRemovesGroupsHoldingAnyGivenTile)
{
    const QUuid a = addTile("claude", "a", {1, 2, 3, 4}).id;
    const QUuid b = addTile("claude", "b").id;
    addGroup("A", {b, a});
    const QUuid untouched = addGroup("B", {b}).id;
    const QUuid empty = addGroup("C", {}).id;
    board.tiles[1].links = std::vector<QUuid>{board.groups->front().id};

    // Only "A" holds the given tile. "B" stays although it shares a member with "A", and the empty
    // "C" stays too: unlike leaveGroup, this call does not sweep out empty groups.
    BoardOps::ungroup(board, {a});
    ASSERT_EQ(board.groups->size(), 2u);
    EXPECT_EQ((*board.groups)[0].id, untouched);
    EXPECT_EQ((*board.groups)[1].id, empty);
    EXPECT_EQ(board.tiles.size(), 2u);
    EXPECT_EQ(tile(a).frame, QRectF(1, 2, 3, 4));
    EXPECT_EQ(board.tiles[1].links, std::vector<QUuid>{});  // link to the removed group pruned
}

// --- Rename, remove, prune --------------------------------------------------------------

TEST_F(BoardOpsTest, RenameGivesAUniqueTrimmedTitle)
{
    addTile("claude", "Claude 1");
    addTile("note", "Plan");
    const QUuid t = addTile("claude", "Claude 2").id;
    struct Case {
        QString wanted;
        QString expected;
    };
    // Titles are compared without regard to case, and the suffix is added to the whole wanted
    // title. So "claude 1" becomes "claude 1 2"; its trailing number is not counted up.
    const std::vector<Case> cases = {
        {"   ", "Claude 2"},             // empty after trimming: unchanged
        {"claude 1", "claude 1 2"},
        {"Claude 2", "Claude 2"},        // its own title does not count
        {"\tplan ", "plan 2"},           // titles of every kind count
        {"Reviewer", "Reviewer"},
    };
    for (const Case& c : cases) {
        // A rename changes the tile, so the title is put back to make the cases independent of
        // their order.
        board.tiles[2].title = "Claude 2";
        BoardOps::rename(board, t, c.wanted);
        EXPECT_EQ(tile(t).title, c.expected) << c.wanted.toStdString();
    }
    const Board before = board;
    BoardOps::rename(board, QUuid::createUuid(), "Anything");
    EXPECT_EQ(board, before);
}

TEST_F(BoardOpsTest, RemoveDropsTheTileItsGroupAndEveryReferenceToIt)
{
    const QUuid lead = addTile("claude", "Lead").id;
    const QUuid other = addTile("claude", "Other").id;
    Tile& orch = addTile("orchestrator", "Orchestrator");
    orch.lead = lead;
    orch.links = std::vector<QUuid>{lead, other};
    addGroup("Leads", {lead});
    const QUuid team = addGroup("Team", {other, lead}).id;

    // Removing the tile empties "Leads", which is dropped, while "Team" survives with its other
    // member. The orchestrator moves from index 2 to index 1.
    BoardOps::remove(board, lead);
    ASSERT_EQ(board.tiles.size(), 2u);
    ASSERT_EQ(board.groups->size(), 1u);
    EXPECT_EQ(board.groups->front().id, team);
    EXPECT_EQ(board.groups->front().members, std::vector<QUuid>{other});
    const Tile& o = board.tiles[1];
    EXPECT_FALSE(o.lead);
    EXPECT_EQ(o.links, std::vector<QUuid>{other});
}

TEST_F(BoardOpsTest, PruneKeepsLinksToLiveTilesAndGroups)
{
    const QUuid a = addTile("claude", "a").id;
    const QUuid g = addGroup("Team", {a}).id;
    const QUuid gone = QUuid::createUuid();
    Tile& card = addTile("kanban", "Kanban");
    // The missing id appears twice, at both ends, so every occurrence has to go while the
    // surviving links keep their order.
    card.links = std::vector<QUuid>{gone, g, a, gone};
    // A lead may name a group as well as a tile, so this one survives pruning.
    card.lead = g;
    Tile& lonely = addTile("checklist", "Checklist");
    lonely.links = std::vector<QUuid>{gone};
    lonely.lead = gone;

    BoardOps::pruneLinks(board);
    EXPECT_EQ(board.tiles[1].links, (std::vector<QUuid>{g, a}));
    EXPECT_EQ(board.tiles[1].lead, g);
    EXPECT_EQ(board.tiles[2].links, std::vector<QUuid>{});  // present and empty, not absent
    EXPECT_FALSE(board.tiles[2].lead);
}

// --- Worktrees --------------------------------------------------------------------------

// A real repository in a temporary folder, with HOME (and so git's global configuration)
// pointed into that folder for the test's duration.
class IsolateTest : public BoardOpsTest {
protected:
    void SetUp() override
    {
        BoardOpsTest::SetUp();
        // Saved before any assertion can fail, because GoogleTest still runs TearDown after a
        // fatal failure in SetUp. It is copied into a string since the pointer from getenv may not
        // outlive the setenv below.
        if (const char* h = std::getenv("HOME"))
            oldHome = h;
        home = QString::fromStdString(dir.path()) + "/home";
        repo = QString::fromStdString(dir.path()) + "/repo";
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(repo));
        // Git refuses to commit without an identity, and the test folder's HOME has no other
        // configuration to supply one.
        test::writeFile(QString(home + "/.gitconfig").toStdString(),
                        "[user]\n\tname = Test\n\temail = test@example.com\n");
        ::setenv("HOME", home.toLocal8Bit().constData(), 1);
        // Naming the branch explicitly keeps the expected "main" independent of git's configured
        // default. The commit that follows is needed too: it gives new worktrees something to
        // check out, and its README is what the tests look for there.
        git({"init", "-q", "-b", "main"});
        test::writeFile(QString(repo + "/README").toStdString(), "hello\n");
        git({"add", "README"});
        git({"commit", "-q", "-m", "first"});
        // Replaces the made-up path set by the base fixture, so isolate works on the repository
        // just created.
        board.repo = QUrl::fromLocalFile(repo + "/");
    }
    // The environment belongs to the whole process, so later tests would otherwise run with a HOME
    // in the temporary folder. A variable that was unset before is unset again, not left empty.
    void TearDown() override
    {
        if (oldHome)
            ::setenv("HOME", oldHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        BoardOpsTest::TearDown();
    }

    // Runs git with a minimal environment, so the user's and the system's configuration cannot
    // change the outcome. A failed assertion here marks the test as failed but returns only from
    // this helper; the caller goes on.
    void git(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env;
        env.insert("HOME", home);
        env.insert("GIT_CONFIG_GLOBAL", home + "/.gitconfig");
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        env.insert("PATH", "/usr/bin:/bin");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(repo);
        p.start("/usr/bin/git", args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    test::TempDir dir;
    QString home;
    QString repo;
    // Empty when HOME was not set, which TearDown must tell apart from a HOME set to an empty
    // string.
    std::optional<std::string> oldHome;
};

TEST_F(IsolateTest, GivesEachNewConsoleItsOwnWorktreeAndTheTeammateNote)
{
    Tile& a = addTile("claude", "Claude 1");
    a.initialPrompt = "Review the parser";
    const QUuid aId = a.id;
    const QUuid bId = addTile("codex", "Codex 1").id;
    Tile& done = addTile("claude", "Claude 2");
    done.worktree = "vesk/claude-2";
    done.cwd = "/elsewhere";
    const Tile doneBefore = done;

    // Of the four ids, one tile already has a worktree and one id matches no tile; both are
    // skipped without stopping the rest, so the count is 2.
    const int made = BoardOps::isolate(board, {done.id, QUuid::createUuid(), aId, bId});
    EXPECT_EQ(made, 2);
    EXPECT_EQ(tile(doneBefore.id), doneBefore);

    for (const QUuid& id : {aId, bId}) {
        const Tile& t = tile(id);
        ASSERT_TRUE(t.worktree) << t.title.toStdString();
        EXPECT_TRUE(t.worktree->startsWith("vesk/"));
        EXPECT_TRUE(t.cwd.startsWith(repo + "/.vesk/worktrees/")) << t.cwd.toStdString();
        EXPECT_TRUE(QFileInfo::exists(t.cwd + "/README"));
    }
    EXPECT_NE(tile(aId).cwd, tile(bId).cwd);
    // The note follows an existing prompt after a single space, and becomes the whole prompt when
    // there was none. Its second argument is the branch checked out in the repository.
    EXPECT_EQ(tile(aId).initialPrompt,
              "Review the parser " + Worktrees::teammateNote(*tile(aId).worktree, "main"));
    EXPECT_EQ(tile(bId).initialPrompt, Worktrees::teammateNote(*tile(bId).worktree, "main"));

    // Isolating again finds nothing left to do.
    EXPECT_EQ(BoardOps::isolate(board, {aId, bId}), 0);
}

TEST_F(IsolateTest, NamesTheMainBranchAsBaseOnADetachedHead)
{
    // With no branch checked out there is no name to quote, so the note falls back to a general
    // phrase for the base.
    git({"checkout", "-q", "--detach"});
    const QUuid id = addTile("claude", "Claude 1").id;
    ASSERT_EQ(BoardOps::isolate(board, {id}), 1);
    EXPECT_EQ(tile(id).initialPrompt, Worktrees::teammateNote(*tile(id).worktree, "the main branch"));
}

TEST_F(IsolateTest, ChangesNothingWithoutAUsableRepository)
{
    addTile("claude", "Claude 1");
    const std::vector<QUuid> ids{board.tiles[0].id};

    board.repo.reset();
    Board before = board;
    EXPECT_EQ(BoardOps::isolate(board, ids), 0);
    EXPECT_EQ(board, before);

    // This folder lies beside the repository, not within it, so git does not reach that repository
    // by searching parent folders.
    const QString plain = QString::fromStdString(dir.path()) + "/plain";
    ASSERT_TRUE(QDir().mkpath(plain));
    board.repo = QUrl::fromLocalFile(plain + "/");
    before = board;
    EXPECT_EQ(BoardOps::isolate(board, ids), 0);
    EXPECT_EQ(board, before);
}

} // namespace
