#pragma once
// Questions put to the user. Whoever asks (the orders registry, a card, a tile) is handed a
// `Prompts` by the window; the window's one shows the application's alert, tests hand in a
// scripted one. A question runs to its answer before `ask` returns (a nested event loop on
// screen), so after it the asker looks its records up again by id.
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

struct Question {
    QString message;
    QString informative;
    // The buttons, left to right as read; the first is the default. Escape and closing the
    // alert answer "cancelled".
    QStringList buttons;
    // An editable field under the texts with this initial text; none without a field.
    std::optional<QString> field;
    // A placeholder shown in the empty field.
    QString placeholder;
    // A check box under the texts (and the field) with this title, unticked at first; none
    // without one.
    std::optional<QString> check;
};

struct Answer {
    static constexpr int cancelled = -1;
    int button = cancelled; // index into `Question::buttons`
    QString field;          // the field's text when the question had one
    bool checked = false;   // the check box was ticked (when the question had one)

    bool is(int index) const { return button == index; }
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual Answer ask(const Question& question) = 0;

    // A yes-or-cancel question: true when the user picks `yes` (the default button).
    bool confirm(const QString& message, const QString& informative, const QString& yes,
                 const QString& cancel = QStringLiteral("Cancel"))
    {
        return ask(Question{message, informative, {yes, cancel}, std::nullopt, {}, std::nullopt}).is(0);
    }
};

} // namespace vesk
