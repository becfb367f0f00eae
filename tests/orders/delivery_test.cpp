// Delivery into real consoles: the bytes typed, the queue of orders for consoles that wait for
// permission, reply pick-up from the agent's transcript, and team reports to a lead.
#include "consoles_fixture.h"
#include "support/scripted_prompts.h"

#include "orders/replies.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"

using namespace vesk;
using namespace vesk::test;

namespace {

using DeliveryTest = ConsolesTest;

const QByteArray kStart = QByteArrayLiteral("\x1b[200~");
const QByteArray kEnd = QByteArrayLiteral("\x1b[201~");

} // namespace

// The order arrives as one bracketed paste without the control characters that could end the
// paste or type keys of their own (the markers only for a program that asked for them); the
// carriage return follows on its own timer.
TEST_F(DeliveryTest, TypesABracketedPasteAndSubmitsItAfterTheDelay)
{
    const Tile console = recorder("Recorder 1");
    Delivery& orders = this->orders().delivery();

    orders.limits().submitDelayMs = 3600 * 1000;
    orders.deliver(QStringLiteral("line one\tx\r\x1b[201~\x7f\u0085\nline two ✓\x03"), console.id, console.title);
    const QByteArray paste = kStart + QByteArrayLiteral("line one\tx[201~\nline two \xe2\x9c\x93") + kEnd;
    ASSERT_TRUE(receivedContains(console.id, paste));
    EXPECT_EQ(received(console.id), paste); // no carriage return before the delay is over

    // Orders in a row: each paste waits for the carriage return of the one before, so they are
    // submitted one by one; inserted text is typed without one.
    const Tile next = recorder("Recorder 2");
    orders.limits().submitDelayMs = 150;
    orders.deliver(QStringLiteral("one"), next.id, next.title);
    orders.insert(QStringLiteral("draft\x1b"), next.id);
    orders.deliver(QStringLiteral("two"), next.id, next.title);
    ASSERT_TRUE(receivedContains(next.id, "two" + kEnd + "\r"));
    EXPECT_EQ(received(next.id), kStart + "one" + kEnd + "\r" + kStart + "draft" + kEnd + kStart + "two" + kEnd + "\r");

    // A program that has not asked for bracketed paste (an agent still at its first questions)
    // gets the text alone: markers would show up in its input as typed text.
    const Tile plain = recorder("Recorder 3", QStringLiteral("custom"), false);
    orders.deliver(QStringLiteral("hello\x1b[201~\nworld"), plain.id, plain.title);
    ASSERT_TRUE(receivedContains(plain.id, "world\r"));
    EXPECT_EQ(received(plain.id), "hello[201~\nworld\r");

    const auto from = mark();
    orders.deliver(QStringLiteral("hello"), QUuid::createUuid(), QStringLiteral("Ghost"));
    EXPECT_EQ(notes(from), QStringList{"Ghost: agent is not running — order not delivered"});
}

// A console that waits for permission gets its orders queued; once it is free, each pass pastes
// one of them, oldest first. Orders that wait too long, or whose console goes, are dropped with
// a note that says which.
TEST_F(DeliveryTest, QueuesOrdersWhileTheConsoleWaitsForPermission)
{
    Delivery& orders = this->orders().delivery();
    orders.limits().submitDelayMs = 0;
    const Tile console = recorder("Recorder 1");
    hookReport(console.id, AgentStatus::needsYou);

    auto from = mark();
    for (const char* text : {"first", "second", "third"})
        orders.deliver(QString::fromUtf8(text), console.id, console.title);
    EXPECT_EQ(orders.pending().size(), 3);
    EXPECT_EQ(notes(from), QStringList(3, "Recorder 1 is waiting for permission — order queued"));
    orders.flush();
    EXPECT_EQ(orders.pending().size(), 3);

    // Free again: the pass that sees it pastes the first.
    hookReport(console.id, AgentStatus::idle);
    EXPECT_EQ(orders.pending().size(), 2);
    for (int left : {1, 0}) {
        orders.flush();
        EXPECT_EQ(orders.pending().size(), left);
    }
    ASSERT_TRUE(receivedContains(console.id, "third" + kEnd + "\r"));
    EXPECT_EQ(received(console.id), kStart + "first" + kEnd + "\r" + kStart + "second" + kEnd + "\r" + kStart
                                        + "third" + kEnd + "\r");

    // Too late, and gone: both with the one drop note.
    const Tile other = recorder("Recorder 2");
    hookReport(console.id, AgentStatus::needsYou);
    hookReport(other.id, AgentStatus::needsYou);
    orders.limits().queueSeconds = -1;
    orders.deliver(QStringLiteral("late"), console.id, console.title);
    orders.limits().queueSeconds = 900;
    orders.deliver(QStringLiteral("orphan"), other.id, other.title);
    recorders.remove(other.id);
    from = mark();
    orders.flush();
    EXPECT_TRUE(orders.pending().isEmpty());
    EXPECT_EQ(notes(from), QStringList({"Order dropped (agent was not free within 15 min): late",
                                        "Order dropped (agent was not free within 15 min): orphan"}));
    EXPECT_FALSE(received(console.id).contains("late"));
}

// Each order's reply is read from the transcript into the thread: two orders in a row wait for
// consecutive replies, and a turn already running when the order comes is let pass first.
TEST_F(DeliveryTest, PicksEachOrdersReplyFromTheTranscript)
{
    Delivery& orders = this->orders().delivery();
    const Tile agent = claude("Claude 1", "FAKE_CLAUDE_TURN_SECONDS=0");
    const QString session = agent.sessionID->toString(QUuid::WithoutBraces).toUpper();

    auto from = mark();
    orders.deliver(QStringLiteral("first"), agent.id, agent.title);
    orders.deliver(QStringLiteral("second\nin two lines"), agent.id, agent.title);
    EXPECT_EQ(orders.waiting(), QSet<QString>({session + "#0", session + "#1"}));
    ASSERT_TRUE(waitFor([&] { return replies(from, agent.id).size() == 2; }, kReplyMs));
    EXPECT_EQ(replies(from, agent.id), QStringList({"Done: first", "Done: second\nin two lines"}));
    EXPECT_TRUE(orders.waiting().isEmpty());

    // A slow turn typed by hand runs (its hooks said so) when the next order comes.
    const Tile slow = claude("Claude 2", "FAKE_CLAUDE_TURN_SECONDS=2");
    from = mark();
    owners.consoles.console(slow.id)->terminal()->send("by hand\r");
    EventBus::shared().post<Events::AgentStatusChanged>({slow.id, AgentStatus::working, QString(), slow.sessionID});
    orders.deliver(QStringLiteral("ordered"), slow.id, slow.title);
    ASSERT_TRUE(waitFor([&] { return !replies(from, slow.id).isEmpty(); }, kReplyMs));
    EXPECT_EQ(replies(from, slow.id), QStringList{"Done: ordered"});
    EXPECT_EQ(ClaudeSessions::replies(slow.sessionID), QStringList({"Done: by hand", "Done: ordered"}));
}

// A lead ordered two teammates: one answers, the other's order is dropped from the queue. The
// lead gets one report naming both. A second lead that waits for the same reply of the first
// teammate gets its report too.
TEST_F(DeliveryTest, ReportsTheTeamToItsLeads)
{
    Delivery& orders = this->orders().delivery();
    orders.limits().submitDelayMs = 0;
    TeamReports& reports = orders.reports();
    const Tile lead = recorder("Lead 1");
    const Tile second = recorder("Lead 2");
    // The turn takes two seconds, so the second paste below surely comes before the reply.
    const Tile answering = claude("Claude 1", "FAKE_CLAUDE_TURN_SECONDS=2");
    const Tile asking = recorder("Shell 1");
    hookReport(asking.id, AgentStatus::needsYou);

    const auto from = mark();
    reports.expect(answering.id, lead.id);
    reports.expect(asking.id, lead.id);
    reports.expect(answering.id, second.id);
    orders.deliver(QStringLiteral("build"), answering.id, answering.title, lead.id);
    // Pasted again when no longer busy, before the first reply: the same reply is awaited.
    // (On a loaded machine the status pass may have seen its start-up screen as work.)
    orders.editLastPaste([&](Delivery::Dates& d) { d.remove(answering.id); });
    hookReport(answering.id, AgentStatus::ready);
    orders.deliver(QStringLiteral("build again"), answering.id, answering.title, second.id);
    EXPECT_EQ(orders.waiting().size(), 1);
    orders.limits().queueSeconds = -1;
    orders.deliver(QStringLiteral("test"), asking.id, asking.title, lead.id);
    orders.flush();
    EXPECT_EQ(reports.finished().value(lead.id), QStringList{"Shell 1 (no reply)"});
    EXPECT_TRUE(notes(from).filter("Team reports").isEmpty());

    ASSERT_TRUE(receivedContains(lead.id, "\r", kReplyMs));
    ASSERT_TRUE(receivedContains(second.id, "\r", kReplyMs));
    EXPECT_EQ(received(lead.id), kStart
                                     + "The team has finished: Shell 1 (no reply), Claude 1. Read their replies with "
                                       "team_status, combine the result and report back to me briefly."
                                     + kEnd + "\r");
    EXPECT_TRUE(received(second.id).contains("The team has finished: Claude 1. Read"));
    const QStringList teamNotes = notes(from).filter("Team reports");
    EXPECT_EQ(teamNotes, QStringList({"📋 Team reports → Lead 1 (2)", "📋 Team reports → Lead 2 (1)"}));
    EXPECT_FALSE(reports.outstanding().contains(lead.id));
    EXPECT_FALSE(reports.outstanding().contains(second.id));

    // A reply nobody expects changes nothing in the reports.
    reports.done(answering.id, answering.title, QStringLiteral("late"), lead.id);
    EXPECT_FALSE(reports.finished().contains(lead.id));
}

// Stopping a session asks first; only "Stop" ends the agent's process, and a console that does
// not run is not asked about; without prompts nothing is asked and nothing stops.
TEST_F(DeliveryTest, StopsASessionOnlyWhenTheUserSaysSo)
{
    const Tile console = recorder("Recorder 1");
    TerminalSession* terminal = recorders.value(console.id).get();
    Delivery& delivery = orders().delivery();
    test::ScriptedPrompts prompts;
    delivery.setPrompts(&prompts);
    prompts.answer(1); // "Cancel"
    delivery.stopSession(QUuid::createUuid());
    delivery.stopSession(console.id);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, "Stop the Recorder 1 session?");
    EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Stop", "Cancel"}));
    EXPECT_TRUE(waitFor([&] { return prompts.answered == 1; }));
    EXPECT_TRUE(terminal->isRunning());

    delivery.setPrompts(nullptr);
    delivery.stopSession(console.id);
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(terminal->isRunning());

    delivery.setPrompts(&prompts);
    prompts.answer(0); // "Stop"
    delivery.stopSession(console.id);
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_TRUE(waitFor([&] { return !terminal->isRunning(); }));
    delivery.setPrompts(nullptr);
}
