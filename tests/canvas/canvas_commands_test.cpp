// The canvas commands on a real board document and selection, with the user's answers given by
// the test: what each command asks, what it changes after each answer, that an edit arriving
// while a question is open survives it, and the commands that only need the board.
#include "canvas/canvas_commands.h"
#include "orchestration/canvas_command.h"
#include "records/checklist.h"

#include "board/board_document.h"
#include "board/selection.h"
#include "consoles/terminals.h"
#include "orders/command_bar_model.h"
#include "orders/orders.h"
#include "support/board_owners.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <deque>

#include <QSet>

using namespace vesk;

namespace {

using C = Canvas::Command;

using Answers = test::NamedPrompts;

Tile tileOf(const QString& kind, const QString& title, QRectF frame = {0, 0, 300, 200})
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = frame;
    return t;
}

class CanvasCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Board b;
        b.repo = folderUrl(QStringLiteral("/home/me/app"));
        b.tiles = {tileOf("claude", "Claude 1", {0, 0, 640, 420}), tileOf("note", "Plan", {700, 0, 300, 200}),
                   tileOf("kanban", "Kanban", {1100, 0, 300, 200}), tileOf("orchestrator", "Orchestrator 1")};
        doc.replace(b);
        claude = b.tiles[0].id;
        note = b.tiles[1].id;
        kanban = b.tiles[2].id;
        orch = b.tiles[3].id;
        commands.prompts = &answers;
    }

    QUuid addGroup(const QString& name, std::vector<QUuid> members)
    {
        Board::Group g{QUuid::createUuid(), name, std::move(members), {}};
        doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(g); });
        return g.id;
    }

    test::BoardOwners owners;
    BoardDocument doc;
    Selection selection;
    TerminalTable terminals;
    Orders orders{terminals};
    CanvasCommands commands{owners.consoles, owners.orchestration.connectMode(), orders};
    Answers answers;
    QUuid claude, note, kanban, orch;
};

} // namespace

TEST_F(CanvasCommandsTest, RenameAsksWithTheTitleAndKeepsAddressesUnique)
{
    answers.queue = {QStringLiteral("Plan"), std::nullopt};
    EXPECT_TRUE(commands.apply(doc, selection, C::rename(kanban)));
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].message, "Rename tile");
    EXPECT_EQ(answers.asked[0].informative, "The name is the address for orders: @Name");
    EXPECT_EQ(answers.asked[0].field, std::optional<QString>("Kanban"));
    EXPECT_EQ(doc.tile(kanban)->title, "Kanban") << "nothing changes before the answer";
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.tile(kanban)->title, "Plan 2");

    const auto revision = doc.revision();
    EXPECT_TRUE(commands.apply(doc, selection, C::rename(kanban)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.revision(), revision) << "cancelled";
}

// Every command with an id that is not on the board changes nothing and asks nothing.
TEST_F(CanvasCommandsTest, UnknownIdsChangeNothingAndAskNothing)
{
    const QUuid none = QUuid::createUuid();
    answers.queue.assign(20, QStringLiteral("Yes"));
    const auto revision = doc.revision();
    for (const C& c : {C::rename(none), C::moveToGroup(none, none), C::moveToGroup(claude, none), C::newGroup(none),
                       C::leaveGroup(none), C::isolate(none), C::renameGroup(none), C::orderGroup(none),
                       C::ungroup(none), C::closeGroup(none), C::toggleLink(none, claude), C::close(none),
                       C::spawnLinked(none), C::update(none, [](Tile& t) { t.title = "lost"; })})
        EXPECT_FALSE(commands.apply(doc, selection, c)) << int(c.kind);
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_EQ(doc.revision(), revision);
}

TEST_F(CanvasCommandsTest, NewGroupFromOneTileOrTheSelectionInBoardOrder)
{
    // A selected tile: the whole selection, in board order, not in selection order.
    selection.set({kanban, claude});
    answers.queue = {QStringLiteral("Team")};
    EXPECT_TRUE(commands.apply(doc, selection, C::newGroup(kanban)));
    EXPECT_EQ(answers.asked.at(0).message, "New group");
    EXPECT_EQ(answers.asked.at(0).informative, "Orders to a group: @Name text");
    EXPECT_EQ(answers.asked.at(0).field, std::optional<QString>("Team"));
    ASSERT_TRUE(answers.settled());
    ASSERT_EQ(doc.board().groups->size(), 1u);
    EXPECT_EQ(doc.board().groups->back().members, (std::vector<QUuid>{claude, kanban}));
    EXPECT_TRUE(selection.isEmpty());

    // A cancelled prompt keeps the selection.
    selection.set({note});
    EXPECT_TRUE(commands.apply(doc, selection, C::newGroup(note)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(selection.ids(), QSet<QUuid>{note});
    EXPECT_EQ(doc.board().groups->size(), 1u);

    // An unselected tile groups alone (out of its old group); the name is made unique.
    answers.queue = {QStringLiteral("team")};
    EXPECT_TRUE(commands.apply(doc, selection, C::newGroup(claude)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.board().groups->back().members, std::vector<QUuid>{claude});
    EXPECT_EQ(doc.board().groups->back().name, "team 2");
    EXPECT_EQ(doc.board().groups->front().members, std::vector<QUuid>{kanban});
    EXPECT_TRUE(selection.isEmpty());
}

TEST_F(CanvasCommandsTest, GroupCommands)
{
    const QUuid qa = addGroup("QA team", {claude, note});
    const QUuid other = addGroup("Docs", {kanban});
    doc.editTile(orch, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{qa, claude}; });

    // orderGroup: the command bar gets the group's address and the focus.
    const int focus = orders.commandBar().focusRequest();
    EXPECT_TRUE(commands.apply(doc, selection, C::orderGroup(qa)));
    EXPECT_EQ(orders.commandBar().draft(), std::optional<QString>("@QAteam "));
    EXPECT_EQ(orders.commandBar().focusRequest(), focus + 1);

    // renameGroup: unique among the other groups, the group's own name does not count.
    answers.queue = {QStringLiteral("docs"), QStringLiteral("QA Team")};
    EXPECT_TRUE(commands.apply(doc, selection, C::renameGroup(qa)));
    EXPECT_EQ(answers.asked.at(0).message, "Rename group");
    EXPECT_EQ(answers.asked.at(0).field, std::optional<QString>("QA team"));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.board().groups->at(0).name, "docs 2");
    EXPECT_TRUE(commands.apply(doc, selection, C::renameGroup(qa)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.board().groups->at(0).name, "QA Team");

    // moveToGroup, leaveGroup.
    EXPECT_TRUE(commands.apply(doc, selection, C::moveToGroup(note, other)));
    EXPECT_EQ(doc.board().groups->at(1).members, (std::vector<QUuid>{kanban, note}));
    EXPECT_TRUE(commands.apply(doc, selection, C::leaveGroup(note)));
    EXPECT_EQ(doc.board().groups->at(1).members, std::vector<QUuid>{kanban});

    // ungroup: the tiles stay, links to the group go.
    EXPECT_TRUE(commands.apply(doc, selection, C::ungroup(qa)));
    EXPECT_EQ(doc.board().groups->size(), 1u);
    EXPECT_EQ(doc.board().tiles.size(), 4u);
    EXPECT_EQ(doc.tile(orch)->links, std::vector<QUuid>{claude});

    // toggleLink twice restores.
    EXPECT_TRUE(commands.apply(doc, selection, C::toggleLink(orch, other)));
    EXPECT_EQ(doc.tile(orch)->links, (std::vector<QUuid>{claude, other}));
    EXPECT_TRUE(commands.apply(doc, selection, C::toggleLink(orch, other)));
    EXPECT_EQ(doc.tile(orch)->links, std::vector<QUuid>{claude});
}

TEST_F(CanvasCommandsTest, CloseGroupAsksUnlessOneIdleMember)
{
    const QUuid three = addGroup("Cards", {note, kanban, orch});
    const QUuid one = addGroup("Solo", {claude});
    selection.set({note, claude});
    owners.orchestration.openBoard().setDocument(&doc);
    owners.orchestration.connectMode().setConnecting(orch);

    answers.queue = {QStringLiteral("Cancel"), QStringLiteral("Close all")};
    EXPECT_TRUE(commands.apply(doc, selection, C::closeGroup(three)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.board().tiles.size(), 4u);
    ASSERT_EQ(answers.asked.size(), 1u);
    const Question& q = answers.asked[0];
    EXPECT_EQ(q.message, "Close all tiles of group «Cards»?");
    EXPECT_EQ(q.informative, "Their content will be removed from the board.");
    EXPECT_EQ(q.buttons, (QStringList{"Close all", "Cancel"}));

    EXPECT_TRUE(commands.apply(doc, selection, C::closeGroup(three)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.board().tiles.size(), 1u);
    EXPECT_EQ(selection.ids(), QSet<QUuid>{claude});
    EXPECT_EQ(owners.orchestration.connectMode().connecting(), std::nullopt) << "its orchestrator went";

    // One member that does not run: closed without a question; the emptied group goes too.
    EXPECT_TRUE(commands.apply(doc, selection, C::closeGroup(one)));
    EXPECT_EQ(answers.asked.size(), 2u);
    EXPECT_TRUE(doc.board().tiles.empty());
    EXPECT_TRUE(doc.board().groups->empty());
}

// A tool's edit that arrives while a question is open is kept: the command edits the live tile
// (or group) after the answer, never a copy taken before it asked.
TEST_F(CanvasCommandsTest, AnEditWhileAQuestionIsOpenSurvives)
{
    Checklist list;
    list.items.push_back({});
    answers.during = [&] {
        doc.editTile(claude, BoardDocument::Part::payload, [&](Tile& t) { t.checklist = list; });
        doc.editTile(kanban, BoardDocument::Part::title, [](Tile& t) { t.title = "Board"; });
    };
    answers.queue = {QStringLiteral("Lead")};
    EXPECT_TRUE(commands.apply(doc, selection, C::rename(claude)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.tile(claude)->title, "Lead");
    EXPECT_EQ(doc.tile(claude)->checklist, list);
    EXPECT_EQ(doc.tile(kanban)->title, "Board");

    // The group gains a member while its close question is open: the group as it is now closes.
    const QUuid g = addGroup("Pair", {note, orch});
    answers.during = [&] { doc.edit([&](BoardDocument::Edit& e) { e.move(kanban, g); }); };
    answers.queue = {QStringLiteral("Close all")};
    EXPECT_TRUE(commands.apply(doc, selection, C::closeGroup(g)));
    ASSERT_TRUE(answers.settled());
    EXPECT_EQ(doc.board().tiles.size(), 1u);
    EXPECT_TRUE(doc.tile(claude));

    // The tile goes while the rename question is open: nothing is written back.
    answers.during = [&] { doc.edit([&](BoardDocument::Edit& e) { e.remove(claude); }); };
    answers.queue = {QStringLiteral("Ghost")};
    const auto revision = doc.revision();
    EXPECT_TRUE(commands.apply(doc, selection, C::rename(claude)));
    ASSERT_TRUE(answers.settled());
    EXPECT_TRUE(doc.board().tiles.empty());
    EXPECT_EQ(doc.revision(), revision + 1) << "only the tool's edit";
}

TEST_F(CanvasCommandsTest, UpdateSpawnLinkedAndDuplicate)
{
    EXPECT_TRUE(commands.apply(doc, selection, C::update(note, [](Tile& t) { t.text = "hello"; })));
    EXPECT_EQ(doc.tile(note)->text, std::optional<QString>("hello"));

    EXPECT_TRUE(commands.apply(doc, selection, C::spawnLinked(orch)));
    const Tile spawned = doc.board().tiles.back();
    EXPECT_EQ(spawned.kind, "claude");
    EXPECT_EQ(doc.tile(orch)->links, std::vector<QUuid>{spawned.id});

    // A console: a new console of the same program beside it, with its command and account.
    const QUuid profile = QUuid::createUuid();
    doc.editTile(claude, BoardDocument::Part::launch, [&](Tile& t) {
        t.command = "claude --model x";
        t.profile = profile;
    });
    const auto copy = commands.duplicate(doc, claude);
    ASSERT_TRUE(copy);
    const Tile* c = doc.tile(*copy);
    EXPECT_EQ(c->kind, "claude");
    EXPECT_EQ(c->command, "claude --model x");
    EXPECT_EQ(c->profile, profile);
    EXPECT_NE(c->title, doc.tile(claude)->title);
    EXPECT_NE(c->sessionID, doc.tile(claude)->sessionID);

    // A card: the whole value with a new id, same size, at a free place.
    const auto card = commands.duplicate(doc, note);
    ASSERT_TRUE(card);
    const Tile* n = doc.tile(*card);
    EXPECT_EQ(n->text, std::optional<QString>("hello"));
    EXPECT_EQ(n->frame.size(), doc.tile(note)->frame.size());
    EXPECT_FALSE(n->frame.intersects(doc.tile(note)->frame));
    EXPECT_EQ(doc.board().tiles.back().id, *card);
    EXPECT_FALSE(commands.duplicate(doc, QUuid::createUuid()));
}

// The channel the bridge installs says whether a command applied: the tile was found and the
// canvas is alive.
TEST_F(CanvasCommandsTest, TheInstalledChannelAnswersForTheCanvas)
{
    OpenBoard open;
    CommandChannel o(open);
    open.setDocument(&doc);
    auto owner = std::make_unique<CanvasCommands>(owners.consoles, owners.orchestration.connectMode(), orders);
    o.install(owner.get(), owner->channel(doc, selection));
    EXPECT_TRUE(o.send(C::toggleLink(orch, claude)));
    EXPECT_FALSE(o.send(C::toggleLink(QUuid::createUuid(), claude)));
    EXPECT_TRUE(o.send(C::close(note)));
    EXPECT_FALSE(doc.tile(note));

    owner.reset(); // the canvas goes
    const auto revision = doc.revision();
    EXPECT_FALSE(o.send(C::close(kanban)));
    EXPECT_EQ(doc.revision(), revision);
}
