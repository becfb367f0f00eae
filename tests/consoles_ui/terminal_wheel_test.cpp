#include "consoles/ui/terminal_wheel.h"

#include "platform/terminal/ui/terminal_view.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// A window with a terminal (80 x 24 cells over 800 x 480 pixels) above a plain label.
class Wheel : public ::testing::Test {
protected:
    void SetUp() override
    {
        monitor.install();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        view = new TerminalView(&window);
        view->setFixedSize(800, 480);
        label = new QLabel("card", &window);
        label->setFixedHeight(40);
        layout->addWidget(view);
        layout->addWidget(label);
        window.show();
        view->session()->resize(80, 24);
        QObject::connect(view->model(), &TerminalModel::output, [this](const QByteArray& b) { sent += b; });
    }

    void mouseOn() { view->model()->feed(QByteArray("\x1b[?1000h\x1b[?1006h")); }

    // Sends a wheel event to `target` at `pos`; true when the target did not get it.
    bool wheel(QWidget* target, QPointF pos, QPoint angle, QPoint pixel = {}, Qt::KeyboardModifiers mods = {})
    {
        QWheelEvent e(pos, target->mapToGlobal(pos), pixel, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        return monitor.handle(&e, target);
    }

    int reports() const { return int(sent.count('M')) + int(sent.count('m')); }

    TerminalWheel::Monitor monitor;
    QWidget window;
    TerminalView* view = nullptr;
    QLabel* label = nullptr;
    QByteArray sent;
};

} // namespace

TEST_F(Wheel, PassesThroughWithoutMouseReporting)
{
    EXPECT_FALSE(wheel(view, {10, 10}, {0, 120}));
    mouseOn();
    EXPECT_FALSE(wheel(label, {5, 5}, {0, 120}));   // a card, not a terminal
    EXPECT_FALSE(wheel(view, {10, 10}, {120, 0}));  // horizontal only
    view->session()->setAllowMouseReporting(false);
    EXPECT_FALSE(wheel(view, {10, 10}, {0, 120}));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(Wheel, NotchesBecomeWheelButtonReports)
{
    mouseOn();
    struct Case {
        QPoint angle;
        QPointF pos;
        Qt::KeyboardModifiers mods;
        QByteArray expected;
    };
    // SGR reports: button 64 wheel up, 65 down; +4 shift, +8 meta; 1-based cells.
    const std::vector<Case> cases = {
        {{0, 120}, {15, 25}, {}, "\x1b[<64;2;2M"},
        {{0, -120}, {15, 25}, {}, "\x1b[<65;2;2M"},
        {{0, 120}, {15, 25}, Qt::ShiftModifier, "\x1b[<68;2;2M"},
        {{0, 120}, {15, 25}, Qt::AltModifier, "\x1b[<72;2;2M"},
        // Alt with the wheel, as the window system hands it over: turned horizontal.
        {{120, 0}, {15, 25}, Qt::AltModifier, "\x1b[<72;2;2M"},
        {{0, 120}, {799, 479}, {}, "\x1b[<64;80;24M"},
    };
    for (const Case& c : cases) {
        sent.clear();
        EXPECT_TRUE(wheel(view, c.pos, c.angle, {}, c.mods));
        EXPECT_EQ(sent, c.expected);
    }
}

TEST_F(Wheel, PreciseDeltasAddUpAndBurstsAreCapped)
{
    mouseOn();
    EXPECT_TRUE(wheel(view, {10, 10}, {0, 60}, {0, 10})); // consumed, nothing sent yet
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(wheel(view, {10, 10}, {0, 60}, {0, 10})); // 20 points: one line, 6 carried
    EXPECT_EQ(reports(), 1);
    EXPECT_NEAR(monitor.lines().pending(), 6.0 / 14.0, 1e-9);

    monitor.lines().reset();
    sent.clear();
    EXPECT_TRUE(wheel(view, {10, 10}, {0, -25 * 120}));
    EXPECT_EQ(reports(), 10);
    EXPECT_EQ(monitor.lines().pending(), 0);
}

TEST_F(Wheel, InstalledMonitorSwallowsTheEvent)
{
    mouseOn();
    QWheelEvent e({15, 25}, view->mapToGlobal(QPoint(15, 25)), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(view, &e);
    EXPECT_EQ(sent, "\x1b[<64;2;2M"); // once: the view's own handler never saw it
}
