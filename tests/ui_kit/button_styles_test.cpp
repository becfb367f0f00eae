/*
 * Checks how the buttons look and when they take a click. The look of VeskButtonStyle is tested as
 * a plain calculation from variant and state. The widget tests then bring real buttons into each
 * state with setDown(), enabling and sent events, and read currentLook(), currentBackground() and
 * hovering() instead of painted pixels.
 */
#include "ui_kit/rail_button_style.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace vesk {
namespace {

TEST(VeskButtonStyle, LookFollowsVariantAndState)
{
    // Disabled wins over pressed: a disabled button held down has opacity 0.4, neither 0.8 nor the
    // product 0.32. The colours depend on the variant alone.
    const struct {
        bool primary, enabled, pressed;
        double opacity;
    } cases[] = {
        {true, true, false, 1.0},  {true, true, true, 0.8},  {true, false, false, 0.4}, {true, false, true, 0.4},
        {false, true, false, 1.0}, {false, true, true, 0.8}, {false, false, true, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "primary " << c.primary << " enabled " << c.enabled << " pressed " << c.pressed);
        const auto look = VeskButtonStyle{c.primary}.look(c.enabled, c.pressed);
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
        if (c.primary) {
            EXPECT_EQ(look.fill, Theme::accent());
            EXPECT_EQ(look.foreground, Theme::canvas());
            EXPECT_EQ(look.outline.alpha(), 0) << "a primary button has no outline";
        } else {
            EXPECT_EQ(look.fill, Theme::surface3());
            EXPECT_EQ(look.foreground, Theme::text());
            EXPECT_EQ(look.outline, Theme::border());
        }
    }
}

TEST(VeskButton, DimsAndIgnoresClicksWhenItOrItsContainerIsDisabled)
{
    QWidget container;
    auto* button = new VeskButton(QStringLiteral("Yes"), true, &container);
    // The container has no layout, so the button must be given its size by hand; the height of 28
    // checked below comes from its size hint.
    button->resize(button->sizeHint());
    container.show();
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    EXPECT_EQ(button->height(), 28);
    EXPECT_DOUBLE_EQ(button->currentLook().opacity, 1.0);
    button->setDown(true);
    EXPECT_DOUBLE_EQ(button->currentLook().opacity, 0.8);
    button->setDown(false);

    // Qt passes the disabled state on to children, so the button dims and ignores clicks without
    // being disabled itself, and works again once the container is enabled.
    container.setEnabled(false);
    EXPECT_DOUBLE_EQ(button->currentLook().opacity, 0.4);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);

    container.setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(VeskButton, OnlyTheRoundedShapeTakesClicks)
{
    VeskButton button(QStringLiteral("Resume all"));
    button.resize(120, 28);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // outside the corner arc
    EXPECT_EQ(clicks.count(), 0);
    // The middle of the 120 by 28 button, well inside the rounded shape.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(60, 14));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(RailButton, BackgroundFollowsPointerAndPress)
{
    RailButton button;
    button.resize(36, 36);
    button.show();
    EXPECT_EQ(button.currentBackground().alpha(), 0) << "clear at rest";

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.hovering());
    // Hover is the pressed colour at 70 percent alpha. While the button is down the full colour
    // wins, even though the pointer is still over it.
    QColor hover = Theme::surface3();
    hover.setAlphaF(0.7f);
    EXPECT_EQ(button.currentBackground(), hover);

    button.setDown(true);
    EXPECT_EQ(button.currentBackground(), Theme::surface3());
    button.setDown(false);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.hovering());
    EXPECT_EQ(button.currentBackground().alpha(), 0);
}

TEST(RailButton, AtRestOnceItsContextMenuClosesWithThePointerElsewhere)
{
    QWidget window;
    window.resize(300, 200);
    auto* button = new RailButton(&window);
    button->setGeometry(10, 10, 36, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Puts the real cursor well outside the button, which covers 10 to 45 both ways, while the
    // enter event sent below claims the pointer is on it.
    QCursor::setPos(window.mapToGlobal(QPoint(250, 150)));
    // Handles events left from showing the window and moving the cursor now, so that they cannot
    // disturb the hover state set next.
    QApplication::processEvents();

    // Pointed at when the menu opened; the menu held the pointer, which left meanwhile
    // without the button being told (a click elsewhere closed the menu).
    QEnterEvent enter(QPointF(18, 18), QPointF(18, 18), button->mapToGlobal(QPointF(18, 18)));
    QApplication::sendEvent(button, &enter);
    ASSERT_TRUE(button->hovering());
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(button, &QWidget::customContextMenuRequested, button, [&](const QPoint& at) {
        QMenu menu(button);
        menu.addAction(QStringLiteral("Custom command…"));
        // Has to be queued before exec(), which blocks; the timer fires inside the menu's own loop
        // and closes it.
        QTimer::singleShot(0, &menu, [&] { menu.close(); });
        menu.exec(button->mapToGlobal(at));
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(18, 18), button->mapToGlobal(QPoint(18, 18)));
    // sendEvent() returns only after the menu has closed. No leave event is sent, so the button
    // itself has to drop its hover state.
    QApplication::sendEvent(button, &menuEvent);
    EXPECT_FALSE(button->hovering());
    EXPECT_EQ(button->currentBackground().alpha(), 0) << "no hover look left behind";
}

TEST(RailButton, ChildLabelsLeaveTheClickToTheButton)
{
    RailButton button;
    auto* label = new QWidget(&button);
    label->setGeometry(0, 0, 36, 36);
    button.resize(36, 36);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // childAt() skips widgets that are transparent for the mouse, so null here means the child
    // covering the whole button lets the pointer through. The child was added after construction,
    // so the button has to treat later children this way too.
    EXPECT_EQ(button.childAt(10, 10), nullptr);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
} // namespace vesk
