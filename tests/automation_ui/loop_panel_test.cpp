// The loop panel as the user works it: what it shows for the consoles running on the open
// board, the choices that change the sentence, Start and Stop. Consoles run `cat` in real
// pseudo-terminals.
#include "ui_kit/pill_button_style.h"
#include "ui_kit/vesk_button_style.h"
#include "automation/loop_engine.h"
#include "automation/ui/loop_panel.h"
#include "orchestration/orchestration.h"
#include "orders/ui/bottom_panel.h"
#include "support/painted_texts.h"
#include "support/recording_consoles.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace vesk {
namespace {

using test::RecordingConsoles;

// Drives a loop panel against a fixture made of a board document, the open board that points to
// it, recording consoles and a loop engine. Tests put console tiles on the board, build a panel
// over the shared objects, work it with mouse and keys, then read back its widgets and the
// engine's list of active loops. The panel's close callback raises a counter, which is how a test
// sees that the panel asked to close.
class LoopPanelTest : public ::testing::Test {
protected:
    void SetUp() override { open.setDocument(&doc); }

    // Puts a console tile on the board and, unless run is false, starts its console under the
    // tile's id. With run false the tile stays on the board with nothing running behind it.
    QUuid claude(const QString& title, bool run = true)
    {
        Tile t;
        t.kind = QStringLiteral("claude");
        t.title = title;
        t.sessionID = QUuid::createUuid();
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        if (run)
            consoles.start(t.id);
        return t.id;
    }
    // Marks a selected button with " *", so one list comparison checks the labels, their order and
    // the choice together.
    static QStringList texts(const std::vector<PillButton*>& buttons)
    {
        QStringList out;
        for (auto* b : buttons)
            out << b->text() + (b->isSelected() ? QStringLiteral(" *") : QString());
        return out;
    }

    // Declared before the open board, which is handed its address: members are destroyed in
    // reverse order, so the document outlives it.
    BoardDocument doc;
    OpenBoard open;
    RecordingConsoles consoles;
    Loops loops;
    int closed = 0;
};

TEST_F(LoopPanelTest, OffersTheRunningConsolesAndSumsTheChoicesUp)
{
    claude(QStringLiteral("A"));
    claude(QStringLiteral("B"));
    claude(QStringLiteral("Off"), false);
    LoopPanel panel(open, loops, consoles.orders(), [&] { ++closed; });
    panel.show();

    // "Off" is missing because its console was never started. A, running when the panel was built,
    // is already chosen.
    EXPECT_EQ(texts(panel.targetButtons()), (QStringList{"A *", "B"}));
    EXPECT_FALSE(panel.hintLabel()->isVisible());
    EXPECT_EQ(panel.summaryLabel()->text(), QStringLiteral("Every 15 min the order goes to A, up to 10 times."));
    // 60 minutes divided by an interval of 15 gives 4.0.
    EXPECT_EQ(panel.rateLabel()->text(), QStringLiteral("≈ 4.0 orders/h"));
    EXPECT_EQ(texts(panel.intervalButtons()), (QStringList{"5 min", "10 min", "15 min *", "30 min", "1 h", "2 h"}));
    // Neither the prompt nor the goal has been typed yet.
    EXPECT_FALSE(panel.startButton()->isEnabled());

    // Index 4 is "1 h" in the list above, so the rate falls to 60 / 60 = 1.0.
    QTest::mouseClick(panel.intervalButtons()[4], Qt::LeftButton);
    QTest::mouseClick(panel.targetButtons()[1], Qt::LeftButton);
    EXPECT_EQ(panel.summaryLabel()->text(), QStringLiteral("Every 1 h the order goes to B, up to 10 times."));
    EXPECT_EQ(panel.rateLabel()->text(), QStringLiteral("≈ 1.0 orders/h"));

    QTest::mouseClick(panel.idleCard(), Qt::LeftButton);
    EXPECT_TRUE(panel.idleCard()->selected());
    EXPECT_FALSE(panel.scheduleCard()->selected());
    EXPECT_FALSE(panel.intervalButtons()[0]->isVisible());
    EXPECT_FALSE(panel.rateLabel()->isVisible());
    // The target picked under the schedule survives the change of trigger; only the interval and
    // its rate go.
    EXPECT_TRUE(panel.summaryLabel()->text().startsWith(QStringLiteral("As soon as B finishes a turn")));

    // The goal switched off hides its field; the steppers keep to their ranges.
    QTest::mouseClick(panel.goalSwitch(), Qt::LeftButton);
    EXPECT_FALSE(panel.goalField()->isVisible());
    panel.runsStepper()->setValue(250);
    // 250 is cut to the upper limit of 100, and at that limit the up button is disabled.
    EXPECT_EQ(panel.runsStepper()->value(), 100);
    EXPECT_FALSE(panel.runsStepper()->up()->isEnabled());
    EXPECT_FALSE(panel.timeStepper()->isVisible());
    QTest::mouseClick(panel.timeSwitch(), Qt::LeftButton);
    ASSERT_TRUE(panel.timeStepper()->isVisible());
    QTest::mouseClick(panel.timeStepper()->up(), Qt::LeftButton);
    EXPECT_EQ(panel.timeStepper()->label()->text(), QStringLiteral("125 min"));
    // The sentence carries the clamped run count, and the time clause appears now that its switch
    // is on.
    EXPECT_EQ(panel.summaryLabel()->text(),
              QStringLiteral("As soon as B finishes a turn the order goes to B, up to 100 times, no longer than 125 min."));
}

TEST_F(LoopPanelTest, WithoutConsolesItHintsAndCannotStart)
{
    LoopPanel panel(open, loops, consoles.orders(), [&] { ++closed; });
    panel.show();
    EXPECT_TRUE(panel.hintLabel()->isVisible());
    EXPECT_TRUE(panel.targetButtons().empty());
    EXPECT_TRUE(panel.summaryLabel()->text().contains(QStringLiteral("goes to agent")));
    // With a prompt typed, an empty prompt can't be what keeps Start disabled.
    QTest::keyClicks(panel.promptField(), QStringLiteral("go"));
    EXPECT_FALSE(panel.startButton()->isEnabled());

    // A console that starts while the panel is open is offered (and not chosen by itself).
    claude(QStringLiteral("Late"));
    // Waits because the list may catch up with the new console only after events have run.
    EXPECT_TRUE(test::waitFor([&] { return panel.targetButtons().size() == 1; }));
    EXPECT_FALSE(panel.hintLabel()->isVisible());
    EXPECT_FALSE(panel.startButton()->isEnabled());
}

// At the panel's own width every text of the panel shows whole: wrapped onto more lines
// where it is long, never cut short.
TEST_F(LoopPanelTest, ItsTextsShowWholeAtThePanelsWidth)
{
    BottomPanel* frame = LoopPanel::inFrame(open, loops, consoles.orders(), [&] { ++closed; });
    // The frame has no parent here, so the test has to delete it.
    std::unique_ptr<BottomPanel> owner(frame);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    auto* panel = frame->findChild<LoopPanel*>();
    ASSERT_TRUE(panel);
    // Lets pending layout work finish before the painted texts are captured.
    QCoreApplication::processEvents();
    const test::PaintedTexts painted(panel);
    for (const char* text : {"On a schedule", "Repeats on an interval", "Agent finished a turn",
                             "As soon as the target is free (≥ 2 min)",
                             "Start a Claude console — a loop sends orders to an agent",
                             "When the goal is reached — the command passed",
                             "Runs in the repo before each run; exit 0 ends the loop. Timeout 5 min.",
                             "After a number of runs", "After a time limit",
                             "Every 15 min the order goes to agent, up to 10 times."})
        EXPECT_TRUE(painted.showsWhole(QString::fromUtf8(text))) << text << "\n  painted: " << painted.all().toStdString();
}

TEST_F(LoopPanelTest, ReturnStartsTheLoopAndStopEndsIt)
{
    claude(QStringLiteral("A"));
    LoopPanel panel(open, loops, consoles.orders(), [&] { ++closed; });
    panel.show();
    panel.activateWindow();
    QTest::keyClicks(panel.promptField(), QStringLiteral("keep going"));
    QTest::keyClicks(panel.goalField(), QStringLiteral("  true "));
    ASSERT_TRUE(panel.startButton()->isEnabled());
    panel.promptField()->setFocus();
    QTest::keyClick(panel.promptField(), Qt::Key_Return);
    ASSERT_EQ(loops.active().size(), 1);
    EXPECT_EQ(closed, 1);
    // A copy, so the id can still be read after Stop has taken the loop off the active list.
    const Loops::Loop loop = loops.active().front();
    EXPECT_EQ(loop.prompt, QStringLiteral("keep going"));
    // The goal was typed as "  true " and is stored without the surrounding spaces.
    EXPECT_EQ(loop.goal, QStringLiteral("true"));

    // A panel opened again lists the loop with its runs and stops it.
    LoopPanel again(open, loops, consoles.orders(), [] {});
    again.show();
    ASSERT_EQ(again.stopButtons().size(), 1u);
    // Remembers the thread's length so that the check below sees only the entries Stop adds.
    const qsizetype from = consoles.orders().thread().entries().size();
    QTest::mouseClick(again.stopButtons().front(), Qt::LeftButton);
    EXPECT_TRUE(loops.active().isEmpty());
    EXPECT_EQ(consoles.threadTexts(from), QStringList{QStringLiteral("Loop #%1 stopped: manually").arg(loop.id)});
    // The engine drops the loop at once, while the row may leave the panel a little later.
    EXPECT_TRUE(test::waitFor([&] { return again.stopButtons().empty(); }));
}

// "Stop" clicked in the panel over a window with more to focus: the button goes with its row,
// and the keyboard stays in the panel, so Esc closes it at once.
TEST_F(LoopPanelTest, AfterStopEscStillClosesThePanel)
{
    const QUuid a = claude(QStringLiteral("A"));
    const Tile* tile = doc.tile(a);
    ASSERT_TRUE(tile);
    loops.start(consoles.orders(), *tile, QStringLiteral("keep going"), Loops::Trigger::every(15), std::nullopt, 10, 60);
    ASSERT_EQ(loops.active().size(), 1);
    QWidget window;
    window.resize(800, 700);
    // Something outside the panel that can take the focus; without it, focus would have nowhere
    // else to go when the clicked button disappears.
    auto* board = new QLineEdit(&window);
    board->setGeometry(0, 0, 800, 40);
    BottomPanel* frame = LoopPanel::inFrame(open, loops, consoles.orders(), [&] { ++closed; });
    // The window now owns the frame and shows it along with itself.
    frame->setParent(&window);
    frame->setGeometry(100, 60, BottomPanel::cardWidth, 620);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* panel = frame->findChild<LoopPanel*>();
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->stopButtons().size(), 1u);
    QAbstractButton* stop = panel->stopButtons().front();
    const QPoint at = stop->mapTo(&window, stop->rect().center());
    // Sent to the window at the button's position, not to the button itself, so the click is
    // delivered as a user's would be.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(loops.active().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return panel->stopButtons().empty(); }));
    // isAncestorOf doesn't count the frame itself, hence the second test.
    EXPECT_TRUE(frame->isAncestorOf(QApplication::focusWidget()) || frame->hasFocus()) << "the keyboard left the panel";
    // Also sent to the window, so the key goes to whichever widget holds the focus, and the panel
    // closes only if that is within its reach.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace vesk
