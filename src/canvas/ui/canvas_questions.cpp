/*
 * Turns a canvas question into a modal dialog and gives back an optional string: what promptText
 * returns for a prompt, the title of the pressed button for the other kinds.
 */
#include "canvas/ui/canvas_questions.h"

#include "ui_kit/prompt_text.h"
#include "ui_kit/vesk_alert.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace vesk {

std::optional<QString> askCanvasQuestion(const CanvasQuestion& question, QWidget* parent)
{
    switch (question.kind) {
    case CanvasQuestion::Kind::prompt:
        return promptText(question.message, question.info, question.initial, parent);
    case CanvasQuestion::Kind::confirm:
    case CanvasQuestion::Kind::inform: {
        auto alert = VeskAlert::vesk(parent);
        alert->setMessageText(question.message);
        alert->setInformativeText(question.info);
        const QStringList buttons = question.kind == CanvasQuestion::Kind::inform && question.buttons.isEmpty()
            ? QStringList{QStringLiteral("OK")}
            : question.buttons;
        for (const QString& title : buttons)
            alert->addButton(title);
        // runModal counts from firstButton: with the titles Delete and Cancel, a result of
        // firstButton + 1 gives index 1 and the answer Cancel. A result outside the titles is no
        // answer.
        const int index = alert->runModal() - VeskAlert::firstButton;
        if (index < 0 || index >= buttons.size())
            return std::nullopt;
        return buttons.at(index);
    }
    }
    return std::nullopt;
}

CanvasAsk canvasQuestions(QWidget* parent)
{
    QPointer<QWidget> guard(parent);
    // A null guard alone cannot tell a parent that was destroyed from one never given; the second
    // case must still ask.
    const bool parented = parent != nullptr;
    return [guard, parented](const CanvasQuestion& q) -> std::optional<QString> {
        if (parented && !guard)
            return std::nullopt; // the window went: nothing to ask over
        return askCanvasQuestion(q, guard);
    };
}

} // namespace vesk
