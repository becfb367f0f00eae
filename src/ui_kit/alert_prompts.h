#pragma once
// The window's `Prompts`: each question shows the application's alert once the event being
// handled now has returned, window-modal over the active window but without an event loop of
// its own, and hands the answer on from a later turn after the alert has closed. The object
// keeps no state: a question outlives the `AlertPrompts` that asked it. Main thread only.
#include "common/prompts.h"

namespace vesk {

class AlertPrompts final : public Prompts {
public:
    void ask(const Question& question, QObject* context, Then then) override;
};

// The application's alerts, for a view that was handed no `Prompts` of its own.
Prompts& alertPrompts();

} // namespace vesk
