// The command bar's lines carried out on an open board: what each command changes and the
// note it leaves.
#include "consoles_fixture.h"

#include "orders/command_actions.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "orders/command_bar_model.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Command lines go as plain text through a command-actions object to an open board, and the
// outcome is read back from the tiles, the order thread and the bytes a recorder console received.
// Setup gives the board one running Claude console, a Codex, a shell and a note without terminals,
// and a group holding only the Codex. The object works on the fixture's own document and orders,
// so a line submitted in a test shows up at once in the helpers that count tiles and fetch the
// newest note.
class CommandActionsTest : public ConsolesTest {
protected:
    void SetUp() override
    {
        // Has to run first: it creates the document and the orders set that the next lines
        // dereference.
        ConsolesTest::SetUp();
        actions = std::make_unique<CommandActions>(orders(), *document, owners.orchestration.commands());
        orders().delivery().limits().submitDelayMs = 0;
        claude1 = recorder("Claude 1", "claude");
        document->editTile(claude1.id, BoardDocument::Part::session, [](Tile& t) { t.sessionID = QUuid::createUuid(); });
        // Inserted as a tile only, with no terminal behind it, which is why an order to it ends in
        // the "not running" note.
        codex1 = add("codex", "Codex 1");
        add("shell", "Shell 1");
        add("note", "Note 1");
        document->edit([&](BoardDocument::Edit& e) { e.group({codex1.id}, "Backend"); });
    }

    Tile add(const QString& kind, const QString& title)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        document->edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t;
    }

    int count(const QString& kind) const
    {
        const auto& tiles = document->board().tiles;
        return int(std::count_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.kind == kind; }));
    }

    // Looks through the whole thread, so a line that left no note would return the previous one;
    // an empty string means there is none yet.
    QString lastNote() const
    {
        const QStringList all = notes(0);
        return all.isEmpty() ? QString() : all.last();
    }

    // On the test's open board, through its command channel.
    std::unique_ptr<CommandActions> actions;
    // Copies from the moment of insertion: the session given to Claude 1 afterwards is on the
    // board's tile, not here. The tests rely on the ids.
    Tile claude1, codex1;
};

} // namespace

TEST_F(CommandActionsTest, EveryFailureIsANoteAndLeavesTheBoard)
{
    // Closed first, so that the blank line can be seen to leave it closed and the failing lines to
    // open it.
    orders().commandBar().setThreadOpen(false);
    EXPECT_FALSE(actions->submit(" \t "));
    EXPECT_FALSE(orders().commandBar().threadOpen());

    // Some rows fail although the tile exists: Codex 1 is no Claude tile, and a shell can be
    // spawned but not handed off to. Tile names come back lower-cased without spaces, so "Nobody
    // 1" is reported as «nobody1», while a group name keeps its spelling.
    const std::vector<std::pair<QString, QString>> cases = {
        {"hello there", "Didn't understand «hello there». Format: @Claude1 text, spawn 2 claude, kill Claude1"},
        {"@nobody @x hi", "No agents for @nobody @x"},
        {"spawn 2 gpt", "Unknown agent «gpt». Available: claude, codex, gemini, shell"},
        {"kill Nobody 1", "No tile «nobody1»"},
        {"handoff Codex1 to claude", "No live Claude tile «codex1»"},
        {"handoff Claude1 to shell", "Unknown agent «shell»"},
        {"forward Claude1 Claude9 to Codex1", "Couldn't find all sources: claude1, claude9"},
        {"add orchestrator for Frontend", "No group «Frontend»"},
        {"connect Claude1 to orchestrator", "There's no orchestrator on the board — «add an orchestrator»"},
    };
    const Board before = document->board();
    for (const auto& [line, note] : cases) {
        // True means the line was taken up, not that the command succeeded.
        EXPECT_TRUE(actions->submit(line));
        EXPECT_EQ(lastNote(), note) << line.toStdString();
    }
    EXPECT_TRUE(orders().commandBar().threadOpen());
    EXPECT_EQ(document->board(), before);

    // Without a repository nothing is added.
    document->edit([&](BoardDocument::Edit& e) { e.whole().repo.reset(); });
    for (const QString& line : {"spawn 2 claude", "add orchestrator"}) {
        actions->submit(line);
        EXPECT_EQ(lastNote(), "Open a repository first");
    }
    EXPECT_EQ(count("claude"), 1);
    EXPECT_EQ(count("orchestrator"), 0);
}

TEST_F(CommandActionsTest, CarriesCommandsOutOnTheBoard)
{
    // Orders go to every console meant, in board order; the ones not running say so.
    const auto from = mark();
    // Claude 1 is meant twice, by @all and by name, yet is listed once; the shell and the note are
    // not addressed.
    actions->submit("@all @claude1 status?");
    EXPECT_EQ(entries(from, OrderThread::Entry::Kind::order), QStringList{"→ Claude 1, Codex 1: status?"});
    EXPECT_EQ(notes(from), QStringList{"Codex 1: agent is not running — order not delivered"});
    EXPECT_TRUE(receivedContains(claude1.id, "status?"));

    // One command adds at most 12 consoles: 20 are asked for, and the count goes from 1 to 13.
    actions->submit("spawn 20 claude");
    EXPECT_EQ(lastNote(), "Added Claude × 12");
    EXPECT_EQ(count("claude"), 13);
    actions->submit("spawn 2 shell");
    EXPECT_EQ(lastNote(), "Added Shell × 2");
    EXPECT_EQ(count("shell"), 3);

    actions->submit("kill Note 1");
    EXPECT_EQ(lastNote(), "Note 1 stopped");
    EXPECT_EQ(count("note"), 0);

    actions->submit("add orchestrator");
    EXPECT_EQ(lastNote(), "Added Orchestrator 1");
    actions->submit("add orchestrator for group backend");
    EXPECT_EQ(lastNote(), "Added Orchestrator 2 for group «Backend»");
    const auto& tiles = document->board().tiles;
    // A reference into the board's live tile list, so it is read before the next command edits the
    // board.
    const Tile& second = tiles.back();
    EXPECT_EQ(second.links, std::vector<QUuid>{document->board().groups->front().id});

    // The rows build on each other: two orchestrators make the bare word ambiguous, and the fourth
    // row repeats the link made by the third.
    const std::vector<std::pair<QString, QString>> wiring = {
        {"connect Claude1 to orchestrator", "Which orchestrator? E.g. «connect Claude1 to orchestrator 2»"},
        {"connect Shell1 to orchestrator 1", "No group or console «Shell1»"},
        {"connect Claude 1 to the orchestrator Orchestrator 1", "«Claude 1» connected to Orchestrator 1"},
        {"connect claude1 to orchestrator 1", "Already connected to Orchestrator 1"},
        {"підключи групу Backend до оркестратора 1", "«групу Backend» connected to Orchestrator 1"},
    };
    for (const auto& [line, note] : wiring) {
        actions->submit(line);
        EXPECT_EQ(lastNote(), note) << line.toStdString();
    }
    const Tile* first = nullptr;
    for (const Tile& t : document->board().tiles)
        if (t.title == "Orchestrator 1")
            first = &t;
    ASSERT_TRUE(first);
    // Exactly two links, in the order they were made: the refused and repeated rows added nothing,
    // and the group may be linked to both orchestrators.
    EXPECT_EQ(first->links, std::vector<QUuid>({claude1.id, document->board().groups->front().id}));
}
