#pragma once
// A `Prompts` that answers from a script and records what it was asked.
#include "common/prompts.h"

#include <deque>
#include <vector>

namespace vesk::test {

class ScriptedPrompts final : public Prompts {
public:
    // Answers in order; once the script is used up every question is cancelled.
    std::deque<Answer> script;
    std::vector<Question> asked;

    void answer(int button, QString field = {}) { script.push_back(Answer{button, std::move(field)}); }

    Answer ask(const Question& question) override
    {
        asked.push_back(question);
        if (script.empty())
            return Answer{};
        Answer a = script.front();
        script.pop_front();
        return a;
    }
};

} // namespace vesk::test
