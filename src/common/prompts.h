#pragma once
// Questions put to the user. Whoever asks (the orders registry, a card, a tile, the window) is
// handed a `Prompts` by the window; the window's one shows the application's alert, tests hand
// in a scripted one.
//
// Nothing waits for an answer: `ask` returns at once and the answer arrives later, in `then`,
// always after `ask` has returned (never inside it) and only while `context` lives. A question
// asked from a click is therefore on screen only after the click's event is over, and no event
// loop runs inside anybody's handler. After the answer the asker looks its records up again by
// id in the live document and edits them in one step; a copy taken before the question is
// never written back. A cancelled question changes nothing. Main thread only.
#include "common/text.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace vesk {

struct Question {
    QString message;
    QString informative;
    // The buttons, left to right as read; the first is the default. Escape and closing the
    // alert answer "cancelled" (or the button titled "Cancel" when there is one). None: a
    // single "OK".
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
    using Then = std::function<void(const Answer&)>;

    virtual ~Prompts() = default;

    // Puts `question` to the user and returns at once. `then` (may be empty) runs with the
    // answer on a later turn of the event loop, unless `context` is gone by then. `context`
    // must not be null: it is what the answer acts on (a card, a view, the registry).
    virtual void ask(const Question& question, QObject* context, Then then) = 0;

    // A yes-or-cancel question: `yes` runs when the user picks `yesTitle` (the default button);
    // anything else runs nothing.
    void confirm(const QString& message, const QString& informative, const QString& yesTitle, QObject* context,
                 std::function<void()> yes, const QString& cancel = QStringLiteral("Cancel"))
    {
        ask(Question{message, informative, {yesTitle, cancel}, std::nullopt, {}, std::nullopt}, context,
            [yes = std::move(yes)](const Answer& a) {
                if (a.is(0) && yes)
                    yes();
            });
    }

    // A notice with a single "OK"; nothing follows it.
    void inform(const QString& message, const QString& informative, QObject* context)
    {
        ask(Question{message, informative, {QStringLiteral("OK")}, std::nullopt, {}, std::nullopt}, context, {});
    }

    // One line of text, with "Done" (default) and "Cancel", the field holding `initial`. `done`
    // runs with the text trimmed of spaces and tabs at both ends; not on "Cancel", Esc or a
    // text that is empty after trimming.
    void askText(const QString& message, const QString& informative, const QString& initial, QObject* context,
                 std::function<void(const QString&)> done)
    {
        ask(Question{message, informative, {QStringLiteral("Done"), QStringLiteral("Cancel")}, initial, {},
                     std::nullopt},
            context, [done = std::move(done)](const Answer& a) {
                if (!a.is(0) || !done)
                    return;
                const QString text = trimHorizontalSpace(a.field);
                if (!text.isEmpty())
                    done(text);
            });
    }
};

} // namespace vesk
