/*
 * Turns a Question into an alert and the way it closes into an Answer. ask() puts the work off
 * through Floating::later(); show() then builds the alert, connects its signals and presents it
 * last. The finished handler reads the field and the check box while the alert still exists, and
 * posts the callback with a zero timer. The context is held by a QPointer at each of these steps,
 * so once it is gone no alert is opened and no callback runs.
 */
#include "ui_kit/alert_prompts.h"

#include "ui_kit/floating.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_alert.h"

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The window the alert belongs to: the active one, unless that is a popup or a widget on the
// canvas (an alert there would be embedded into the scene).
QWidget* alertParent()
{
    QWidget* active = QApplication::activeWindow();
    // Climbs from a popup or canvas widget to the window of its parent, as often as needed. A
    // popup without a parent ends the climb with null, and the alert then has no parent.
    while (active && (active->windowType() == Qt::Popup || active->graphicsProxyWidget()))
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    return active;
}

void show(const Question& question, QPointer<QObject> context, Prompts::Then then)
{
    QWidget* parent = alertParent();
    auto* alert = VeskAlert::vesk(parent).release();
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setMessageText(question.message);
    alert->setInformativeText(question.informative);
    QLineEdit* field = nullptr;
    QCheckBox* check = nullptr;
    // Both pointers stay null for parts the question does not ask for; the finished handler tells
    // by that which parts of the answer to fill.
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
    // An empty list becomes a single OK button, so the count below is at least 1 and OK answers
    // with index 0.
    const QStringList buttons = question.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : question.buttons;
    for (const QString& title : buttons)
        alert->addButton(title);

    // What the answer was about went away: nothing is left to ask about.
    QObject::connect(context.data(), &QObject::destroyed, alert, &QDialog::reject);
    // Responses count up from firstButton in the order the titles were added, so firstButton + 1
    // gives button 1. A response outside that range, as when the alert closes without a button,
    // leaves the button at Answer's default.
    QObject::connect(alert, &QDialog::finished, alert, [alert, field, check, count = int(buttons.size()), context, then] {
        Answer answer;
        const int response = alert->response();
        if (response >= VeskAlert::firstButton && response < VeskAlert::firstButton + count)
            answer.button = response - VeskAlert::firstButton;
        if (field)
            answer.field = field->text();
        answer.checked = check && check->isChecked();
        // After the alert's own click (or key) is over.
        if (context && then)
            QTimer::singleShot(0, context.data(), [then, answer] { then(answer); });
    });
    alert->present();
}

} // namespace

void AlertPrompts::ask(const Question& question, QObject* context, Then then)
{
    Q_ASSERT(context);
    // Where Q_ASSERT is compiled out, a null context falls back to the application object, so the
    // question is still asked.
    QObject* owner = context ? context : QCoreApplication::instance();
    Floating::later(owner, [question, guard = QPointer<QObject>(owner), then = std::move(then)] {
        if (guard)
            show(question, guard, then);
    });
}

Prompts& alertPrompts()
{
    static AlertPrompts prompts;
    return prompts;
}

} // namespace vesk
