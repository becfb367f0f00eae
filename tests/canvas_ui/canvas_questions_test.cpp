// The window's answers to canvas questions: the alert shows the question's texts and buttons,
// and the answer names the button pressed, or the text typed into a prompt.
#include "canvas/ui/canvas_questions.h"

#include "ui_kit/vesk_alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace vesk;

namespace {

// Acts on the next alert once it is shown.
void whenShown(std::function<void(VeskAlert*)> act)
{
    QTimer::singleShot(0, [act] {
        auto* alert = qobject_cast<VeskAlert*>(QApplication::activeModalWidget());
        ASSERT_TRUE(alert);
        act(alert);
    });
}

} // namespace

TEST(CanvasQuestions, AnswersNameTheButtonOrTheText)
{
    const CanvasQuestion close{CanvasQuestion::Kind::confirm, "Close Claude 1?", "The process will be stopped.", {},
                               {"Close", "Cancel"}};
    const struct {
        int button;
        QString answer;
    } presses[] = {{0, "Close"}, {1, "Cancel"}};
    for (const auto& p : presses) {
        QString shown;
        whenShown([&](VeskAlert* alert) {
            shown = alert->messageText() + " / " + alert->informativeText();
            alert->buttons().at(p.button)->click();
        });
        const auto answer = askCanvasQuestion(close);
        EXPECT_EQ(answer, std::optional<QString>(p.answer));
        EXPECT_EQ(close.accepts(answer), p.button == 0);
        EXPECT_EQ(shown, "Close Claude 1? / The process will be stopped.");
    }

    const CanvasQuestion rename{CanvasQuestion::Kind::prompt, "Rename tile", "The name is the address for orders: @Name",
                                "Claude 1", {}};
    whenShown([](VeskAlert* alert) {
        auto* field = alert->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), "Claude 1");
        field->setText("  Reviewer ");
        alert->buttons().first()->click();
    });
    EXPECT_EQ(askCanvasQuestion(rename), std::optional<QString>("Reviewer"));

    // An information alert has its single default button.
    const CanvasQuestion inform{CanvasQuestion::Kind::inform, "Couldn't make a copy", "...", {}, {}};
    int buttons = 0;
    whenShown([&](VeskAlert* alert) {
        buttons = alert->buttons().size();
        alert->buttons().first()->click();
    });
    askCanvasQuestion(inform);
    EXPECT_EQ(buttons, 1);
}
