#pragma once
// A `Prompts` that answers from a script and records what it was asked. Like the window's, it
// answers on a later turn of the event loop, never inside `ask`, and not once the context is
// gone: a test waits for the state the answer leads to.
#include "common/prompts.h"
#include "support/wait.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vesk::test {

class ScriptedPrompts final : public Prompts {
public:
    // Answers in order; once the script is used up every question is cancelled.
    std::deque<Answer> script;
    std::vector<Question> asked;
    // The answers handed on so far.
    int answered = 0;

    void answer(int button, QString field = {}) { script.push_back(Answer{button, std::move(field)}); }

    void ask(const Question& question, QObject* context, Then then) override
    {
        asked.push_back(question);
        Answer a;
        if (!script.empty()) {
            a = script.front();
            script.pop_front();
        }
        QTimer::singleShot(0, context, [this, a, then = std::move(then)] {
            ++answered;
            if (then)
                then(a);
        });
    }
};

// Answers by name: the button titled so; for a question with a field, that text in the field
// and the first button. The names come from `queue` in order, then `answer` for every further
// question; no name (or a title the question does not have) cancels. Queued like the
// window's; `during` runs between a question and its answer, as an edit that arrives while the
// alert is open would.
class NamedPrompts final : public Prompts {
public:
    std::deque<std::optional<QString>> queue;
    std::optional<QString> answer;
    std::function<void()> during;
    std::vector<Question> asked;
    int answered = 0;

    void ask(const Question& question, QObject* context, Then then) override
    {
        asked.push_back(question);
        std::optional<QString> name = answer;
        if (!queue.empty()) {
            name = queue.front();
            queue.pop_front();
        }
        Answer a;
        if (name && question.field) {
            a.button = 0;
            a.field = *name;
        } else if (name) {
            a.button = int(question.buttons.indexOf(*name));
        }
        QTimer::singleShot(0, context, [this, a, then = std::move(then)] {
            if (during)
                during();
            ++answered;
            if (then)
                then(a);
        });
    }

    // Waits until every question asked so far has had its answer.
    bool settled()
    {
        const int n = int(asked.size());
        return waitFor([&] { return answered >= n; });
    }
};

} // namespace vesk::test
