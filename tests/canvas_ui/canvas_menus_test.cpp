// The canvas's context menus offscreen: which entries each tile, group and board state shows,
// and that choosing an entry carries its command out on the board.
#include "canvas/ui/canvas_menus.h"

#include "board/board_document.h"
#include "board/card_kind.h"
#include "canvas/tile_chrome.h"
#include "orchestration/wires.h"
#include "records/checklist.h"
#include "canvas/canvas_commands.h"
#include "board/selection.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "consoles/terminals.h"
#include "support/board_owners.h"
#include "shell/drawing_tool.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

using namespace vesk;

namespace {

// The id is not set here. The tests read it from the returned tile to build groups and ask for
// menus, so it has to come from Tile itself. Tiles made here share one frame, which is fine
// because these menus are looked up by id and not by position.
Tile tileOf(const QString& kind, const QString& title)
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = QRectF(0, 0, 300, 200);
    return t;
}

// The entries of a menu as text: separators as "-", submenus as "title[entries]".
QString layout(const QMenu* menu)
{
    QStringList parts;
    for (const QAction* a : menu->actions()) {
        // Separators are tested first because they are actions too and would otherwise be written
        // out by their text. A submenu recurses, so "Add to group" holding "Solo", a separator and
        // "New group…" becomes "Add to group[Solo | - | New group…]".
        if (a->isSeparator())
            parts << "-";
        else if (a->menu())
            parts << a->text() + "[" + layout(a->menu()) + "]";
        else
            parts << a->text();
    }
    return parts.join(" | ");
}

// Searches depth first in menu order and returns the first action with exactly this text, or null
// when there is none. An entry inside a submenu is therefore found from the top menu, without
// naming the submenu.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = entry(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Members are built in the order they are declared and destroyed in reverse, and the later ones
// are given references or pointers to the earlier ones: orders needs terminals, commands needs
// owners and orders, and menus needs doc, selection and commands. Keep that order when adding a
// member.
class CanvasMenusTest : public ::testing::Test {
protected:
    // Questions are refused: the commands have no prompts.
    test::BoardOwners owners;
    BoardDocument doc;
    Selection selection;
    TerminalTable terminals;
    Orders orders{terminals};
    CanvasCommands commands{owners.consoles, owners.orchestration.connectMode(), orders};
    // The menus get the same connect mode as the commands, so a test can read through owners what
    // a chosen entry did to it.
    CanvasMenus menus{&doc, &selection, &commands, owners.orchestration.connectMode()};
};

} // namespace

TEST_F(CanvasMenusTest, TileMenuEntriesFollowTheTile)
{
    Board board;
    board.repo = folderUrl("/home/me/app");
    Tile web = tileOf("web", "Web");
    Tile claude = tileOf("claude", "Claude 1");
    Tile copied = tileOf("codex", "Codex 1");
    // A tile that already has a worktree: its expected menu below lacks the "Work in its own repo
    // copy…" entry that the claude tile has.
    copied.worktree = "vesk/codex-1";
    Tile shell = tileOf("shell", "Shell 1");
    Tile custom = tileOf("custom", "Custom");
    Tile lonely = tileOf("note", "Note");
    board.tiles = {web, claude, copied, shell, custom, lonely};
    // Solo is the board's one group and lonely its one member, so the other five tiles are offered
    // Solo to join, while lonely is offered a way to leave it.
    board.groups = std::vector<Board::Group>{{QUuid::createUuid(), "Solo", {lonely.id}, {}}};
    doc.replace(board);

    const struct {
        QUuid tile;
        QString layout;
    } cases[] = {
        {web.id, "Rename… | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        {claude.id, "Rename… | Restart | Duplicate | Work in its own repo copy… | Fit to screen | - | "
                    "Add to group[Solo | - | New group…] | - | Close"},
        {copied.id, "Rename… | Restart | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        {shell.id, "Rename… | Restart | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        {custom.id, "Rename… | Restart | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        // The only member of the only group: no other group, no separator, the leave entry.
        {lonely.id, "Rename… | Duplicate | Fit to screen | - | Add to group[New group…] | Leave group «Solo» | - | Close"},
    };
    for (const auto& c : cases) {
        // The test takes ownership of the returned menu, so each pass deletes its own.
        std::unique_ptr<QMenu> menu(menus.tileMenu(c.tile));
        ASSERT_TRUE(menu);
        EXPECT_EQ(layout(menu.get()), c.layout);
    }
    // An id without a tile gives no menu, not an empty one.
    EXPECT_EQ(menus.tileMenu(QUuid::createUuid()), nullptr);

    // Fit to screen and Restart hand their tile to the canvas's hooks.
    QList<QUuid> framed, restarted;
    menus.hooks.frameTile = [&](const QUuid& t) { framed << t; };
    menus.hooks.restart = [&](const QUuid& t) { restarted << t; };
    std::unique_ptr<QMenu> menu(menus.tileMenu(claude.id));
    entry(menu.get(), "Fit to screen")->trigger();
    entry(menu.get(), "Restart")->trigger();
    // Comparing the whole list checks both the tile handed over and that the hook ran exactly
    // once.
    EXPECT_EQ(framed, QList<QUuid>{claude.id});
    EXPECT_EQ(restarted, QList<QUuid>{claude.id});
}

TEST_F(CanvasMenusTest, EntriesCarryTheirCommandsOut)
{
    Board board;
    board.repo = folderUrl("/home/me/app");
    Tile a = tileOf("note", "A");
    Tile b = tileOf("note", "B");
    board.tiles = {a, b};
    const QUuid one = QUuid::createUuid();
    const QUuid two = QUuid::createUuid();
    // One member in each group, so that moving A out of One leaves One empty.
    board.groups = std::vector<Board::Group>{{one, "One", {a.id}, {}}, {two, "Two", {b.id}, {}}};
    doc.replace(board);

    std::unique_ptr<QMenu> tile(menus.tileMenu(a.id));
    // "Two" sits inside the "Add to group" submenu, and entry() descends to it.
    entry(tile.get(), "Two")->trigger();
    EXPECT_EQ(doc.board().groups->size(), 1u) << "One emptied and dropped";
    // The tile that joins goes to the end of the members: B was there, then A.
    EXPECT_EQ(doc.board().groups->at(0).members, (std::vector<QUuid>{b.id, a.id}));

    std::unique_ptr<QMenu> group(menus.groupMenu(two));
    EXPECT_EQ(layout(group.get()), "Order the group… | Rename… | - | Ungroup | Close all tiles…");
    entry(group.get(), "Ungroup")->trigger();
    // Ungrouping leaves an empty list of groups and, as the next check shows, both tiles on the
    // board.
    EXPECT_TRUE(doc.board().groups->empty());
    EXPECT_EQ(doc.board().tiles.size(), 2u);
    EXPECT_EQ(menus.groupMenu(two), nullptr) << "the group is gone";

    // Cards close without a question.
    std::unique_ptr<QMenu> again(menus.tileMenu(b.id));
    // The fixture refuses questions, so a Close that asked one would leave the tile in place and
    // fail the check below.
    entry(again.get(), "Close")->trigger();
    EXPECT_FALSE(doc.tile(b.id));
}

TEST_F(CanvasMenusTest, BackgroundRingsHoldTheirItemsInOrder)
{
    auto describe = [](const std::vector<RadialItem>& items) {
        QStringList parts;
        for (const RadialItem& item : items)
            parts << item.id + ":" + item.title + ":" + item.symbol;
        return parts.join(" | ");
    };
    // The flag picks the ring: false gives the first one, which ends in "more", and true gives the
    // second. Ids and titles can differ, as in "fit" shown as "All", and the tests run items by
    // id.
    EXPECT_EQ(describe(menus.backgroundItems(QPointF(), false)),
              "agent:Claude:asterisk | shell:Shell:terminal | web:Web:globe | image:Image:photo | "
              "paste:Paste:doc.on.clipboard | shapes:Shapes:square.on.circle | group:Group:rectangle.3.group | "
              "more:More:ellipsis");
    EXPECT_EQ(describe(menus.backgroundItems(QPointF(), true)),
              "checklist:Checklist:checklist | kanban:Kanban:rectangle.split.3x1 | calendar:Calendar:calendar | "
              "inbox:Agent questions:questionmark.bubble | memory:Memory:brain | "
              "orch:Orchestrator:point.3.connected.trianglepath.dotted | branches:Branches:arrow.triangle.branch | "
              "map:Mission Map:map | fit:All:arrow.up.left.and.arrow.down.right | 100:100%:1.magnifyingglass");
}

// A card kind registered once is offered by the menu among the planning cards, made by it at
// the clicked point with its title, size and payload, drawn by the chrome and wired in its
// colour: no other table names it.
TEST_F(CanvasMenusTest, ARegisteredCardKindReachesTheMenuTheChromeAndTheWires)
{
    // The title names the kind in the menu, while newTitle names the tiles made from it: the item
    // reads "Poll" and the tile "Vote".
    CardKinds::add(CardKind{.id = QStringLiteral("poll"),
                            .title = QStringLiteral("Poll"),
                            .symbol = QStringLiteral("chart.bar"),
                            .colour = CardColour::rose,
                            .linkTip = QStringLiteral("Connect to agents: they will vote"),
                            .planning = true,
                            .newTitle = QStringLiteral("Vote"),
                            .size = {300, 200},
                            .empty = [](Tile& t) { t.checklist = Checklist{}; }});
    // The registry outlives the test. A destructor takes the kind out again even when an ASSERT
    // returns early; left in, "poll" would show up in the second ring that another test compares
    // item by item.
    struct Unregister {
        ~Unregister() { CardKinds::remove(u"poll"); }
    } unregister;

    QStringList ids;
    // Points into items, so that vector has to stay alive and unchanged until run() is called
    // below.
    const RadialItem* poll = nullptr;
    const std::vector<RadialItem> items = menus.backgroundItems(QPointF(4000, 4000), true);
    for (const RadialItem& item : items) {
        ids << item.id;
        if (item.id == u"poll")
            poll = &item;
    }
    // A planning card added later comes after the built-in planning cards and before "memory", not
    // at the end of the ring.
    EXPECT_EQ(ids.mid(0, 6).join(' '), "checklist kanban calendar inbox poll memory");
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->title, "Poll");
    EXPECT_EQ(poll->symbol, "chart.bar");

    Board board;
    board.repo = folderUrl("/home/me/app");
    // A tile already titled "Vote" makes the new one "Vote 2". The board is replaced after the
    // items were built, so run() has to act on the board the document holds at that moment.
    board.tiles.push_back(tileOf(QStringLiteral("poll"), QStringLiteral("Vote")));
    doc.replace(board);
    poll->run();
    ASSERT_EQ(doc.board().tiles.size(), 2u);
    const Tile& made = doc.board().tiles[1];
    EXPECT_EQ(made.kind, "poll");
    EXPECT_EQ(made.title, "Vote 2");
    // The clicked point becomes the top left corner, free because the other tile covers only 0 to
    // 300 by 0 to 200. The size is the one registered with the kind.
    EXPECT_EQ(made.frame, QRectF(4000, 4000, 300, 200));
    // The payload comes from the kind's empty callback, since nothing else here sets a checklist.
    EXPECT_TRUE(made.checklist.has_value());

    EXPECT_EQ(TileChrome::symbol(QStringLiteral("poll")), "chart.bar");
    EXPECT_EQ(TileChrome::linkTip(QStringLiteral("poll")), "Connect to agents: they will vote");
    EXPECT_EQ(Wires::kindColour(QStringLiteral("poll")), Wires::Colour::rose);
    EXPECT_TRUE(Wires::holdsWires(QStringLiteral("poll")));
}

TEST_F(CanvasMenusTest, BackgroundItemsActAtTheClickedPoint)
{
    Board board;
    board.repo = folderUrl("/home/me/app");
    doc.replace(board);
    const QPointF at(5000, 5000);
    // Looks through the first ring and then the second, building the items afresh on each call. An
    // unknown id fails the test. The ASSERT inside returns from this lambda only, so the test
    // itself goes on.
    auto run = [&](const QString& id) {
        for (bool more : {false, true})
            for (const RadialItem& item : menus.backgroundItems(at, more))
                if (item.id == id) {
                    ASSERT_TRUE(item.run) << id.toStdString();
                    item.run();
                    return;
                }
        FAIL() << "no item " << id.toStdString();
    };

    // Consoles and cards land at the point.
    const std::pair<const char*, const char*> adds[] = {
        {"agent", "claude"}, {"shell", "shell"}, {"checklist", "checklist"}, {"kanban", "kanban"},
        {"calendar", "calendar"}, {"inbox", "inbox"}};
    for (const auto& [id, kind] : adds) {
        // Starting again from the empty board keeps the point free and makes the new tile the one
        // at index 0.
        doc.replace(board);
        run(id);
        ASSERT_EQ(doc.board().tiles.size(), 1u) << id;
        EXPECT_EQ(doc.board().tiles[0].kind, kind);
        EXPECT_EQ(doc.board().tiles[0].frame.topLeft(), at) << id;
    }

    // An orchestrator enters connect mode only with an agent console to wire.
    doc.replace(board);
    run("orch");
    ASSERT_EQ(doc.board().tiles.size(), 1u);
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::nullopt);
    // The orchestrator added above stays on the board and holds the point, so the second one made
    // below has to land elsewhere, and now there is an agent to wire.
    run("agent");
    run("orch");
    const Tile& orch = doc.board().tiles.back();
    EXPECT_EQ(orch.kind, "orchestrator");
    EXPECT_NE(orch.frame.topLeft(), at) << "the point is taken: a free place";
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::optional<QUuid>(orch.id));
    owners.orchestration.connectMode().setConnecting(std::nullopt);

    // The hooks get the point; a new memory card enters connect mode.
    QList<QPointF> webs, branches;
    int composed = 0, maps = 0;
    // No tile on the board has this id, so finding it in connect mode further down shows that it
    // came from the hook's return value.
    const QUuid memory = QUuid::createUuid();
    menus.hooks.addWeb = [&](QPointF p) { webs << p; };
    menus.hooks.addBranches = [&](QPointF p) { branches << p; };
    menus.hooks.addMemory = [&](QPointF) { return std::optional<QUuid>(memory); };
    menus.hooks.compose = [&] { ++composed; };
    menus.hooks.missionMap = [&] { ++maps; };
    for (const char* id : {"web", "branches", "memory", "group", "map"})
        run(id);
    EXPECT_EQ(webs, QList<QPointF>{at});
    EXPECT_EQ(branches, QList<QPointF>{at});
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::optional<QUuid>(memory));
    owners.orchestration.connectMode().setConnecting(std::nullopt);

    // What the canvas and the drawing carry out: through their hooks.
    QObject context;
    QStringList zooms, tools;
    QList<QPointF> pastes;
    QList<std::pair<QList<QUrl>, QPointF>> drops;
    menus.hooks.zoom = [&](const QString& z) { zooms << z; };
    menus.hooks.paste = [&](QPointF p) { pastes << p; };
    menus.hooks.dropFiles = [&](const QList<QUrl>& urls, QPointF p) { drops.append({urls, p}); };
    QList<QUrl> chosen;
    // Answers at once with whatever chosen holds at that moment. It is empty on the first "image"
    // run, which stands for a cancelled choice, and holds two files on the second.
    menus.hooks.chooseImages = [&](std::function<void(const QList<QUrl>&)> done) { done(chosen); };
    Chrome::DrawingTool tool;
    QObject::connect(&tool, &Chrome::DrawingTool::chosen, &context, [&](const QString& t) { tools << t; });
    menus.hooks.drawingTool = &tool;
    for (const char* id : {"fit", "100", "shapes", "paste", "image"})
        run(id);
    chosen = {QUrl::fromLocalFile("/home/me/a.png"), QUrl::fromLocalFile("/home/me/b.png")};
    run("image");
    // The item with id "100" reaches the zoom hook as "reset", while "fit" passes under its own
    // name.
    EXPECT_EQ(zooms, (QStringList{"fit", "reset"}));
    // "shapes" picks the rectangle on the drawing tool itself; the signal and the tool's state are
    // checked separately.
    EXPECT_EQ(tools, QStringList{"rectangle"});
    EXPECT_EQ(tool.tool(), "rectangle");
    EXPECT_EQ(pastes, QList<QPointF>{at});
    ASSERT_EQ(drops.size(), 1) << "a cancelled choice drops nothing";
    EXPECT_EQ(drops[0].first, chosen);
    EXPECT_EQ(drops[0].second, at);
}
