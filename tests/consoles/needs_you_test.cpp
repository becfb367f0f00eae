// Needs-you notifications and the launcher count, through the desktop notifier on a private
// bus with a fake notification service.
#include "fake_notifications.h"
#include "platform/notify/desktop_notifier.h"
#include "status_fixture.h"
#include "support/wait.h"
#include "support/qt_print.h"

#include <ostream>

using namespace vesk;

using NeedsYou = test::StatusPassTest;

TEST_F(NeedsYou, NotifiesInTheBackgroundAndClickFocusesTheTile)
{
    test::FakeNotifications desktop;
    ASSERT_TRUE(desktop.running());
    ConsoleStatus& orders = this->orders().consoles();
    bool inFront = false;
    orders.setInFront([&] { return inFront; });
    orders.setNotifier(new DesktopNotifier(desktop.client()));
    std::vector<QUuid> focused;
    QObject context;
    QObject::connect(&orders, &ConsoleStatus::tileActivated, &context, [&](QUuid t) { focused.push_back(t); });

    // The title is plain text: the service, which may read markup, gets it escaped.
    const QUuid a = add(test::kPermissionQuestion, QStringLiteral("Build <b>&amp;</b>"));
    passAt(0);
    passAt(1);
    ASSERT_TRUE(test::waitFor([&] { return desktop.calls.size() == 1 && desktop.badges.size() == 1; }));
    const auto first = desktop.calls[0];
    EXPECT_EQ(first.app, "Vesk");
    EXPECT_EQ(first.summary, "Vesk");
    EXPECT_EQ(first.body, "Build &lt;b&gt;&amp;amp;&lt;/b&gt; needs you");
    EXPECT_TRUE(first.actions.contains(QStringLiteral("default")));
    EXPECT_EQ(desktop.badges, std::vector<qint64>{1});

    // In front, the change shows on the board only; the count still follows.
    inFront = true;
    const QUuid b = add(test::kPermissionQuestion, QStringLiteral("Other"));
    passAt(2);
    ASSERT_TRUE(test::waitFor([&] { return desktop.badges.size() == 2; }));
    EXPECT_EQ(desktop.badges.back(), 2);
    inFront = false;

    desktop.click(first.id, QStringLiteral("other-action"));
    desktop.click(first.id + 100);
    desktop.click(first.id);
    ASSERT_TRUE(test::waitFor([&] { return !focused.empty(); }));
    EXPECT_EQ(focused, std::vector<QUuid>{a});

    // Needing the user again while the first notification is shown replaces it.
    show(a, "\x1b[2J");
    passAt(3);
    show(a, test::kPermissionQuestion);
    passAt(4);
    ASSERT_TRUE(test::waitFor([&] { return desktop.calls.size() == 2; }));
    EXPECT_EQ(desktop.calls[1].replaces, first.id);

    remove(a);
    remove(b);
    passAt(7);
    ASSERT_TRUE(test::waitFor([&] { return !desktop.badges.empty() && desktop.badges.back() == -1; }));
    EXPECT_EQ(desktop.calls.size(), 2u);
}
