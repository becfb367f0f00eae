#pragma once
// The window's `Prompts`: each question shows the application's alert, parented to the active
// window, and runs modally to its answer. Main thread only.
#include "common/prompts.h"

namespace vesk {

class AlertPrompts final : public Prompts {
public:
    Answer ask(const Question& question) override;
};

} // namespace vesk
