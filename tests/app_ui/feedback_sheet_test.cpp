/*
 * Drives the feedback sheet with mouse clicks, typed keys and direct calls, and checks what it
 * shows, what it posts and when it closes. The sheet and the tests share one Feedback object: a
 * test opens it, the sheet sets it closed, and isOpen() tells the outcome. Posts go to a local
 * test server that can hold its answer, so a test can look at the sheet in the middle of a send
 * before letting the reply through. The last test leaves making the sheets to follow(), which
 * reacts to Feedback opening.
 */
#include "app/feedback.h"
#include "app/ui/feedback_sheet.h"
#include "support/feedback_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QNetworkReply>
#include <QTest>

namespace vesk {
namespace {

// Members are destroyed in reverse order, so the window and any sheet it still owns go while the
// Feedback they refer to is alive.
class FeedbackSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1000, 700);
        window.show();
        // Open before a sheet exists, so that a later isOpen() of false can only come from a
        // close.
        feedback.setOpen(true);
    }

    Feedback feedback;
    QWidget window;
};

TEST_F(FeedbackSheetTest, SendsTheFormAndRetriesAfterARefusal)
{
    test::FeedbackServer server;
    server.status = 500;
    // The request stays unanswered until answer() is called; otherwise the "Sending…" state could
    // be over before it is checked.
    server.holdAnswer = true;
    FeedbackSheet sheet(&window, feedback, server.url());
    EXPECT_EQ(sheet.geometry(), window.rect()) << "the backdrop covers the window";

    // Blank text keeps "Send" disabled; the contact is never required.
    sheet.textEdit()->setPlainText(QStringLiteral(" \n\t\n"));
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    sheet.textEdit()->setPlainText(QStringLiteral("\nLove the board.\n"));
    EXPECT_TRUE(sheet.sendButton()->isEnabled());
    sheet.contactField()->setText(QStringLiteral(" \tme@example.org  "));

    QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.sending());
    EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Sending…"));
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    // A click on the backdrop is ignored while sending.
    QTest::mouseClick(&sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(feedback.isOpen());

    ASSERT_TRUE(test::waitFor([&] { return server.requests.size() == 1; }));
    const QJsonObject body = QJsonDocument::fromJson(server.requests[0].body).object();
    // The text travels exactly as typed, outer newlines included, while the contact loses its
    // surrounding spaces and tab. Trimming therefore decides only whether the text counts as
    // blank.
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), QStringLiteral("\nLove the board.\n"));
    EXPECT_EQ(body.value(QStringLiteral("contact")).toString(), QStringLiteral("me@example.org"));
    server.answer();
    ASSERT_TRUE(test::waitFor([&] { return !sheet.sending(); }));
    EXPECT_EQ(sheet.problem(), Feedback::refused());
    EXPECT_TRUE(sheet.problemLabel()->isVisible());
    // problem() holds the bare reason; the label adds a sentence whose mail domain is the host of
    // the endpoint.
    EXPECT_EQ(sheet.problemLabel()->text(), Feedback::refused() + QStringLiteral(" You can also write to feedback@")
                                                 + server.url().host() + QStringLiteral("."));
    EXPECT_EQ(sheet.textEdit()->toPlainText(), QStringLiteral("\nLove the board.\n")) << "the text is kept";
    EXPECT_EQ(sheet.sendButton()->text(), QStringLiteral("Send"));

    // The second send clears the problem as it starts, then thanks the user.
    server.status = 200;
    QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
    // Checked before the second answer is released, so it is the start of the send that hides the
    // label, not its success.
    EXPECT_FALSE(sheet.problemLabel()->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return server.requests.size() == 2; }));
    server.answer();
    ASSERT_TRUE(test::waitFor([&] { return sheet.sent(); }));
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Thank you!"));
    EXPECT_TRUE(sheet.closeButton()->isVisible());
    EXPECT_FALSE(sheet.sendButton()->isVisible());
    QTest::keyClick(sheet.closeButton(), Qt::Key_Return);
    EXPECT_FALSE(feedback.isOpen());
}

TEST_F(FeedbackSheetTest, EscClosesEvenWhileSendingAndTheBackdropClosesOtherwise)
{
    test::FeedbackServer server;
    server.holdAnswer = true;
    {
        FeedbackSheet sheet(&window, feedback, server.url());
        sheet.textEdit()->setPlainText(QStringLiteral("x"));
        sheet.send();
        ASSERT_TRUE(sheet.sending());
        // The key goes to the text field, which has to let Esc through to the sheet.
        QTest::keyClick(sheet.textEdit(), Qt::Key_Escape);
        EXPECT_FALSE(feedback.isOpen());
        EXPECT_FALSE(sheet.isVisible());
    }
    // The sheet was destroyed with the block above, so a request that still arrives shows that the
    // post does not depend on it.
    ASSERT_TRUE(test::waitFor([&] { return server.requests.size() == 1; }));
    server.answer();  // the post completes after the sheet is gone; nobody hears of it
    // ... and its reply goes with it (none is left in flight at the end either).
    ASSERT_TRUE(test::waitFor([] { return QCoreApplication::instance()->findChildren<QNetworkReply*>().isEmpty(); }));

    // Esc closed the feedback in the first half; without reopening, the check after the click
    // would pass by itself.
    feedback.setOpen(true);
    FeedbackSheet sheet(&window, feedback, server.url());
    QTest::mouseClick(&sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(feedback.isOpen());
}

TEST_F(FeedbackSheetTest, WithoutEndpointItSaysSoAndCannotSend)
{
    FeedbackSheet sheet(&window, feedback, std::nullopt);
    sheet.textEdit()->setPlainText(QStringLiteral("hello"));
    EXPECT_FALSE(sheet.sendButton()->isEnabled());
    // Calling send() directly goes around the disabled button, so the refusal has to be in send()
    // too.
    sheet.send();
    EXPECT_FALSE(sheet.sending());
    bool told = false;
    // The notice is searched for among all labels, and by its beginning, so text may follow it.
    for (QLabel* label : sheet.findChildren<QLabel*>())
        told = told || label->text().startsWith(Feedback::notConfigured());
    EXPECT_TRUE(told);
}

TEST_F(FeedbackSheetTest, TheSheetTakesTheWindowsKeyboardAndEscClosesItWithOrWithoutAService)
{
    // A field and a window shortcut under the sheet: neither hears a key typed while it shows.
    auto* under = new QLineEdit(&window);
    int shortcuts = 0;
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Y")), &window);
    // With this context the shortcut fires whichever window of the application is active, so focus
    // inside the sheet alone would not keep it quiet.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, [&] { ++shortcuts; });
    test::FeedbackServer server;
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "with a service" : "without one");
        feedback.setOpen(true);
        under->show();
        // Focus starts in the field below, where the typed key would land if the sheet did not
        // take the keyboard.
        under->setFocus();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        FeedbackSheet sheet(&window, feedback, configured ? std::optional<QUrl>(server.url()) : std::nullopt);
        // Sent to the native window instead of a widget, so Qt itself picks the receiver by focus
        // and shortcuts, as with real typing.
        QTest::keyClick(window.windowHandle(), Qt::Key_P);
        QTest::keyClick(window.windowHandle(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(under->text().isEmpty());
        EXPECT_EQ(shortcuts, 0);
        if (configured) {
            EXPECT_EQ(sheet.textEdit()->toPlainText(), QStringLiteral("p")) << "typed keys go to the sheet's field";
        }
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(feedback.isOpen());
        EXPECT_FALSE(sheet.isVisible());
    }
    // Gone, the sheet leaves the keyboard to the window again.
    QTest::keyClick(window.windowHandle(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    // Exactly one: the shortcut works, so the zeros counted in the loop were the sheet's doing.
    EXPECT_EQ(shortcuts, 1);
}

TEST_F(FeedbackSheetTest, FollowMakesAFreshSheetEachTimeItOpens)
{
    // SetUp left it open; closing first makes the next setOpen(true) a real change for follow() to
    // react to.
    feedback.setOpen(false);
    FeedbackSheet::follow(&window, feedback);
    feedback.setOpen(true);
    auto sheets = window.findChildren<FeedbackSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    // Marks the first sheet, so that reusing it would show up as leftover text.
    sheets[0]->contactField()->setText(QStringLiteral("old"));
    feedback.setOpen(false);
    feedback.setOpen(true);
    // Carries out pending deleteLater() calls now. No event loop ran between closing and
    // reopening, so a sheet awaiting deletion would otherwise still be counted as a child of the
    // window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sheets = window.findChildren<FeedbackSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0]->contactField()->text().isEmpty()) << "a new sheet starts empty";
}

} // namespace
} // namespace vesk
