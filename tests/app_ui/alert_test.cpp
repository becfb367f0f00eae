/*
 * Drives real alerts through their modal loops. runModal(), promptText() and AlertPrompts::ask()
 * block until the alert is answered, so a test first queues a step with whenAlertShows(). The loop
 * then runs that step, which inspects the alert and presses a key or a button, and the blocking
 * call returns the answer to check. trimHorizontalSpace() is tested on plain strings, without an
 * alert.
 */
#include "ui_kit/alert_prompts.h"
#include "ui_kit/prompt_text.h"
#include "common/text.h"
#include "ui_kit/vesk_alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace vesk {
namespace {

// Runs `step` on the modal alert once it is up (the modal loop runs the timer).
void whenAlertShows(std::function<void(VeskAlert*)> step)
{
    // Queue this before the blocking call: the zero timer fires only once an event loop runs. step
    // is moved into the lambda because this function has returned by then, and whatever the step
    // captures by reference must live until the blocking call ends.
    QTimer::singleShot(0, [step = std::move(step)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* alert = qobject_cast<VeskAlert*>(modal);
        // Also reached when nothing is modal, as qobject_cast gives null for null. A modal widget
        // of another kind is closed so that its loop can end.
        if (!alert) {
            ADD_FAILURE() << "no alert is up";
            if (modal)
                modal->close();
            return;
        }
        step(alert);
        // A step that failed before answering must not leave the test waiting forever.
        if (alert->isVisible()) {
            // A failed ASSERT in a step returns from the step alone, so control comes here with
            // the alert still up; done() ends the modal loop.
            ADD_FAILURE() << "the alert is still open";
            alert->done(QDialog::Rejected);
        }
    });
}

std::unique_ptr<VeskAlert> alertWith(const QStringList& titles)
{
    auto alert = VeskAlert::vesk();
    alert->setMessageText(QStringLiteral("Close the board?"));
    for (const QString& t : titles)
        alert->addButton(t);
    return alert;
}

TEST(VeskAlert, AnswersWhichButtonWasChosen)
{
    // Esc answers with the button titled Cancel, the third of Close, Keep, Cancel, and gives
    // cancelled when there is none. Return gives the first button even when Keep has the focus,
    // where a plain QDialog would click the focused auto-default button.
    const struct {
        const char* what;
        QStringList buttons;
        std::function<void(VeskAlert*)> act;
        int expected;
    } cases[] = {
        {"Return picks the first button", {"Close", "Cancel"},
         [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Return); }, VeskAlert::firstButton},
        {"Return picks the first button even with the focus on another",
         {"Close", "Keep", "Cancel"},
         [](VeskAlert* a) {
             a->buttons()[1]->setFocus();
             QTest::keyClick(a->buttons()[1], Qt::Key_Return);
         },
         VeskAlert::firstButton},
        {"a click on the second", {"Close", "Keep", "Cancel"},
         [](VeskAlert* a) { QTest::mouseClick(a->buttons()[1], Qt::LeftButton); }, VeskAlert::secondButton},
        {"Esc answers the Cancel button", {"Close", "Keep", "Cancel"},
         [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); }, VeskAlert::thirdButton},
        {"Esc without a Cancel button", {"Close", "Keep"},
         [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); }, VeskAlert::cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto alert = alertWith(c.buttons);
        whenAlertShows(c.act);
        EXPECT_EQ(alert->runModal(), c.expected);
        EXPECT_EQ(alert->response(), c.expected);
    }
}

TEST(VeskAlert, FirstButtonIsTheDefaultAndSitsRightmost)
{
    auto alert = alertWith({"Close", "Cancel"});
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_TRUE(alert->buttons()[0]->isDefault());
    EXPECT_FALSE(alert->buttons()[1]->isDefault());
    alert->show();
    // Positions are compared after show(), once the layout has placed the buttons.
    EXPECT_GT(alert->buttons()[0]->x(), alert->buttons()[1]->x());
    alert->hide();
}

TEST(VeskAlert, AnAlertWithoutButtonsStillOffersOne)
{
    auto alert = VeskAlert::vesk();
    // The test adds no button, so the OK found here was put in by the alert itself, and it answers
    // as the first button.
    whenAlertShows([](VeskAlert* a) {
        ASSERT_EQ(a->buttons().size(), 1);
        EXPECT_EQ(a->buttons()[0]->text(), QStringLiteral("OK"));
        QTest::keyClick(a, Qt::Key_Return);
    });
    EXPECT_EQ(alert->runModal(), VeskAlert::firstButton);
}

TEST(VeskAlert, ShowsTextsAsPlainText)
{
    auto alert = VeskAlert::vesk();
    alert->setMessageText(QStringLiteral("<b>Claude1</b>"));
    alert->setInformativeText(QStringLiteral("<img src=x>"));
    const auto labels = alert->findChildren<QLabel*>();
    // Counts the matching labels, since the loop alone would pass if neither text were found. A
    // QLabel's default format detects rich text by its tags, which would turn the name bold
    // instead of showing it as typed.
    int plain = 0;
    for (QLabel* l : labels) {
        if (l->text() == QStringLiteral("<b>Claude1</b>") || l->text() == QStringLiteral("<img src=x>")) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            ++plain;
        }
    }
    EXPECT_EQ(plain, 2);
}

TEST(VeskAlert, ShowsTheApplicationIconOutsideAPackage)
{
    ASSERT_FALSE(isPackaged());
    // The window icon is shared by the whole application, so it is put back at the end for the
    // tests that follow.
    const QIcon before = QApplication::windowIcon();

    QApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(VeskAlert::vesk()->iconPixmap().isNull());

    // The application icon comes from the bundled "AppIcon.png".
    ASSERT_TRUE(installApplicationIcon());
    const QPixmap icon = VeskAlert::vesk()->iconPixmap();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.width(), 64);

    QApplication::setWindowIcon(before);
}

TEST(TrimHorizontalSpace, RemovesSpacesAndTabsAtBothEndsOnly)
{
    // The no-break, em and ideographic spaces go as well, while line breaks and the space inside
    // Team A stay. A null and an empty QString compare equal, so the last two rows do not tell
    // them apart.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("  Backend  "), QStringLiteral("Backend")},
        {QStringLiteral("\tTeam A\t "), QStringLiteral("Team A")},
        {QString::fromUtf8("\u00A0\u2003Web\u3000"), QStringLiteral("Web")},
        {QStringLiteral("\nname\n"), QStringLiteral("\nname\n")},
        {QStringLiteral(" \t "), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimHorizontalSpace(c.in), c.out) << c.in.toStdString();
}

TEST(PromptText, ShowsTheInitialTextInTheFocusedField)
{
    QString shown;
    bool focused = false;
    QString message;
    whenAlertShows([&](VeskAlert* a) {
        auto* field = qobject_cast<QLineEdit*>(a->accessoryView());
        ASSERT_NE(field, nullptr);
        shown = field->text();
        // Asks the alert for its focus widget, not the application, so the check does not depend
        // on the window being active.
        focused = a->focusWidget() == field;
        message = a->messageText();
        ASSERT_EQ(a->buttons().size(), 2);
        EXPECT_EQ(a->buttons()[0]->text(), QStringLiteral("Done"));
        EXPECT_EQ(a->buttons()[1]->text(), QStringLiteral("Cancel"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    const auto answer = promptText(QStringLiteral("Rename workspace"), QString(), QStringLiteral("Workspace 2"));
    EXPECT_EQ(shown, QStringLiteral("Workspace 2"));
    EXPECT_TRUE(focused);
    EXPECT_EQ(message, QStringLiteral("Rename workspace"));
    EXPECT_EQ(answer, QStringLiteral("Workspace 2"));
}

TEST(PromptText, AnswersTheTrimmedTextOrNothing)
{
    // Text that is blank after trimming gives nullopt just as Cancel and Esc do, so a caller gets
    // either a usable name or nothing, without learning which of these happened.
    const struct {
        const char* what;
        QString typed;
        std::function<void(VeskAlert*, QLineEdit*)> finish;
        std::optional<QString> expected;
    } cases[] = {
        {"Done trims", QStringLiteral("  Frontend\t"),
         [](VeskAlert*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_Return); }, QStringLiteral("Frontend")},
        {"Done with only spaces", QStringLiteral("   "),
         [](VeskAlert*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_Return); }, std::nullopt},
        {"Done with an empty field", QString(),
         [](VeskAlert* a, QLineEdit*) { QTest::mouseClick(a->buttons()[0], Qt::LeftButton); }, std::nullopt},
        {"Cancel", QStringLiteral("Frontend"),
         [](VeskAlert* a, QLineEdit*) { QTest::mouseClick(a->buttons()[1], Qt::LeftButton); }, std::nullopt},
        {"Esc", QStringLiteral("Frontend"),
         [](VeskAlert*, QLineEdit* f) { QTest::keyClick(f, Qt::Key_Escape); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        whenAlertShows([&](VeskAlert* a) {
            auto* field = qobject_cast<QLineEdit*>(a->accessoryView());
            ASSERT_NE(field, nullptr);
            // The field opens holding Group 1, and selecting it makes the typed text replace it.
            // Typing nothing would replace nothing, hence the clear() for the empty case.
            field->selectAll();
            QTest::keyClicks(field, c.typed);
            if (c.typed.isEmpty())
                field->clear();
            c.finish(a, field);
        });
        EXPECT_EQ(promptText(QStringLiteral("New group"), QString(), QStringLiteral("Group 1")), c.expected);
    }
}

// The window's prompts put each question in the application's alert and read the answer back.
TEST(AlertPrompts, AsksInTheAlertAndReadsTheAnswer)
{
    AlertPrompts prompts;
    Question q{QStringLiteral("Delete column?"), QStringLiteral("It has 3 cards."), {"Delete", "Keep", "Cancel"}, {}, {}, {}};
    whenAlertShows([](VeskAlert* a) {
        EXPECT_EQ(a->messageText(), QStringLiteral("Delete column?"));
        EXPECT_EQ(a->informativeText(), QStringLiteral("It has 3 cards."));
        EXPECT_FALSE(a->accessoryView());
        QTest::mouseClick(a->buttons()[1], Qt::LeftButton);
    });
    // The answer is the zero-based place in q.buttons, so Keep gives 1 and Cancel, below, gives 2.
    EXPECT_EQ(prompts.ask(q).button, 1);

    whenAlertShows([](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); });
    EXPECT_EQ(prompts.ask(q).button, 2) << "Esc answers Cancel";
    q.buttons = QStringList{"OK"};
    whenAlertShows([](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); });
    // The sole button is not titled Cancel, so Esc picks no button and must not be taken for OK,
    // which would be 0.
    EXPECT_EQ(prompts.ask(q).button, Answer::cancelled);

    // A field and a check box: their state comes back with the button.
    q.buttons = QStringList{"OK", "Cancel"};
    q.field = QStringLiteral("x");
    q.placeholder = QStringLiteral("Name");
    q.check = QStringLiteral("Don't ask again");
    whenAlertShows([](VeskAlert* a) {
        ASSERT_TRUE(a->accessoryView());
        // With both a field and a check box the accessory view is a container and they are found
        // inside it; in promptText() it is the line edit itself.
        auto* field = a->accessoryView()->findChild<QLineEdit*>();
        auto* check = a->accessoryView()->findChild<QCheckBox*>();
        ASSERT_TRUE(field && check);
        EXPECT_EQ(field->text(), QStringLiteral("x"));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
        EXPECT_EQ(check->text(), QStringLiteral("Don't ask again"));
        // Changed before the click that ends the alert, so the answer must carry the final text,
        // not the x it opened with.
        field->setText(QStringLiteral("typed"));
        check->setChecked(true);
        QTest::mouseClick(a->buttons()[0], Qt::LeftButton);
    });
    const Answer a = prompts.ask(q);
    EXPECT_TRUE(a.is(0));
    EXPECT_EQ(a.field, QStringLiteral("typed"));
    EXPECT_TRUE(a.checked);
}

} // namespace
} // namespace vesk
