// Moving work between fake agents in real consoles: handoff, forward, pause and resume.
#include "consoles_fixture.h"

#include "board/agent.h"
#include "orders/handoff.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vesk;
using namespace vesk::test;

namespace {

using HandoffTest = ConsolesTest;

const Agent& agent(const QString& id)
{
    for (const Agent& a : Agent::catalog())
        if (a.id == id)
            return a;
    throw std::runtime_error("no agent");
}

// The tiles of the board that were not there before.
std::vector<Tile> added(const BoardDocument& doc, const std::vector<QUuid>& before)
{
    std::vector<Tile> out;
    for (const Tile& t : doc.board().tiles)
        if (std::find(before.begin(), before.end(), t.id) == before.end())
            out.push_back(t);
    return out;
}

std::vector<QUuid> ids(const BoardDocument& doc)
{
    std::vector<QUuid> out;
    for (const Tile& t : doc.board().tiles)
        out.push_back(t.id);
    return out;
}

// A transcript with one final reply per text, for `session`.
void writeTranscript(const TempDir& config, const QUuid& session, const QStringList& texts)
{
    std::string lines;
    for (const QString& text : texts)
        lines += nlohmann::json{{"type", "assistant"},
                                {"message",
                                 {{"stop_reason", "end_turn"},
                                  {"content", nlohmann::json::array({{{"type", "text"}, {"text", text.toStdString()}}})}}}}
                     .dump()
                 + "\n";
    QDir().mkpath(QString::fromStdString(config.file("projects/p")));
    writeFile(config.file("projects/p/" + session.toString(QUuid::WithoutBraces).toStdString() + ".jsonl"), lines);
}

} // namespace

// An idle source's next reply is its brief; a working source's current turn ends first and the
// reply after it is the brief. The successor starts beside its source with the brief as its
// first prompt (and the source's account when it runs claude) and takes the task up.
TEST_F(HandoffTest, HandsATaskToASuccessorWithTheSourcesBrief)
{
    const Tile idle = claude("Claude 1", "FAKE_CLAUDE_TURN_SECONDS=0", QRectF(100, 200, 640, 420));
    const Tile busy = claude("Claude 2", "FAKE_CLAUDE_TURN_SECONDS=2", QRectF(100, 1000, 600, 400));
    const auto before = ids(*document);
    const auto from = mark();

    Tile withAccount = idle;
    withAccount.profile = QUuid::createUuid();
    Handoff::handoff(orders(), *document, withAccount, agent("claude"));
    owners.consoles.console(busy.id)->terminal()->send("by hand\r");
    EventBus::shared().post<Events::AgentStatusChanged>({busy.id, AgentStatus::working, QString(), busy.sessionID});
    Handoff::handoff(orders(), *document, busy, agent("codex"));

    ASSERT_TRUE(waitFor([&] { return added(*document, before).size() == 2; }, kReplyMs));
    const auto successors = added(*document, before);
    const Tile& claude3 = successors[0].kind == "claude" ? successors[0] : successors[1];
    const Tile& codex1 = successors[0].kind == "codex" ? successors[0] : successors[1];
    const QString brief = "Done: " + Handoff::briefRequest();
    EXPECT_EQ(claude3.title, "Claude 3");
    EXPECT_EQ(claude3.initialPrompt, Handoff::successorPrompt("Claude 1", brief));
    EXPECT_EQ(claude3.frame.topLeft(), QPointF(780, 200));
    EXPECT_EQ(claude3.profile, withAccount.profile);
    EXPECT_EQ(codex1.initialPrompt, Handoff::successorPrompt("Claude 2", brief));
    EXPECT_EQ(codex1.frame.topLeft(), QPointF(740, 1000));
    EXPECT_FALSE(codex1.profile);
    EXPECT_EQ(entries(from, OrderThread::Entry::Kind::order),
              QStringList({"→ handoff Claude 1 → Claude", "→ handoff Claude 2 → Codex"}));
    EXPECT_EQ(notes(from).filter("Handoff:"),
              QStringList({"Handoff: Claude 3 continues Claude 1's task", "Handoff: Codex 1 continues Claude 2's task"}));
    EXPECT_EQ(ClaudeSessions::replies(busy.sessionID), QStringList({"Done: by hand", brief}));

    // The successor takes the brief up as its first message.
    Tile successor = claude3;
    successor.profile.reset();
    successor.command = fakeClaude();
    owners.consoles.open(successor);
    ASSERT_TRUE(waitFor([&] { return !ClaudeSessions::replies(successor.sessionID).isEmpty(); }, kReplyMs));
    EXPECT_EQ(ClaudeSessions::replies(successor.sessionID).first(), "Done: " + *claude3.initialPrompt);

    // A source that never answers: the handoff is called off.
    orders().delivery().limits().briefSeconds = 0.2;
    Tile silent = recorder("Recorder 1");
    silent.sessionID = QUuid::createUuid();
    const auto later = mark();
    Handoff::handoff(orders(), *document, silent, agent("gemini"));
    ASSERT_TRUE(waitFor([&] { return !notes(later).filter("Handoff:").isEmpty(); }));
    EXPECT_EQ(notes(later).filter("Handoff:"), QStringList{"Handoff: Recorder 1 gave no brief within 4 min — cancelled"});
}

// A forward reaches one console named by its title, or a new console named by an agent id.
TEST_F(HandoffTest, ForwardsTheLastRepliesToAConsoleOrANewOne)
{
    const Tile first = claude("Claude 1", "FAKE_CLAUDE_TURN_SECONDS=0");
    const Tile quiet = claude("Claude 2", "FAKE_CLAUDE_TURN_SECONDS=0");
    const Tile target = claude("Claude 3", "FAKE_CLAUDE_TURN_SECONDS=0");
    document->edit([&](BoardDocument::Edit& e) { e.groups().push_back({QUuid::createUuid(), "Backend", {target.id}, {}}); });
    auto from = mark();
    orders().delivery().deliver("alpha", first.id, first.title);
    ASSERT_TRUE(waitFor([&] { return !replies(from, first.id).isEmpty(); }, kReplyMs));

    from = mark();
    Handoff::forward(orders(), *document, {quiet}, "claude3");
    EXPECT_EQ(notes(from), QStringList{"Forward: sources have no replies yet"});
    EXPECT_TRUE(entries(from, OrderThread::Entry::Kind::order).isEmpty());

    from = mark();
    Handoff::forward(orders(), *document, {first, quiet}, "claude3");
    EXPECT_EQ(entries(from, OrderThread::Entry::Kind::order), QStringList{"→ forward Claude 1, Claude 2 → claude3"});
    ASSERT_TRUE(waitFor([&] { return !replies(from, target.id).isEmpty(); }, kReplyMs));
    EXPECT_EQ(replies(from, target.id), QStringList{"Done: Results from other agents:\n\n### Claude 1\nDone: alpha"});

    // An agent id starts a new console even when consoles of that agent exist; a group is no target.
    const auto before = ids(*document);
    Handoff::forward(orders(), *document, {first}, "claude");
    const auto made = added(*document, before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, "claude");
    EXPECT_EQ(made[0].initialPrompt, "Results from other agents:\n\n### Claude 1\nDone: alpha");
    from = mark();
    Handoff::forward(orders(), *document, {first}, "backend");
    EXPECT_EQ(notes(from), QStringList{"Forward: no target «backend»"});
}

// At most 24000 characters (as the user sees them) from one source and 72000 in all.
TEST_F(HandoffTest, ForwardKeepsToItsBudget)
{
    // "é" as e and a combining accent: two code units, one character.
    const QString accented = QStringLiteral("e\u0301");
    std::vector<Tile> sources;
    for (int i = 1; i <= 5; ++i) {
        Tile t;
        t.kind = "claude";
        t.title = QStringLiteral("Claude %1").arg(i);
        t.sessionID = QUuid::createUuid();
        t.frame = QRectF(0, i * 500, 640, 420);
        writeTranscript(config, *t.sessionID, {"old", accented.repeated(30000)});
        sources.push_back(t);
    }
    const auto before = ids(*document);
    Handoff::forward(orders(), *document, sources, "codex");
    const auto made = added(*document, before);
    ASSERT_EQ(made.size(), 1u);
    const QString piece = accented.repeated(24000);
    EXPECT_EQ(made[0].initialPrompt, "Results from other agents:\n\n### Claude 1\n" + piece + "\n\n### Claude 2\n" + piece
                                         + "\n\n### Claude 3\n" + piece);
    EXPECT_EQ(made[0].frame.topLeft(), QPointF(680, 2500));
    EXPECT_EQ(Handoff::firstCharacters(accented + "ab", 2), std::make_pair(QString(accented + "a"), 2));
    EXPECT_EQ(Handoff::firstCharacters("ab", 5), std::make_pair(QString("ab"), 2));
}

// Pause interrupts the working agents; resume tells those still running to go on. A paused
// console's turn is over at once: its status is idle, and the resume's reply is the next one
// the agent writes (the interrupted turn writes none).
TEST_F(HandoffTest, PausesWorkingAgentsAndResumesThem)
{
    // Agents in a turn typed by hand (their hooks say so) that lasts until an Escape interrupts it.
    const Tile one = claude("Claude 1", "FAKE_CLAUDE_TURN_SECONDS=0");
    const Tile two = claude("Claude 2", "FAKE_CLAUDE_TURN_SECONDS=0");
    const Tile idle = claude("Claude 3", "FAKE_CLAUDE_TURN_SECONDS=0");
    const Tile gone = claude("Claude 4", "FAKE_CLAUDE_TURN_SECONDS=0");
    QSet<QUuid> paused;

    auto from = mark();
    for (const Tile& t : {one, two, gone}) {
        owners.consoles.console(t.id)->terminal()->send("wait by hand\r");
        ASSERT_TRUE(waitFor([&] { return screen(t.id).contains("(esc to interrupt)"); }, kStartMs));
        hookReport(t.id, AgentStatus::working);
    }
    hookReport(idle.id, AgentStatus::idle);
    Handoff::pauseAll(orders(), document->board(), paused);
    EXPECT_EQ(paused, QSet<QUuid>({one.id, two.id, gone.id}));
    EXPECT_EQ(notes(from), QStringList{"Pause: 3 agent(s)"});
    for (const Tile& t : {one, two}) {
        EXPECT_EQ(orders().consoles().status().value(t.id), AgentStatus::idle) << t.title.toStdString();
        EXPECT_FALSE(orders().consoles().turnRunning(t.id)) << t.title.toStdString();
    }
    for (const Tile& t : {one, two})
        ASSERT_TRUE(waitFor([&] { return screen(t.id).contains("Interrupted"); }, kStartMs)) << screen(t.id).toStdString();
    // The agent printing that it stopped is no new turn.
    orders().consoles().tick();
    EXPECT_EQ(orders().consoles().status().value(one.id), AgentStatus::idle);

    owners.consoles.close(gone.id);
    from = mark();
    Handoff::resumeAll(orders(), document->board(), paused);
    EXPECT_TRUE(paused.isEmpty());
    EXPECT_EQ(notes(from), QStringList{"Resume: 2 agent(s)"});
    ASSERT_TRUE(waitFor([&] { return !replies(from, one.id).isEmpty() && !replies(from, two.id).isEmpty(); }, kReplyMs));
    EXPECT_EQ(replies(from, one.id), QStringList{"Done: " + Handoff::resumeText()});
    EXPECT_EQ(replies(from, two.id), QStringList{"Done: " + Handoff::resumeText()});
    EXPECT_EQ(ClaudeSessions::replies(one.sessionID), QStringList{"Done: " + Handoff::resumeText()});
    EXPECT_TRUE(ClaudeSessions::replies(idle.sessionID).isEmpty());
}

// An order interrupted by a pause right after it was typed owes no reply: the next order's
// reply is the next one the agent writes, and no wait is left over.
TEST_F(HandoffTest, AnOrderInterruptedByAPauseOwesNoReply)
{
    const Tile agent = claude("Claude 1", "FAKE_CLAUDE_TURN_SECONDS=0");
    QSet<QUuid> paused;
    // However slow the machine, the console counts as busy with its order until the pause.
    orders().delivery().limits().busySeconds = 600;
    const auto from = mark();
    orders().delivery().deliver("wait alpha", agent.id, agent.title);
    ASSERT_TRUE(waitFor([&] { return screen(agent.id).contains("(esc to interrupt)"); }, kStartMs));
    hookReport(agent.id, AgentStatus::working);
    Handoff::pauseAll(orders(), document->board(), paused);
    ASSERT_TRUE(waitFor([&] { return screen(agent.id).contains("Interrupted"); }, kStartMs)) << screen(agent.id).toStdString();

    orders().delivery().deliver("beta", agent.id, agent.title);
    ASSERT_TRUE(waitFor([&] { return !replies(from, agent.id).isEmpty(); }, kReplyMs));
    EXPECT_EQ(replies(from, agent.id), QStringList{"Done: beta"});
    EXPECT_TRUE(orders().delivery().waiting().isEmpty()) << orders().delivery().waiting().values().join(' ').toStdString();
}
