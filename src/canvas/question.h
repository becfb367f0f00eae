#pragma once
// The questions canvas commands ask the user, as values, and the hook that answers them. The
// window answers with its modal alerts (canvas/ui/canvas_questions.h); tests answer directly.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk {

struct CanvasQuestion {
    enum class Kind {
        prompt,  // one line of text: `message`, `info` and the `initial` text
        confirm, // an alert with `buttons`, the accepting one first
        inform,  // an alert with its default single button; the answer is not read
    };
    Kind kind = Kind::confirm;
    QString message;
    QString info;
    QString initial;
    QStringList buttons;

    // The answer accepts when it names the first button.
    bool accepts(const std::optional<QString>& answer) const
    {
        return answer && !buttons.isEmpty() && *answer == buttons.first();
    }
};

// Answers a question: the text trimmed (none when cancelled or empty) for a prompt, the title of
// the button pressed (none when dismissed) for an alert. An unset hook answers nothing, which
// refuses every question.
using CanvasAsk = std::function<std::optional<QString>(const CanvasQuestion&)>;

} // namespace vesk
