// The inbox card's rules: the lists, answering (stored, then delivered to the asking agent
// console only) and clearing.
#include "orders/order_thread.h"
#include "planning/inbox_ops.h"
#include "records/agent_question.h"
#include "support/recording_consoles.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Tests the inbox from its lists to delivery: questions are split into open and answered, an
// answer is stored in the document and then sent to the asking console, and answered questions are
// cleared. The question helper makes three states: no answeredAt leaves the question open, 0 gives
// an answer without a date, and a positive value gives a dated answer. The delivery steps share
// one document and one set of consoles, so later checks depend on the thread lines and answers
// left by earlier ones.
AgentQuestion question(const QUuid& from, const char* text, std::optional<double> answeredAt = std::nullopt)
{
    AgentQuestion q;
    q.from = from;
    q.fromTitle = "Old title";
    q.text = QString::fromUtf8(text);
    if (answeredAt) {
        q.answer = "yes";
        if (*answeredAt > 0)
            q.answeredAt = Date{*answeredAt};
    }
    return q;
}

TEST(Inbox, ListsAnswersAndClears)
{
    const QUuid from = QUuid::createUuid();
    const std::vector<AgentQuestion> qs{question(from, "open1"), question(from, "undated", 0), question(from, "old", 10),
                                        question(from, "open2"), question(from, "new", 20)};
    QStringList answered;
    for (const auto& q : InboxOps::answered(qs))
        answered << q.text;
    // Newest first by date, 20 before 10, with the undated answer last.
    EXPECT_EQ(answered, (QStringList{"new", "old", "undated"}));
    EXPECT_EQ(InboxOps::open(qs).size(), 2u);

    BoardDocument doc;
    test::RecordingConsoles consoles;
    const QUuid claude = consoles.add(doc, "claude", "Claude1");
    const QUuid custom = consoles.add(doc, "custom", "Tool");
    Tile inbox;
    inbox.kind = "inbox";
    // The quotes and the line break in the first text are there for the delivery check below.
    inbox.questions = std::vector<AgentQuestion>{question(claude, "Which \u00ABdb\u00BB?\nPick one"), question(custom, "Run?")};
    doc.edit([&](BoardDocument::Edit& e) { e.insert(inbox); });
    const QUuid q1 = inbox.questions->at(0).id, q2 = inbox.questions->at(1).id;

    // A blank answer and an unknown question id are both refused before anything reaches the
    // thread.
    EXPECT_FALSE(InboxOps::answer(consoles.orders(), doc, inbox.id, q1, QStringLiteral(" \n\t ")));
    EXPECT_FALSE(InboxOps::answer(consoles.orders(), doc, inbox.id, QUuid::createUuid(), QStringLiteral("x")));
    EXPECT_TRUE(consoles.threadTexts().isEmpty());

    ASSERT_TRUE(InboxOps::answer(consoles.orders(), doc, inbox.id, q1, QStringLiteral("  Postgres\nplease  ")));
    // This refers into the document's own list, so it is read before the push_back further down,
    // which may move the elements.
    const auto& stored = doc.tile(inbox.id)->questions->at(0);
    // The outer spaces are trimmed, while the line break inside the answer stays.
    EXPECT_EQ(stored.answer, "Postgres\nplease");
    EXPECT_TRUE(stored.answeredAt);
    EXPECT_EQ(consoles.threadTexts().first(), "\u2192 Claude1: Postgres\nplease");
    // In the console text the question's own « » become straight quotes and its line break a
    // space, so the outer pair still marks where the question ends.
    EXPECT_TRUE(consoles.receives(claude, "Answer to your question \u00ABWhich \"db\"? Pick one\u00BB: Postgres"));

    // An answer to a question from a custom console is stored but never typed into it.
    ASSERT_TRUE(InboxOps::answer(consoles.orders(), doc, inbox.id, q2, QStringLiteral("yes")));
    EXPECT_TRUE(consoles.threadTexts().last().startsWith("Tool is not an agent console"));
    EXPECT_FALSE(consoles.receives(custom, "yes", 500));

    // A console gone from the board: named by its stored title, and the delivery says it is not running.
    doc.editTile(inbox.id, BoardDocument::Part::payload,
                 [&](Tile& t) { t.questions->push_back(question(QUuid::createUuid(), "More?")); });
    // The result is true although delivery fails: it reports that the answer was stored, not that
    // an agent got it.
    ASSERT_TRUE(InboxOps::answer(consoles.orders(), doc, inbox.id, doc.tile(inbox.id)->questions->back().id, QStringLiteral("no")));
    EXPECT_EQ(consoles.threadTexts().mid(consoles.threadTexts().size() - 2),
              (QStringList{"\u2192 Old title: no", "Old title: agent is not running \u2014 order not delivered"}));

    EXPECT_TRUE(InboxOps::clearAnswered(doc, inbox.id));
    // All three questions have been answered by now, so clearing leaves a list that is present but
    // empty.
    EXPECT_TRUE(doc.tile(inbox.id)->questions->empty());
    EXPECT_FALSE(InboxOps::clearAnswered(doc, QUuid::createUuid()));
}

} // namespace
} // namespace vesk
