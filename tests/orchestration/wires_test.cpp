// Which wires a board has, where they run, which ones a message lights up, and connect clicks.
#include "orchestration/wires.h"

#include "board/board_document.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

#include <QSet>

namespace vesk {
namespace {

using Wires::Colour;
using Wires::Wire;

// The title just repeats the kind, as no test here looks at titles.
Tile tileOf(const QString& kind, QRectF frame)
{
    Tile t;
    t.kind = kind;
    t.title = kind;
    t.frame = frame;
    return t;
}

// A board of consoles and cards; every tile has a view at its frame unless hidden, and every
// group a halo at a fixed frame unless it has none.
struct Scene {
    std::vector<Tile> tiles;
    std::vector<Board::Group> groups;
    QSet<QUuid> hidden;
    // A group without an entry has no halo, and links to it give no wire.
    QHash<QUuid, QRectF> halos;

    // The reference points into the vector and the next add may move the tiles. Finish with it, or
    // copy the id, before adding another tile.
    Tile& add(const QString& kind, QRectF frame)
    {
        tiles.push_back(tileOf(kind, frame));
        return tiles.back();
    }
    // Wires::build learns where things are only through these two lookups. Either may answer
    // nullopt, for a hidden tile, an unknown id or a group without a halo, and a link with such an
    // end is left out.
    std::vector<Wire> wires() const
    {
        auto tileFrame = [this](const QUuid& id) -> std::optional<QRectF> {
            for (const Tile& t : tiles) {
                if (t.id == id && !hidden.contains(id))
                    return t.frame;
            }
            return std::nullopt;
        };
        auto haloFrame = [this](const QUuid& id) -> std::optional<QRectF> {
            if (!halos.contains(id))
                return std::nullopt;
            return halos.value(id);
        };
        return Wires::build(tiles, groups, tileFrame, haloFrame);
    }
};

TEST(Wires, EachKindOfLinkGivesItsWireInOrderWebCardLead)
{
    Scene c;
    const QRectF fa(0, 0, 100, 100), fb(200, 0, 100, 100), fo(0, 300, 100, 100), fk(300, 300, 100, 100),
        fw(600, 0, 100, 100), fm(600, 300, 100, 100), fs(900, 0, 100, 100), fn(900, 300, 100, 100);
    const QUuid a = c.add("claude", fa).id;
    const QUuid b = c.add("codex", fb).id;
    const QUuid offBoard = QUuid::createUuid();
    const QUuid hiddenTile = c.add("claude", QRectF(0, 900, 10, 10)).id;
    c.hidden.insert(hiddenTile);

    // The three groups cover three outcomes: a colour taken from the position in the list, no halo
    // and so no wire, and an explicit colour index that wins over position 2 in name only, as both
    // are 2.
    Board::Group team{QUuid::createUuid(), "Team", {b}, std::nullopt};
    Board::Group noHalo{QUuid::createUuid(), "Gone", {a}, std::nullopt};
    Board::Group rosy{QUuid::createUuid(), "Rosy", {b}, 2};
    c.groups = {team, noHalo, rosy};
    // The halo around the frame of b: 14 points wider at the sides and the bottom and 34 at the
    // top, so 200 - 14 = 186, 0 - 34 = -34, 100 + 28 = 128 and 100 + 48 = 148.
    const QRectF teamHalo(186, -34, 128, 148);
    c.halos.insert(team.id, teamHalo);
    c.halos.insert(rosy.id, teamHalo);

    Tile& o = c.add("orchestrator", fo);
    // Six links give three wires. The group without a halo, the tile that is not on the board and
    // the hidden tile are passed over, and the rest keep the order of the links.
    o.links = std::vector<QUuid>{a, team.id, rosy.id, noHalo.id, offBoard, hiddenTile};
    o.lead = a;
    const QUuid oid = o.id;
    Tile& k = c.add("kanban", fk);
    k.links = std::vector<QUuid>{a, team.id};
    const QUuid kid = k.id;
    Tile& w = c.add("web", fw);
    w.links = std::vector<QUuid>{b, offBoard};
    const QUuid wid = w.id;
    Tile& m = c.add("note", fm);
    m.links = std::vector<QUuid>{b};
    const QUuid mid = m.id;
    // Links held by a console, and by a kind that keeps none, draw nothing.
    c.add("shell", fs).links = std::vector<QUuid>{a};
    c.add("folderless", fn).links = std::vector<QUuid>{a};
    // A lead with no view gives no lead wire.
    Tile& o2 = c.add("orchestrator", QRectF(0, 600, 100, 100));
    o2.lead = hiddenTile;

    // Web wires come first and lead wires last, although the web tile was added after the
    // orchestrator and the kanban. Between them the other holders follow board order. A web wire
    // starts at the linked console and ends at the web tile, while orchestrators and cards start
    // their own wires. The lead wire also starts at the console, so a and the orchestrator are
    // joined by two wires in opposite directions.
    const std::vector<Wire> expected{
        {fb, fw, Colour::teal, b, wid, "web"},
        {fo, fa, Colour::accent, oid, a, "orchestrator"},
        {fo, teamHalo, Colour::lilac, oid, team.id, "orchestrator"}, // group at position 0
        {fo, teamHalo, Colour::rose, oid, rosy.id, "orchestrator"},  // colour index 2
        {fk, fa, Colour::peach, kid, a, "kanban"},
        {fk, teamHalo, Colour::peach, kid, team.id, "kanban"},
        {fm, fb, Colour::periwinkle, mid, b, "note"},
        {fa, fo, Colour::accent, a, oid, "lead"},
    };
    EXPECT_EQ(c.wires(), expected);
}

TEST(Wires, CardKindsHaveTheirColours)
{
    // No colour does not mean no wires. An orchestrator holds wires, but their colour depends on
    // the target: accent for a tile, the palette colour of the group for a group.
    const std::vector<std::pair<QString, std::optional<Colour>>> cases{
        {"memory", Colour::lilac},      {"checklist", Colour::sage}, {"calendar", Colour::sky},
        {"kanban", Colour::peach},      {"inbox", Colour::butter},   {"file", Colour::periwinkle},
        {"code", Colour::periwinkle},   {"folder", Colour::periwinkle}, {"orchestrator", std::nullopt},
        {"claude", std::nullopt},       {"web", std::nullopt},
    };
    for (const auto& [kind, colour] : cases)
        EXPECT_EQ(Wires::kindColour(kind), colour) << kind.toStdString();
    EXPECT_TRUE(Wires::holdsWires("orchestrator"));
    EXPECT_FALSE(Wires::holdsWires("claude"));
}

TEST(Wires, GroupsTakeTheirPaletteColourByIndexOrPosition)
{
    struct Case { std::optional<std::int64_t> color; int position; int index; };
    // An explicit colour is used before the position, and both wrap around a palette of six:
    // position 8 gives 2 and colour 7 gives 1. Colour -1 gives 5, which the plain % of C++ would
    // not, since it leaves -1 negative and outside the palette.
    const Case cases[] = {{std::nullopt, 0, 0}, {std::nullopt, 8, 2}, {3, 0, 3}, {7, 1, 1}, {-1, 0, 5}};
    for (const Case& k : cases) {
        Board::Group g;
        g.color = k.color;
        EXPECT_EQ(Wires::paletteIndex(g, k.position), k.index) << k.position;
    }
    EXPECT_EQ(Wires::groupPalette()[2], Colour::rose);

    const QRectF members(100, 200, 300, 400);
    // The halo adds 14 points left, right and below and 34 above: y is 200 - 34 = 166 and the
    // height is 400 + 34 + 14 = 448.
    EXPECT_EQ(Wires::haloFrame(members), QRectF(86, 166, 328, 448));
    // haloContent must undo haloFrame exactly, so a change to one margin has to be made in both.
    EXPECT_EQ(Wires::haloContent(Wires::haloFrame(members)), members);
}

TEST(Wires, RoutesLeaveAndEnterAtTheFacingEdges)
{
    struct Case {
        const char* what;
        QRectF from, to;
        QPointF start, end, c1, c2;
    };
    // The axis with the larger gap decides which edges are used, and a tie goes sideways. Overlap
    // counts as a negative gap: in the last case it is 10 - 100 = -90 sideways and 90 - 100 = -10
    // vertically, so the wire runs vertically. Control points lie half the gap out from each edge,
    // but at least 40. At 30 apart, half would be 15, so 40 is used and the points pass each
    // other, at 140 and 90.
    const Case cases[] = {
        {"100 apart sideways: control points 50 out", QRectF(0, 0, 100, 100), QRectF(200, 50, 100, 100),
         {100, 50}, {200, 100}, {150, 50}, {150, 100}},
        {"30 apart: at least 40 out", QRectF(0, 0, 100, 100), QRectF(130, 0, 100, 100),
         {100, 50}, {130, 50}, {140, 50}, {90, 50}},
        {"target to the left", QRectF(500, 0, 100, 100), QRectF(0, 0, 100, 100),
         {500, 50}, {100, 50}, {300, 50}, {300, 50}},
        {"straight below", QRectF(0, 0, 100, 100), QRectF(0, 300, 100, 100),
         {50, 100}, {50, 300}, {50, 200}, {50, 200}},
        {"above", QRectF(0, 300, 100, 100), QRectF(0, 0, 100, 100),
         {50, 300}, {50, 100}, {50, 200}, {50, 200}},
        {"overlapping, equal gaps: sideways", QRectF(0, 0, 100, 100), QRectF(50, 50, 100, 100),
         {100, 50}, {50, 100}, {140, 50}, {10, 100}},
        {"overlapping, vertical gap larger: up or down", QRectF(0, 0, 100, 100), QRectF(10, 90, 100, 100),
         {50, 100}, {60, 90}, {50, 140}, {60, 50}},
    };
    for (const Case& k : cases) {
        const Wires::Route r = Wires::route(k.from, k.to);
        EXPECT_EQ(r.start, k.start) << k.what;
        EXPECT_EQ(r.end, k.end) << k.what;
        EXPECT_EQ(r.c1, k.c1) << k.what;
        EXPECT_EQ(r.c2, k.c2) << k.what;
        // The curve runs from parameter 0 to 1 and must meet both edges exactly.
        EXPECT_EQ(r.at(0), r.start) << k.what;
        EXPECT_EQ(r.at(1), r.end) << k.what;
    }
}

TEST(Wires, PacketsTravelLongerOverLongerWiresWithinLimits)
{
    // The second case corresponds to 750 points a second, 600 / 750 = 0.8. At that speed 300
    // points would take 0.4 and is raised to 0.45, while 1000 would take 1.33 and is held at 1.0.
    const std::pair<double, double> cases[] = {{300, 0.45}, {600, 0.8}, {1000, 1.0}, {5000, 1.0}};
    for (const auto& [distance, seconds] : cases) {
        Wires::Route r;
        r.start = {0, 0};
        // The factors 0.6 and 0.8 make a right triangle whose long side is the distance itself,
        // for example (360, 480) for 600. The control points are left alone, so the time depends
        // on the two ends and not on the bend of the curve.
        r.end = {distance * 0.6, distance * 0.8};
        EXPECT_NEAR(Wires::packetSeconds(r), seconds, 1e-9) << distance;
    }
}

TEST(Wires, PulsesRunAlongTheWiresBetweenTheTwoTiles)
{
    const QUuid orch = QUuid::createUuid(), a = QUuid::createUuid(), b = QUuid::createUuid(),
                inGroup = QUuid::createUuid(), kanban = QUuid::createUuid(), web = QUuid::createUuid(),
                stranger = QUuid::createUuid();
    // Console a is outside the group and is reached by its own wire, so wires 1 and 2 never answer
    // for the same console.
    const Board::Group team{QUuid::createUuid(), "Team", {inGroup, b}, std::nullopt};
    // One frame serves every wire, because pulses are matched by the ids at the ends and not by
    // geometry.
    const QRectF f(0, 0, 10, 10);
    const std::vector<Wire> wires{
        {f, f, Colour::teal, a, web, "web"},                     // 0
        {f, f, Colour::accent, orch, a, "orchestrator"},         // 1
        {f, f, Colour::lilac, orch, team.id, "orchestrator"},    // 2
        {f, f, Colour::peach, kanban, a, "kanban"},              // 3
        {f, f, Colour::accent, a, orch, "lead"},                 // 4
        {f, f, Colour::accent, std::nullopt, a, "orchestrator"}, // 5: no source, never played
    };
    using P = std::vector<Wires::Pulse>;
    struct Case { const char* what; QUuid from; std::optional<QUuid> to; P expected; };
    // Each expected pulse is the index of a wire and whether it runs backward. From a to the
    // orchestrator, wire 1 was drawn the other way and is reversed, while the lead wire 4 already
    // points that way. A group member uses the wire of its group, so b lights up wire 2. With no
    // destination, a leaves out its web, card and lead wires. Wire 5 also ends at a, but its
    // absent source must not be taken as a match for the absent destination.
    const Case cases[] = {
        {"orchestrator to a console of a linked group", orch, inGroup, P{{2, false}}},
        {"orchestrator to its console: forward, and the lead wire backward", orch, a, P{{1, false}, {4, true}}},
        {"console to its orchestrator: backward, and the lead wire forward", a, orch, P{{1, true}, {4, false}}},
        {"group member to its orchestrator", b, orch, P{{2, true}}},
        {"console with no destination: orchestrator wires only", a, std::nullopt, P{{1, true}}},
        {"group member with no destination", inGroup, std::nullopt, P{{2, true}}},
        {"card to its console", kanban, a, P{{3, false}}},
        {"a tile no wire touches", stranger, a, P{}},
        {"to a tile no wire touches", orch, stranger, P{}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Wires::pulses(wires, {team}, k.from, k.to), k.expected) << k.what;
}

TEST(Wires, FlowPostsThePulseWithAnAbsentTargetWhenNoneIsKnown)
{
    QObject context;
    std::vector<Events::WirePulse::Payload> seen;
    // The bus is shared by the whole process, so the observer is registered with an object local
    // to this test.
    EventBus::shared().observe<Events::WirePulse>(&context, [&](const Events::WirePulse::Payload& p) {
        seen.push_back(p);
    });
    const QUuid from = QUuid::createUuid(), to = QUuid::createUuid();
    Wires::flow(from, to);
    Wires::flow(from, std::nullopt);
    const std::vector<Events::WirePulse::Payload> expected{{from, to}, {from, std::nullopt}};
    // Checked straight after the calls with no event loop in between, so the payloads must be
    // delivered before flow returns.
    EXPECT_EQ(seen, expected);
}

TEST(Connect, OnlyAgentConsolesOtherThanTheConnectingTileAreOffered)
{
    const Tile orch = tileOf("orchestrator", {});
    const std::optional<QUuid> connecting = orch.id;
    const std::pair<QString, bool> cases[] = {{"claude", true}, {"codex", true}, {"gemini", true},
                                              {"shell", false}, {"custom", false}, {"kanban", false}};
    for (const auto& [kind, offered] : cases)
        EXPECT_EQ(Connect::isTarget(tileOf(kind, {}), connecting), offered) << kind.toStdString();
    EXPECT_FALSE(Connect::isTarget(tileOf("claude", {}), std::nullopt)) << "outside connect mode";
    // The kind is one that would be offered, so the matching id is what rules this tile out.
    Tile self = tileOf("claude", {});
    EXPECT_FALSE(Connect::isTarget(self, self.id)) << "the tile in connect mode itself";
}

TEST(Connect, ClicksToggleTheConnectingTilesLinksAndEndConnectModeUnlessKept)
{
    Board board;
    Tile orch = tileOf("orchestrator", QRectF(0, 0, 300, 300));
    Tile a = tileOf("claude", QRectF(400, 0, 300, 300));
    Tile b = tileOf("claude", QRectF(800, 0, 300, 300));
    board.tiles = {orch, a, b};
    // No group with this id is on the board. The click is accepted all the same, as links are
    // toggled by id alone.
    const QUuid group = QUuid::createUuid();
    BoardDocument doc(board);
    Orchestration o;
    o.openBoard().setDocument(&doc);
    // Reads the tile anew on each call, so every check sees the document as the last click left
    // it.
    auto links = [&] { return doc.tile(orch.id)->links; };
    // Three answers are possible: nullopt outside connect mode, otherwise whether the target is
    // linked.
    auto state = [&](const QUuid& target) {
        return Connect::linkState(doc.board().tiles, o.connectMode().connecting(), target);
    };

    EXPECT_FALSE(Connect::click(o, a.id, false)) << "outside connect mode";
    // A refused click does not even create an empty list of links.
    EXPECT_EQ(links(), std::nullopt);
    EXPECT_EQ(state(a.id), std::nullopt);

    o.connectMode().setConnecting(orch.id);
    EXPECT_EQ(state(a.id), false);
    // The last argument is the Shift state: true keeps connect mode on for further clicks.
    EXPECT_TRUE(Connect::click(o, a.id, true));
    EXPECT_EQ(links(), (std::vector<QUuid>{a.id}));
    EXPECT_EQ(state(a.id), true);
    EXPECT_EQ(o.connectMode().connecting(), orch.id) << "kept with Shift";
    EXPECT_TRUE(Connect::click(o, group, true));
    // The links are now a and the group. This second click on a removes it, leaving the group, and
    // ends the mode because Shift is not held.
    EXPECT_TRUE(Connect::click(o, a.id, false));
    EXPECT_EQ(links(), (std::vector<QUuid>{group}));
    EXPECT_EQ(o.connectMode().connecting(), std::nullopt) << "ended without Shift";

    // The connecting tile went away: everything reads as unlinked.
    EXPECT_EQ(Connect::linkState(doc.board().tiles, QUuid::createUuid(), a.id), false);
}

} // namespace
} // namespace vesk
