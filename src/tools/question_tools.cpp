// ask_user: a question from an agent into the inbox card linked to its console.
#include "board/board_document.h"
#include "board/card_kind.h"
#include "common/record_text.h"
#include "records/agent_question.h"
#include "tools/agent_tools.h"
#include "tools/tool_support.h"

#include "consoles/console_status.h"
#include "orders/orders.h"
#include "planning/card_access.h"

#include <algorithm>

namespace vesk::AgentTools {

// Posts an agent's question to the first inbox card linked to its console and returns without
// waiting; the reply text says the user's answer comes later as a console message. The card and
// question checks run before anything is stored. The question is then appended to the card's list,
// and the flow, the note and the notification follow only once that list has been stored, so a
// card that has vanished announces nothing.
ToolAnswer ask(BoardDocument& document, const QUuid& console, const QString&, const nlohmann::json& args, const Readers& readers)
{
    const std::vector<Tile> inboxes = cards(document.board(), CardKinds::inbox, console);
    if (inboxes.empty())
        return {false, QStringLiteral("No \u00ABAgent questions\u00BB card is linked to this console \u2014 ask in your "
                                      "reply instead, or ask the user to link one (\U0001F517).")};
    const nlohmann::json* raw = arg(args, "question");
    // A question that is missing, not a string or only white space ends up empty here and is
    // refused below.
    const QString question = raw && raw->is_string() ? QString::fromStdString(raw->get<std::string>()).trimmed() : QString();
    if (question.isEmpty())
        return {false, QStringLiteral("Pass `question`.")};

    std::vector<QString> options;
    // The options are taken as a whole or not at all: one element that is not a string drops the
    // list, and the question is still asked, without choices.
    if (const nlohmann::json* o = arg(args, "options"); o && o->is_array()
        && std::all_of(o->begin(), o->end(), [](const auto& v) { return v.is_string(); })) {
        for (const auto& v : *o) {
            // Each option is cut to 120 characters, empty ones are skipped and the first six left
            // are kept. Of eight options whose second is empty, numbers 1, 3, 4, 5, 6 and 7 stay.
            const QString option = QString::fromStdString(v.get<std::string>()).left(120);
            if (!option.isEmpty() && options.size() < 6)
                options.push_back(option);
        }
    }

    const Tile inbox = inboxes.front();
    const QString fromTitle = callerName(document.board(), console);
    AgentQuestion q;
    q.from = console;
    q.fromTitle = fromTitle;
    q.text = question.left(2000);
    if (!options.empty())
        q.options = options;
    q.asked = Date::now();
    auto questions = InboxCard::current(inbox);
    questions.push_back(q);
    if (!InboxCard::set(document, questions, inbox.id))
        return {false, QStringLiteral("The \u00ABAgent questions\u00BB card is no longer on the board \u2014 the question was not asked.")};

    flow(console, inbox.id);
    note(readers, console, QStringLiteral("\u2753 ") + fromTitle + QStringLiteral(": ") + plain(question, 200));
    // Without orders the question still stands in the card; just the notification is left out. Its
    // second argument is the same for every question from one console.
    if (readers.orders)
        readers.orders->consoles().notify(fromTitle + QStringLiteral(" asks: ") + plain(question, 120),
                                          QStringLiteral("question-") + QString::fromStdString(uuidText(console)));
    return {true, QStringLiteral("Asked the user in \u00AB") + inbox.title
                      + QStringLiteral("\u00BB. Their answer will arrive in this console as a message \u2014 continue with "
                                       "work that doesn't depend on it; don't ask the same thing again.")};
}

} // namespace vesk::AgentTools
