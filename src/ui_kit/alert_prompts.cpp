#include "ui_kit/alert_prompts.h"

#include "ui_kit/theme.h"
#include "ui_kit/vesk_alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vesk {

Answer AlertPrompts::ask(const Question& question)
{
    auto alert = VeskAlert::vesk(QApplication::activeWindow());
    alert->setMessageText(question.message);
    alert->setInformativeText(question.informative);
    QLineEdit* field = nullptr;
    QCheckBox* check = nullptr;
    if (question.field || question.check) {
        auto* accessory = new QWidget;
        auto* column = new QVBoxLayout(accessory);
        column->setContentsMargins(0, 0, 0, 0);
        if (question.field) {
            field = new QLineEdit(*question.field);
            field->setPlaceholderText(question.placeholder);
            field->setFixedSize(260, 24);
            field->setFont(Theme::systemFont(13));
            column->addWidget(field);
            alert->setInitialFocus(field);
        }
        if (question.check) {
            check = new QCheckBox(*question.check);
            column->addWidget(check);
        }
        alert->setAccessoryView(accessory);
    }
    for (const QString& title : question.buttons)
        alert->addButton(title);

    const int response = alert->runModal();
    Answer answer;
    if (response >= VeskAlert::firstButton && response < VeskAlert::firstButton + question.buttons.size())
        answer.button = response - VeskAlert::firstButton;
    if (field)
        answer.field = field->text();
    answer.checked = check && check->isChecked();
    return answer;
}

} // namespace vesk
