#pragma once
// The window's answers to the canvas commands' questions: prompts and confirmations as the
// application's styled modal alerts.
#include "canvas/question.h"

class QWidget;

namespace vesk {

// An answering hook for CanvasCommands::ask. Alerts are parented to `parent` (the active window
// when null).
CanvasAsk canvasQuestions(QWidget* parent = nullptr);

// Asks one question modally; the answer as CanvasAsk defines it.
std::optional<QString> askCanvasQuestion(const CanvasQuestion& question, QWidget* parent = nullptr);

} // namespace vesk
