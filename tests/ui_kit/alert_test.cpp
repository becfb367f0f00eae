/*
 * Checks the alert dialog first as a widget and then through the prompts that show it later. The
 * VeskAlert tests own their alert, send it key presses and clicks, and read response() after it
 * has closed. The AlertPrompts tests pass a context object and a callback, wait until shownAlert()
 * finds the dialog, act on it, and wait again for the callback. Those alerts belong to the
 * prompts, so a test has to wait for them to go before it starts the next question.
 */
#include "ui_kit/alert_prompts.h"
#include "common/text.h"
#include "ui_kit/vesk_alert.h"
#include "support/alerts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace vesk {
namespace {

using test::shownAlert;

// Puts `q` to `prompts`, runs `step` on the alert once it is up and answers what came back.
// The alert shows only after the asking call has returned, and so does the answer.
std::optional<Answer> askAndAnswer(Prompts& prompts, const Question& q, const std::function<void(VeskAlert*)>& step)
{
    // Ties the callback to this call. If no answer has come when the function returns, the context
    // goes too, and a late answer cannot write into the dead `got`.
    QObject context;
    std::optional<Answer> got;
    prompts.ask(q, &context, [&](const Answer& a) { got = a; });
    EXPECT_EQ(shownAlert(), nullptr) << "shown inside the asking call";
    VeskAlert* alert = nullptr;
    // The predicate stores what it finds, so `alert` is set as soon as the wait succeeds.
    if (!test::waitFor([&] { return (alert = shownAlert()) != nullptr; })) {
        // Recorded by hand because the fatal ASSERT macros only work in functions that return
        // void.
        ADD_FAILURE() << "no alert is up";
        return std::nullopt;
    }
    EXPECT_TRUE(alert->isModal());
    step(alert);
    EXPECT_FALSE(got) << "answered inside the alert's own click";
    // Reads the alert after the step has closed it, so closing must not delete the alert on the
    // spot.
    if (alert->isVisible()) {
        ADD_FAILURE() << "the alert is still open";
        // Closes an alert the step left open; otherwise the next question's shownAlert() could
        // find this one.
        alert->done(QDialog::Rejected);
    }
    // Only an EXPECT, so an empty result still reaches the caller, which has to check it before
    // reading the button.
    EXPECT_TRUE(test::waitFor([&] { return got.has_value(); }));
    return got;
}

// Builds an alert that is not shown yet. The order of the titles decides the response: the first
// title answers firstButton, the second secondButton. The caller owns the alert and can still read
// it after it closes.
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
    // The expected response follows the button's position, not its title: Esc finds Cancel in
    // third place and gives thirdButton. With only Close and Keep there is no such button, and Esc
    // gives cancelled.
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
             // In a QDialog a focused push button normally takes over as the default. Focus goes
             // to Keep here, and Return must still answer Close.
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
        bool finished = false;
        QObject::connect(alert.get(), &QDialog::finished, [&] { finished = true; });
        alert->present();
        // present() must not wait for the answer in a loop of its own, or the action below would
        // never run.
        ASSERT_TRUE(alert->isVisible()) << "it returns with the alert up";
        EXPECT_TRUE(alert->isModal());
        c.act(alert.get());
        EXPECT_TRUE(finished);
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(alert->response(), c.expected);
    }
}

TEST(VeskAlert, FirstButtonIsTheDefaultAndSitsRightmost)
{
    auto alert = alertWith({"Close", "Cancel"});
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_TRUE(alert->buttons()[0]->isDefault());
    EXPECT_FALSE(alert->buttons()[1]->isDefault());
    // The layout places the buttons when the alert is shown, so their x() values mean something
    // only from here on. buttons() keeps the order of adding while the row runs from the right, so
    // index 0 has the larger x.
    alert->show();
    EXPECT_GT(alert->buttons()[0]->x(), alert->buttons()[1]->x());
    alert->hide();
}

// The OK button is in place by the time present() returns and counts as the first button, so
// Return answers firstButton just as with a button added by hand.
TEST(VeskAlert, AnAlertWithoutButtonsStillOffersOne)
{
    auto alert = VeskAlert::vesk();
    alert->present();
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("OK"));
    QTest::keyClick(alert.get(), Qt::Key_Return);
    EXPECT_EQ(alert->response(), VeskAlert::firstButton);
}

// A QLabel left to detect its format would render these strings as markup, so a title containing
// tags would lose them. Both labels must be set to plain text explicitly.
TEST(VeskAlert, ShowsTextsAsPlainText)
{
    auto alert = VeskAlert::vesk();
    alert->setMessageText(QStringLiteral("<b>Claude1</b>"));
    alert->setInformativeText(QStringLiteral("<img src=x>"));
    const auto labels = alert->findChildren<QLabel*>();
    // Counts the matches, since the loop would also pass if neither text were found in a label.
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
    // The window icon belongs to the whole application, so it is kept here and put back at the end
    // for the tests that follow.
    const QIcon before = QApplication::windowIcon();

    QApplication::setWindowIcon(QIcon());
    EXPECT_TRUE(VeskAlert::vesk()->iconPixmap().isNull());

    // The application icon comes from the bundled "AppIcon.png".
    ASSERT_TRUE(installApplicationIcon());
    // Asks a fresh alert, created after the icon was installed.
    const QPixmap icon = VeskAlert::vesk()->iconPixmap();
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.width(), 64);

    QApplication::setWindowIcon(before);
}

// Horizontal space includes the no-break, em and ideographic spaces as well as the plain space and
// tab. Line breaks are kept, so "\nname\n" comes back unchanged. Text of nothing but space becomes
// empty, and QString compares null and empty as equal.
TEST(TrimHorizontalSpace, RemovesSpacesAndTabsAtBothEndsOnly)
{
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

TEST(AlertPrompts, AskTextShowsTheInitialTextInTheFocusedField)
{
    AlertPrompts prompts;
    std::optional<QString> answer;
    QObject context;
    prompts.askText(QStringLiteral("Rename workspace"), QString(), QStringLiteral("Workspace 2"), &context,
                    [&](const QString& text) { answer = text; });
    VeskAlert* alert = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (alert = shownAlert()) != nullptr; }));
    auto* field = alert->accessoryView()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Workspace 2"));
    // focusWidget() names the field that has the focus within the alert, even when the platform
    // has not made the window active.
    EXPECT_EQ(alert->focusWidget(), field);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Rename workspace"));
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("Done"));
    EXPECT_EQ(alert->buttons()[1]->text(), QStringLiteral("Cancel"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, QStringLiteral("Workspace 2"));
}

TEST(AlertPrompts, AskTextAnswersTheTrimmedTextOrNothing)
{
    // The callback carries only a string, so an empty `expected` means it must not be called at
    // all. Three typed spaces trim to nothing and therefore count as no answer, like Cancel and
    // Esc.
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
    AlertPrompts prompts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QObject context;
        std::optional<QString> answer;
        bool closed = false;
        prompts.askText(QStringLiteral("New group"), QString(), QStringLiteral("Group 1"), &context,
                        [&](const QString& text) { answer = text; });
        VeskAlert* alert = nullptr;
        ASSERT_TRUE(test::waitFor([&] { return (alert = shownAlert()) != nullptr; }));
        // Waits for destruction, not just hiding, so the next case cannot pick up this alert. Once
        // it has fired, `alert` and `field` must not be used.
        QObject::connect(alert, &QObject::destroyed, [&] { closed = true; });
        auto* field = alert->accessoryView()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        // Selects "Group 1" so that the typed text replaces it instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        // Typing an empty string sends no keys and would leave "Group 1" in the field.
        if (c.typed.isEmpty())
            field->clear();
        c.finish(alert, field);
        // The alert is gone and any answer handed on.
        ASSERT_TRUE(test::waitFor([&] { return closed && (answer || !c.expected); }));
        // The condition never holds, so this waits out its whole time limit and gives an unwanted
        // answer the chance to arrive before the check.
        test::waitFor([] { return false; }, 50);
        EXPECT_EQ(answer, c.expected);
    }
}

// The window's prompts put each question in the application's alert and read the answer back.
TEST(AlertPrompts, AsksInTheAlertAndReadsTheAnswer)
{
    AlertPrompts prompts;
    Question q{QStringLiteral("Delete column?"), QStringLiteral("It has 3 cards."), {"Delete", "Keep", "Cancel"}, {}, {}, {}};
    auto a = askAndAnswer(prompts, q, [](VeskAlert* a) {
        EXPECT_EQ(a->messageText(), QStringLiteral("Delete column?"));
        EXPECT_EQ(a->informativeText(), QStringLiteral("It has 3 cards."));
        // The question has neither a field nor a check box, so the alert gets no accessory view.
        EXPECT_FALSE(a->accessoryView());
        QTest::mouseClick(a->buttons()[1], Qt::LeftButton);
    });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, 1);

    a = askAndAnswer(prompts, q, [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, 2) << "Esc answers Cancel";
    // With OK alone there is no Cancel button for Esc to stand for, so the answer is
    // Answer::cancelled instead of an index.
    q.buttons = QStringList{"OK"};
    a = askAndAnswer(prompts, q, [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, Answer::cancelled);

    // A field and a check box: their state comes back with the button.
    q.buttons = QStringList{"OK", "Cancel"};
    q.field = QStringLiteral("x");
    q.placeholder = QStringLiteral("Name");
    q.check = QStringLiteral("Don't ask again");
    a = askAndAnswer(prompts, q, [](VeskAlert* a) {
        // A failed ASSERT leaves only this lambda; askAndAnswer then finds the alert still open
        // and closes it.
        ASSERT_TRUE(a->accessoryView());
        auto* field = a->accessoryView()->findChild<QLineEdit*>();
        auto* check = a->accessoryView()->findChild<QCheckBox*>();
        ASSERT_TRUE(field && check);
        EXPECT_EQ(field->text(), QStringLiteral("x"));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
        EXPECT_EQ(check->text(), QStringLiteral("Don't ask again"));
        field->setText(QStringLiteral("typed"));
        check->setChecked(true);
        QTest::mouseClick(a->buttons()[0], Qt::LeftButton);
    });
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->is(0));
    EXPECT_EQ(a->field, QStringLiteral("typed"));
    EXPECT_TRUE(a->checked);
}

// An answer is only for a context that still lives: when it goes, the alert closes and nothing
// is called; a context that goes before the alert showed sees no alert at all.
TEST(AlertPrompts, NoAnswerReachesAContextThatWent)
{
    AlertPrompts prompts;
    const Question q{QStringLiteral("Stop?"), QString(), {"Stop", "Cancel"}, {}, {}, {}};
    int called = 0;
    auto context = std::make_unique<QObject>();
    prompts.ask(q, context.get(), [&](const Answer&) { ++called; });
    VeskAlert* alert = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (alert = shownAlert()) != nullptr; }));
    // The QPointer turns null when the alert is deleted, so the wait below tells a deleted alert
    // from a hidden one.
    QPointer<VeskAlert> watched(alert);
    context.reset();
    EXPECT_TRUE(test::waitFor([&] { return !watched; })) << "the alert closed and went";

    context = std::make_unique<QObject>();
    prompts.ask(q, context.get(), [&](const Answer&) { ++called; });
    // The context goes before any event is handled, while the alert is still due to be shown.
    context.reset();
    test::waitFor([] { return false; }, 100);
    EXPECT_EQ(shownAlert(), nullptr);
    // Covers both rounds, since they count into the same variable.
    EXPECT_EQ(called, 0);
}

} // namespace
} // namespace vesk
