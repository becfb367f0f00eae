/*
 * Checks the window's frame parts: the chrome that sets up the window it sits in, the main
 * window's fixed properties, the area that drags the window, and the capsule's looks. The chrome
 * does its work from the event loop, so those tests hand over the close guard first and then
 * process events. The drag test sends its mouse events straight to the area, which makes the
 * distance moved exact.
 */
#include "app/ui/main_window.h"
#include "app/window_owners.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_capsule.h"
#include "ui_kit/window_chrome.h"
#include "ui_kit/window_drag_area.h"
#include "support/orders_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vesk {
namespace {

TEST(WindowChrome, SetsUpItsWindowOnceItSitsInIt)
{
    QList<QWidget*> guarded;
    const auto guard = [&](QWidget* w) { guarded.append(w); };

    QWidget window;
    auto* content = new QWidget(&window);
    // The chrome sits two levels down, in a child of the window, yet the guard must be handed the
    // window itself.
    auto* anchor = new WindowChrome(content);
    anchor->setCloseGuardInstaller(guard);
    EXPECT_TRUE(guarded.isEmpty()) << "the set-up waits for the event loop";
    QCoreApplication::processEvents();
    ASSERT_EQ(guarded.size(), 1);
    EXPECT_EQ(guarded.first(), &window);
    EXPECT_EQ(window.palette().color(QPalette::Window), Theme::canvas());
    EXPECT_TRUE(window.autoFillBackground());

    // An anchor that never got a window does nothing.
    auto* alone = new WindowChrome;
    alone->setCloseGuardInstaller(guard);
    QCoreApplication::processEvents();
    EXPECT_EQ(guarded.size(), 1);
    delete alone;
}

TEST(MainWindow, ItsChromeInstallsTheCloseGuardItIsHanded)
{
    QList<QWidget*> guarded;
    test::WindowOwners owners;
    test::OrdersSet orders;
    MainWindow window(owners.state, owners.welcome, owners.feedback, orders.orders);
    // Handed over after the window is built but before events run, which is still in time for the
    // chrome's delayed set-up.
    window.setCloseGuardInstaller([&](QWidget* w) { guarded.append(w); });
    QCoreApplication::processEvents();
    EXPECT_EQ(guarded, QList<QWidget*>{&window});
}

TEST(MainWindow, IsTheVeskWindowWithItsChrome)
{
    test::WindowOwners owners;
    test::OrdersSet orders;
    MainWindow window(owners.state, owners.welcome, owners.feedback, orders.orders);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vesk"));
    EXPECT_EQ(window.minimumSize(), QSize(800, 680));
    EXPECT_EQ(window.size(), QSize(1400, 900));
    EXPECT_EQ(window.findChildren<WindowChrome*>().size(), 1);
    // No events are processed here, so the colour has to be in place as soon as the constructor
    // returns.
    EXPECT_EQ(window.palette().color(QPalette::Window), Theme::canvas());
}

TEST(WindowDragArea, DraggingMovesTheWindowAndButtonsAboveKeepTheirClicks)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 200);
    auto* area = new WindowDragArea(&window);
    area->setGeometry(0, 0, 400, 40);
    // Made after the area and therefore stacked above it, where the two overlap.
    auto* button = new QPushButton(QStringLiteral("Home"), &window);
    button->setGeometry(10, 5, 60, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // The window's point (20, 10) is (10, 5) inside the button, which starts at (10, 5). Were the
    // area on top, childAt() would return it and the click would not be counted.
    QTest::mouseClick(window.childAt(20, 10), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(clicks, 1);

    // Offscreen there is no window manager to move the window: the area moves it itself.
    const QPoint start = window.pos();
    const QPoint grab = area->mapToGlobal(QPoint(200, 20));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 20), QPointF(grab), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(area, &press);
    // The pointer goes from (200, 20) to (250, 50), so the window must move by (50, 30). The end
    // point lies below the area, which is 40 high, and the drag still counts.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 50), QPointF(grab + QPoint(50, 30)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(area, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(250, 50), QPointF(grab + QPoint(50, 30)), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(area, &release);
    EXPECT_EQ(window.pos(), start + QPoint(50, 30));

    // Moving without a press does nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), QPointF(grab), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(area, &hover);
    EXPECT_EQ(window.pos(), start + QPoint(50, 30));
}

TEST(VeskCapsule, NeutralAndTintedLooks)
{
    const VeskCapsule neutral;
    EXPECT_EQ(neutral.foreground(), Theme::text());
    EXPECT_EQ(neutral.stroke(), Theme::border());
    EXPECT_EQ(neutral.fill().color(), Theme::surface2());

    const VeskCapsule amber(Theme::amber());
    EXPECT_EQ(amber.foreground(), Theme::amber());
    // rgb() leaves the opacity out, so the hue is compared here and the opacity by itself on the
    // next line. The tolerance leaves room for rounding: 0.10 kept in 8 bits is 26/255, about
    // 0.102.
    EXPECT_EQ(amber.fill().color().rgb(), Theme::amber().rgb());
    EXPECT_NEAR(amber.fill().color().alphaF(), 0.10, 0.01);
    EXPECT_EQ(amber.stroke().rgb(), Theme::amber().rgb());
    EXPECT_NEAR(amber.stroke().alphaF(), 0.50, 0.01);
}

TEST(VeskCapsule, FrameHoldsItsContentAtThirtyPixels)
{
    auto* label = new QLabel(QStringLiteral("main"));
    // The frame becomes the label's parent and deletes it, so only the frame needs an owner here.
    std::unique_ptr<VeskCapsuleFrame> frame(veskCapsule(label, Theme::amber()));
    frame->adjustSize();
    EXPECT_EQ(frame->height(), 30);
    EXPECT_EQ(label->parentWidget(), frame.get());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::amber());
    // The frame adds 24 pixels to the width its content asks for: a label 40 wide gives a frame of
    // 64.
    EXPECT_EQ(frame->width(), label->sizeHint().width() + 24);

    // Taking the tint away recolours the label already inside, back to the neutral text colour.
    frame->setTint(std::nullopt);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::text());
}

} // namespace
} // namespace vesk
