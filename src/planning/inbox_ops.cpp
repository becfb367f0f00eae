/*
 * Filters an inbox tile's questions for display and carries a user's answer from the document to
 * the asking agent. Answering runs in a fixed order: the answer is stored through one document
 * edit, then the thread gets its line, then the order is delivered, so a question that can't be
 * found leads to no message. Clearing reuses the filter for unanswered questions to decide what
 * stays.
 */
#include "planning/inbox_ops.h"

#include "board/board_document.h"
#include "common/clock.h"
#include "orders/orders.h"
#include "planning/linked_agents.h"
#include "records/agent_question.h"

#include <algorithm>
#include <limits>

namespace vesk::InboxOps {

std::vector<AgentQuestion> open(const std::vector<AgentQuestion>& questions)
{
    std::vector<AgentQuestion> out;
    std::copy_if(questions.begin(), questions.end(), std::back_inserter(out), [](const auto& q) { return !q.answer; });
    return out;
}

std::vector<AgentQuestion> answered(const std::vector<AgentQuestion>& questions)
{
    std::vector<AgentQuestion> out;
    std::copy_if(questions.begin(), questions.end(), std::back_inserter(out), [](const auto& q) { return q.answer.has_value(); });
    // A missing answer date counts as minus infinity, so it sorts after every dated answer; the
    // stable sort keeps stored order among equal dates.
    const auto when = [](const AgentQuestion& q) {
        return q.answeredAt ? q.answeredAt->seconds : -std::numeric_limits<double>::infinity();
    };
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return when(a) > when(b); });
    return out;
}

QString asker(const Board& board, const AgentQuestion& question)
{
    if (const Tile* t = board.tile(question.from))
        return t->title;
    return question.fromTitle;
}

QString order(const AgentQuestion& question, const QString& answer)
{
    return QStringLiteral("Answer to your question \u00AB") + LinkedAgents::plain(question.text, 160)
           + QStringLiteral("\u00BB: ") + answer;
}

bool answer(Orders& orders, BoardDocument& document, const QUuid& card, const QUuid& question, const QString& text)
{
    const QString a = text.trimmed();
    if (a.isEmpty())
        return false;
    // A copy of the answered question, used after the edit has ended; still empty then, it means
    // the tile or the question wasn't found.
    std::optional<AgentQuestion> asked;
    document.editTile(card, BoardDocument::Part::payload, [&](Tile& t) {
        if (!t.questions)
            return;
        for (auto& q : *t.questions)
            if (q.id == question) {
                q.answer = a;
                q.answeredAt = Date::fromDateTime(orders.clock().now());
                asked = q;
                return;
            }
    });
    if (!asked)
        return false;
    const Board& board = document.board();
    // Resolved once, so the thread line and the delivery name the asker alike.
    const QString name = asker(board, *asked);
    LinkedAgents::threadOrder(orders.thread(), QStringLiteral("\u2192 ") + name + QStringLiteral(": ") + a);
    LinkedAgents::deliver(orders, board, card, order(*asked, a), asked->from, name);
    return true;
}

bool clearAnswered(BoardDocument& document, const QUuid& card)
{
    return document.editTile(card, BoardDocument::Part::payload, [&](Tile& t) {
        // A tile without a question list ends up with an empty one.
        std::vector<AgentQuestion> kept = t.questions ? open(*t.questions) : std::vector<AgentQuestion>{};
        t.questions = std::move(kept);
    });
}

} // namespace vesk::InboxOps
