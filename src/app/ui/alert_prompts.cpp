/*
 * Shows a question as a modal alert over the active window and turns the response into a button
 * index and the field's text.
 */
#include "app/ui/alert_prompts.h"

#include "app/ui/theme.h"
#include "app/ui/vesk_alert.h"

#include <QApplication>
#include <QLineEdit>

namespace vesk {

Answer AlertPrompts::ask(const Question& question)
{
    auto alert = VeskAlert::vesk(QApplication::activeWindow());
    alert->setMessageText(question.message);
    alert->setInformativeText(question.informative);
    QLineEdit* field = nullptr;
    if (question.field) {
        field = new QLineEdit(*question.field);
        field->setPlaceholderText(question.placeholder);
        field->setFixedSize(260, 24);
        field->setFont(Theme::systemFont(13));
        alert->setAccessoryView(field);
        alert->setInitialFocus(field);
    }
    for (const QString& title : question.buttons)
        alert->addButton(title);

    const int response = alert->runModal();
    Answer answer;
    // With three buttons, firstButton + 2 gives index 2; a response outside the range leaves the
    // button at Answer's default.
    if (response >= VeskAlert::firstButton && response < VeskAlert::firstButton + question.buttons.size())
        answer.button = response - VeskAlert::firstButton;
    // The text is returned whichever button ended the alert.
    if (field)
        answer.field = field->text();
    return answer;
}

} // namespace vesk
