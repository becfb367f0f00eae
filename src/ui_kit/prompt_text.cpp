/*
 * Wraps a line edit in a modal alert and blocks until it ends. The field's text is read after
 * runModal returns, while `alert` is still in scope.
 */
#include "ui_kit/prompt_text.h"

#include "common/text.h"

#include "ui_kit/theme.h"
#include "ui_kit/vesk_alert.h"

#include <QLineEdit>

namespace vesk {

std::optional<QString> promptText(const QString& message, const QString& info, const QString& initial, QWidget* parent)
{
    auto alert = VeskAlert::vesk(parent);
    alert->setMessageText(message);
    alert->setInformativeText(info);

    auto* field = new QLineEdit(initial);
    field->setFixedSize(260, 24);
    field->setFont(Theme::systemFont(13));
    alert->setAccessoryView(field);

    // Added first because the result is compared with firstButton; swapping the two buttons would
    // make "Cancel" return the text.
    alert->addButton(QStringLiteral("Done"));
    alert->addButton(QStringLiteral("Cancel"));
    alert->setInitialFocus(field);

    if (alert->runModal() != VeskAlert::firstButton)
        return std::nullopt;
    QString answer = trimHorizontalSpace(field->text());
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}

} // namespace vesk
