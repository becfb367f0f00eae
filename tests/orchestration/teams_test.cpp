// Orchestrators and their teams: numbering and placing a new orchestrator, wiring, the
// membership rule, routing one input line; the registry's connect mode and the
// readers of the open board; and the commands that the open board carries out without a canvas.
#include "board/board_document.h"
#include "orchestration/canvas_command.h"
#include "orchestration/command_channel.h"
#include "orchestration/connect_mode.h"
#include "orchestration/open_board.h"
#include "orchestration/teams.h"

#include "board/board_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>


using namespace vesk;

namespace {

// Only kind, title and frame are set here. The id is the one a default-constructed Tile carries,
// and the tests below look tiles up by it, so two tiles built here must never share one.
Tile tileOf(const QString& kind, const QString& title, QRectF frame = {0, 0, 100, 100})
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = frame;
    return t;
}

// The repository folder is the point of this helper: adding an orchestrator and spawning a linked
// agent both refuse on a plain Board{}, as the ends of those two tests show.
Board repoBoard()
{
    Board b;
    b.repo = folderUrl(QStringLiteral("/home/me/app"));
    return b;
}

// Keeps the input order, so a comparison with an expected list checks the order of the tiles as
// well as which ones are there.
std::vector<QUuid> idsOf(const std::vector<Tile>& tiles)
{
    std::vector<QUuid> ids;
    for (const Tile& t : tiles)
        ids.push_back(t.id);
    return ids;
}

} // namespace

// The next number is one more than the highest number found in an orchestrator's title. Gaps are
// not filled: with 2 and 7 taken the answer is 8, not 3.
TEST(Teams, OrchestratorNumbers)
{
    // Extra spaces around the number are tolerated, so "Orchestrator  5 " counts as 5 and gives 6.
    // A word, a trailing letter or a missing number makes the title count for nothing, which
    // leaves the starting value 1. A sign is read as part of the number: -3 is the highest there
    // is in its case, so the next is -2.
    const struct {
        std::vector<QString> titles;
        qint64 next;
    } cases[] = {
        {{}, 1},
        {{"Orchestrator 2", "Orchestrator 7", "Team"}, 8},
        {{"Orchestrator  5 "}, 6},
        {{"Orchestrator five", "Orchestrator 5x", "Orchestrator"}, 1},
        {{"Orchestrator -3"}, -2},
        {{"Orchestrator +4"}, 5},
    };
    for (const auto& c : cases) {
        std::vector<Tile> tiles;
        for (const QString& title : c.titles)
            tiles.push_back(tileOf("orchestrator", title));
        tiles.push_back(tileOf("claude", "Claude 40")); // not an orchestrator: never counts
        EXPECT_EQ(Teams::nextOrchestratorNumber(tiles), c.next) << c.titles.size();
    }
}

// The requested point is used as the top left corner when the new tile fits there with its margin;
// otherwise the request still succeeds, but at a place that BoardOps picks.
TEST(Teams, AddOrchestratorAtAPointOrAFreePlace)
{
    Board board = repoBoard();
    board.tiles.push_back(tileOf("claude", "Claude 1", {1000, 1000, 640, 420}));
    BoardDocument doc(board);
    // The right edge of the claude tile: x 1000 plus width 640.
    const double right = 1640;

    // 30 points right of the tile: clear of its 20-point margin.
    const auto far = doc.edit([&](BoardDocument::Edit& e) { return Teams::addOrchestrator(e, QPointF(right + 30, 1000)); });
    ASSERT_TRUE(far);
    const Tile* o = doc.tile(*far);
    EXPECT_EQ(o->frame, QRectF(right + 30, 1000, 360, 440));
    EXPECT_EQ(o->kind, "orchestrator");
    EXPECT_EQ(o->title, "Orchestrator 1");
    EXPECT_EQ(o->cwd, "/home/me/app");
    // The list of links is present but empty, which differs from a tile that never had one.
    EXPECT_EQ(o->links, std::vector<QUuid>{});
    EXPECT_FALSE(o->lead || o->autopilot || o->sessionID);

    // 10 points from the tile: the free origin instead.
    const Board before = doc.board();
    const auto near = doc.edit([&](BoardDocument::Edit& e) { return Teams::addOrchestrator(e, QPointF(right + 10, 1000)); });
    ASSERT_TRUE(near);
    // The expected place is computed on the copy taken before the edit. On the board as it is now,
    // the new tile would itself occupy that place and push the answer elsewhere.
    EXPECT_EQ(doc.tile(*near)->frame.topLeft(),
              BoardOps::freeOrigin(before, doc.placement().view, QSizeF(360, 440), doc.placement().drawings));
    // Guards the check above: if the free origin happened to equal the requested point, the test
    // could not tell the two paths apart.
    EXPECT_NE(doc.tile(*near)->frame.topLeft(), QPointF(right + 10, 1000));
    EXPECT_EQ(doc.tile(*near)->title, "Orchestrator 2");

    // A board with no repository gives the new tile no folder to work in. The edit then returns
    // nothing, adds no tile and leaves the revision at 0.
    BoardDocument bare(Board{});
    EXPECT_FALSE(bare.edit([&](BoardDocument::Edit& e) { return Teams::addOrchestrator(e, QPointF(0, 0)); }));
    EXPECT_TRUE(bare.board().tiles.empty());
    EXPECT_EQ(bare.revision(), 0);
}

// The result tells whether the links changed, not whether a link now exists: both adding and
// removing return true.
TEST(Teams, ToggleLink)
{
    Board board = repoBoard();
    Tile owner = tileOf("orchestrator", "Orchestrator 1");
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // The board holds a copy, so the checks read board.tiles[0]; the local owner only supplies the
    // id.
    board.tiles.push_back(owner);

    // The target is a fresh id with no tile behind it, so toggling does not look the target up.
    // The first call also has to create the list, because a new tile has none.
    EXPECT_TRUE(Teams::toggleLink(board, owner.id, a));
    EXPECT_EQ(board.tiles[0].links, std::vector<QUuid>{a});
    EXPECT_TRUE(Teams::toggleLink(board, owner.id, a));
    EXPECT_EQ(board.tiles[0].links, std::vector<QUuid>{}) << "an emptied list stays present";

    // A tile cannot be linked to itself, and an owner that is not on the board cannot be changed.
    // Both return false and leave the list as it was.
    EXPECT_FALSE(Teams::toggleLink(board, owner.id, owner.id));
    EXPECT_FALSE(Teams::toggleLink(board, QUuid::createUuid(), a));
    EXPECT_EQ(board.tiles[0].links, std::vector<QUuid>{});

    // The duplicate is written in directly, since toggling would remove a link that is there
    // instead of adding it twice.
    board.tiles[0].links = std::vector<QUuid>{a, b, a};
    Teams::toggleLink(board, owner.id, a);
    EXPECT_EQ(board.tiles[0].links, (std::vector<QUuid>{b, a})) << "only the first occurrence goes";
}

TEST(Teams, MembershipRule)
{
    const Tile c1 = tileOf("claude", "Claude 1");
    const Tile c2 = tileOf("codex", "Codex 1");
    const Tile c3 = tileOf("gemini", "Gemini 1");
    const Tile note = tileOf("note", "Note");
    const Tile web = tileOf("web", "Web");
    const Tile shell = tileOf("shell", "Shell 1");
    const std::vector<Tile> tiles{c1, c2, c3, note, web, shell};
    // The note sits between the two agents so that expanding the group has to skip it and still
    // keep the agents in member order.
    Board::Group g{QUuid::createUuid(), "Team", {c1.id, note.id, c2.id}, {}};
    Board::Group inner{QUuid::createUuid(), "Inner", {c3.id}, {}};
    const QUuid deleted = QUuid::createUuid();

    // In the first case the group expands to c1, note, c2. The note is dropped, and the separate
    // link to c1 adds nothing because c1 is already in, so the team is c1, c2. In the second case
    // c3 is linked before the group and therefore comes first. The lead is not consulted at all:
    // with c1 as lead and only c2 linked, the team is c2.
    const struct {
        const char* name;
        std::vector<QUuid> links;
        std::optional<QUuid> lead;
        std::vector<QUuid> team;
    } cases[] = {
        {"group then a member again", {g.id, c1.id}, {}, {c1.id, c2.id}},
        {"link order", {c3.id, g.id}, {}, {c3.id, c1.id, c2.id}},
        {"deleted tile, web, note and shell count nothing", {deleted, web.id, note.id, shell.id}, {}, {}},
        {"a lead that is not wired is no member", {c2.id}, c1.id, {c2.id}},
        {"groups expand one level only", {inner.id}, {}, {c3.id}},
    };
    for (const auto& c : cases) {
        Tile o = tileOf("orchestrator", "Orchestrator 1");
        o.links = c.links;
        o.lead = c.lead;
        EXPECT_EQ(idsOf(Teams::commandedBy(o, tiles, {g, inner})), c.team) << c.name;
    }
    // Here the links are absent, not empty, and the rule must cope with that too.
    Tile unwired = tileOf("orchestrator", "Orchestrator 2");
    EXPECT_TRUE(Teams::commandedBy(unwired, tiles, {g}).empty());
}

// Routing with a small order language: "@a @b text" mentions a and b; a name stands for the
// agent tiles whose title key equals it.
TEST(Teams, RoutingOneInputLine)
{
    // The language is shared by the whole process, so it is saved here and put back at the end.
    // Keep to EXPECT in this test: a failing ASSERT would return early and leave the small
    // language in place for the tests that run later.
    auto& language = Teams::routeLanguage();
    const Teams::RouteLanguage saved = language;
    // No leading mention gives nullopt, which makes the line go to the whole team. "@Claude2 @all
    // fix it" gives the names Claude2 and all, and the text "fix it".
    language.mentions = [](const QString& line) -> std::optional<Teams::Mentions> {
        QStringList words = line.split(' ', Qt::SkipEmptyParts);
        Teams::Mentions m;
        while (!words.isEmpty() && words.first().startsWith('@'))
            m.names.push_back(words.takeFirst().mid(1));
        if (m.names.isEmpty())
            return std::nullopt;
        m.text = words.join(' ');
        return m;
    };
    // Spaces and case are ignored, so the title "Claude 2" and the mention "Claude2" both become
    // "claude2". The string is taken by value because remove changes it in place.
    const auto key = [](QString s) { return s.remove(' ').toLower(); };
    language.resolve = [key](const QString& name, const std::vector<Tile>& tiles, const std::vector<Board::Group>&) {
        std::vector<Tile> found;
        for (const Tile& t : tiles)
            if (key(t.title) == key(name) || (name == "all" && Teams::isAgentKind(t.kind)))
                found.push_back(t);
        return found;
    };

    const Tile c1 = tileOf("claude", "Claude 1");
    const Tile c2 = tileOf("claude", "Claude 2");
    const Tile outsider = tileOf("claude", "Claude 3");
    // The outsider is on the board but not in the team, which lets the two error messages be told
    // apart.
    const std::vector<Tile> members{c1, c2};
    const std::vector<Tile> all{c1, c2, outsider};

    // In the second case Claude2 is named first and so leads the result; "all" then adds c1
    // without repeating c2. The outsider is an agent as well, yet "all" neither includes it nor
    // reports an error, while naming it directly does. An unknown name gets a different message
    // from a known but unconnected one, and with either error no member is returned.
    const struct {
        QString line;
        std::vector<QUuid> to;
        QString text;
        std::optional<QString> error;
    } cases[] = {
        {"run the tests", {c1.id, c2.id}, "run the tests", {}},
        {"@Claude2 @all fix it", {c2.id, c1.id}, "fix it", {}},
        {"@Claude3 hello", {}, {}, QStringLiteral("@Claude3 is not connected to this orchestrator")},
        {"@Nobody hello", {}, {}, QStringLiteral("No agent @Nobody")},
    };
    for (const auto& c : cases) {
        const Teams::Route r = Teams::route(c.line, members, all, {});
        EXPECT_EQ(r.error, c.error) << c.line.toStdString();
        EXPECT_EQ(idsOf(r.members), c.to) << c.line.toStdString();
        if (!c.error) {
            EXPECT_EQ(r.text, c.text);
        }
    }
    language = saved;
}

TEST(ConnectMode, NotifiesOnChangeAndEndsWithItsBoard)
{
    OpenBoard open;
    ConnectMode o(open);
    int connecting = 0;
    QObject::connect(&o, &ConnectMode::connectingChanged, [&] { ++connecting; });

    Board board = repoBoard();
    board.tiles = {tileOf("orchestrator", "Orchestrator 1"), tileOf("claude", "Claude 1")};
    const QUuid orch = board.tiles[0].id;
    BoardDocument doc(board);
    open.setDocument(&doc);
    // Counting starts after the board is opened, so that whatever opening it signals does not mix
    // with the calls below.
    connecting = 0;

    // Setting the same tile twice signals once: the second call changes nothing.
    o.setConnecting(orch);
    o.setConnecting(orch);
    EXPECT_EQ(connecting, 1);

    // The tile in connect mode leaves the open board, by any road.
    doc.edit([&](BoardDocument::Edit& e) { e.remove(orch); });
    EXPECT_EQ(o.connecting(), std::nullopt);

    // The board replaced: connect mode ends with a tile that is not on the new one.
    o.setConnecting(board.tiles[1].id);
    // The saved board still has the claude tile under the same id, so the mode survives a
    // replacement that keeps its tile.
    doc.replace(board);
    EXPECT_EQ(o.connecting(), board.tiles[1].id) << "still on the board";
    doc.replace(repoBoard());
    EXPECT_EQ(o.connecting(), std::nullopt);

    // Another board: connect mode ends.
    doc.replace(board);
    // The mode has to be on again before the switch, or the final check would pass without testing
    // anything.
    o.setConnecting(board.tiles[1].id);
    BoardDocument other(repoBoard());
    open.setDocument(&other);
    EXPECT_EQ(o.connecting(), std::nullopt);
}

// Without a canvas the open board still takes the commands that need no question.
TEST(CommandChannel, CommandsWithoutACanvas)
{
    Board board = repoBoard();
    Tile orch = tileOf("orchestrator", "Orchestrator 1", {100, 100, 360, 440});
    Tile c1 = tileOf("claude", "Claude 1", {1000, 1000, 640, 420});
    Tile c2 = tileOf("claude", "Claude 2", {2000, 1000, 640, 420});
    Board::Group team{QUuid::createUuid(), "Team", {c1.id}, {}};
    // One link goes to a group and one to a tile, and the lead is the group. Dissolving the group
    // therefore has to clean up both fields without touching the link to c2.
    orch.links = std::vector<QUuid>{team.id, c2.id};
    orch.lead = team.id;
    board.tiles = {orch, c1, c2};
    board.groups = std::vector<Board::Group>{team};
    BoardDocument doc(board);
    using C = Canvas::Command;

    EXPECT_TRUE(CommandChannel::apply(doc, C::moveToGroup(c2.id, team.id)));
    // The moved tile is appended after the existing members.
    EXPECT_EQ(doc.board().groups->at(0).members, (std::vector<QUuid>{c1.id, c2.id}));
    EXPECT_TRUE(CommandChannel::apply(doc, C::leaveGroup(c2.id)));
    EXPECT_FALSE(CommandChannel::apply(doc, C::leaveGroup(c2.id))) << "in no group any more";

    EXPECT_TRUE(CommandChannel::apply(doc, C::ungroup(team.id)));
    // The list of groups stays present when its last group goes.
    EXPECT_TRUE(doc.board().groups->empty());
    EXPECT_EQ(doc.board().tiles.size(), 3u) << "the members stay";
    EXPECT_EQ(doc.tile(orch.id)->links, std::vector<QUuid>{c2.id}) << "no link to the vanished group";
    EXPECT_FALSE(doc.tile(orch.id)->lead);

    EXPECT_TRUE(CommandChannel::apply(doc, C::spawnLinked(orch.id)));
    const Tile& spawned = doc.board().tiles.back();
    EXPECT_EQ(spawned.kind, "claude");
    // The new agent stands 40 points to the right of its orchestrator with the tops aligned: x is
    // 100 + 360 + 40 = 500.
    EXPECT_EQ(spawned.frame.topLeft(), QPointF(100 + 360 + 40, 100));
    EXPECT_EQ(doc.tile(orch.id)->links, (std::vector<QUuid>{c2.id, spawned.id}));

    // Questions and the selection need the canvas; unknown ids change nothing.
    const auto revision = doc.revision();
    // The group was dissolved above, so closing it names an id that no longer exists. The kind is
    // printed as a number to show which command failed.
    for (const C& c : {C::rename(c1.id), C::newGroup(c1.id), C::isolate(c1.id), C::closeGroup(team.id),
                       C::ungroup(QUuid::createUuid()), C::toggleLink(QUuid::createUuid(), c1.id),
                       C::update(QUuid::createUuid(), [](Tile& t) { t.title = "x"; })})
        EXPECT_FALSE(CommandChannel::apply(doc, c)) << int(c.kind);
    // A refused command must not even raise the revision, which would look like an edit.
    EXPECT_EQ(doc.revision(), revision);

    BoardDocument bare(Board{});
    Tile lonely = tileOf("orchestrator", "Orchestrator 1");
    // The orchestrator is inserted directly, so it does exist and the missing repository is what
    // makes the spawn fail.
    bare.edit([&](BoardDocument::Edit& e) { e.insert(lonely); });
    EXPECT_FALSE(CommandChannel::apply(bare, C::spawnLinked(lonely.id))) << "no repository: nothing added";
    EXPECT_EQ(bare.board().tiles.size(), 1u);
}

// Readers read the open board where it lives: an edit is seen at once, with no copy to refresh.
TEST(OpenBoard, ReadersSeeTheOpenBoardAndHearItsEdits)
{
    // With no document open, board() still returns a usable empty board, so readers need no check
    // of their own.
    OpenBoard o;
    EXPECT_TRUE(o.board().tiles.empty()) << "no board open";
    EXPECT_TRUE(groupsIn(o.board()).empty());

    Board board = repoBoard();
    const Tile claude = tileOf("claude", "Claude 1");
    board.tiles = {claude};
    board.groups = std::vector<Board::Group>{{QUuid::createUuid(), "Team", {claude.id}, {}}};
    BoardDocument doc(board);
    BoardDocument other(repoBoard());

    // Held by pointer so that the test can destroy it halfway and see the listening end with it.
    auto context = std::make_unique<QObject>();
    int heard = 0;
    // Registered before any board is open, so opening one is itself the first thing heard.
    followBoardEdits(o, context.get(), [&] { ++heard; });
    o.setDocument(&doc);
    EXPECT_EQ(heard, 1) << "another board opened";
    EXPECT_EQ(o.board().tiles, doc.board().tiles);
    EXPECT_EQ(groupsIn(o.board()), *doc.board().groups);

    struct Case {
        const char* what;
        std::function<void()> edit;
        int heard;
    };
    // The cases run in order on the same document. Replacing the whole board has to stay last,
    // because the first case needs the claude tile that it removes. A change of the viewport is
    // not reported: tiles and groups stay as they were.
    const std::vector<Case> cases = {
        {"a tile's title", [&] { doc.editTile(claude.id, BoardDocument::Part::title, [](Tile& t) { t.title = "Renamed"; }); }, 1},
        {"a tile added", [&] { doc.edit([&](BoardDocument::Edit& e) { e.insert(tileOf("shell", "Shell 1")); }); }, 1},
        {"the groups", [&] { doc.edit([&](BoardDocument::Edit& e) { e.groups().clear(); }); }, 1},
        {"the viewport", [&] { doc.edit([&](BoardDocument::Edit& e) { e.viewport().zoom = 2; }); }, 0},
        {"the whole board", [&] { doc.replace(repoBoard()); }, 1},
    };
    for (const Case& c : cases) {
        heard = 0;
        c.edit();
        EXPECT_EQ(heard, c.heard) << c.what;
    }

    // Only the open board is heard; a reader that is gone hears nothing.
    o.setDocument(&other);
    // The other board is open now, so the edit below goes to a document that is no longer
    // followed.
    heard = 0;
    doc.edit([&](BoardDocument::Edit& e) { e.insert(tileOf("shell", "Shell 2")); });
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(o.board().tiles.empty());
    // From here on the callback must not run, although opening a board was heard earlier in this
    // test.
    context.reset();
    o.setDocument(&doc);
    EXPECT_EQ(heard, 0);

    // The registration ends with its document.
    {
        // This document is destroyed at the end of the block while it is still the open one. The
        // open board must then forget it and fall back to the empty board, not keep a dangling
        // pointer.
        BoardDocument passing(repoBoard());
        o.setDocument(&passing);
    }
    EXPECT_EQ(o.document(), nullptr);
    EXPECT_TRUE(o.board().tiles.empty());
}
