#pragma once
// The rules of the inbox card, apart from its widgets: the open and answered questions, the
// asker's name, answering (stored in the tile, then delivered to the asking agent console) and
// clearing answered questions. The card keeps no copy of the questions: each change is one
// edit of the tile in the open board's document. Main thread only.
#include "board/board_fwd.h"
#include "records/agent_question.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace vesk {
class Orders;
}

namespace vesk::InboxOps {

// Unanswered questions, in the order they arrived.
std::vector<AgentQuestion> open(const std::vector<AgentQuestion>& questions);
// Answered questions, newest answer first; one without an answer date comes last.
std::vector<AgentQuestion> answered(const std::vector<AgentQuestion>& questions);

// The asker: its console's title now, else the title it had when it asked.
QString asker(const Board& board, const AgentQuestion& question);

// "Answer to your question «q»: answer".
QString order(const AgentQuestion& question, const QString& answer);

// Answers the question `question` of the inbox tile `card`: trimmed, stored with the time, the
// thread of `orders` gets the "→" line and the asking console the answer as an order (an agent
// console only). False when the answer is blank or the question (or the tile) is gone: then
// nothing is stored or sent.
bool answer(Orders& orders, BoardDocument& document, const QUuid& card, const QUuid& question, const QString& text);

// Removes the answered questions; false when the tile is gone.
bool clearAnswered(BoardDocument& document, const QUuid& card);

} // namespace vesk::InboxOps
