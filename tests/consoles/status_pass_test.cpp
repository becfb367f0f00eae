// The status pass over consoles whose screens are real terminal models, with a clock the test
// moves: screen stillness, hook statuses and their expiry, the question on screen, consoles
// that go, the launcher count, and when passes run by themselves.
#include "consoles/console_status.h"
#include "status_fixture.h"
#include "support/wait.h"

#include <ostream>

using namespace vesk;

namespace {

using Change = Events::TileStatusChanged::Payload;

std::vector<std::optional<AgentStatus>> statusesOf(const std::vector<Change>& changes, const QUuid& tile)
{
    std::vector<std::optional<AgentStatus>> out;
    for (const Change& c : changes)
        if (c.tile == tile)
            out.push_back(c.status);
    return out;
}

} // namespace

using StatusPassOverScreens = test::StatusPassTest;

// Without hooks the screen decides: working while it changes, idle 2 s after it stopped.
// Typing on the agent's input line ("❯") is no change.
TEST_F(StatusPassOverScreens, ScreenStillness)
{
    const QUuid tile = add("building 1\r\n\xe2\x9d\xaf ");
    passAt(0);
    show(tile, "\x1b[1;1Hbuilding 2");
    passAt(1.5);
    passAt(3.4);
    EXPECT_EQ(status(tile), AgentStatus::working);
    passAt(3.5);
    EXPECT_EQ(status(tile), AgentStatus::idle);

    show(tile, "\x1b[2;3Hsome typing");
    passAt(4);
    passAt(10);
    show(tile, "\x1b[1;1Hbuilding 3");
    passAt(11);
    EXPECT_EQ(statusesOf(changes, tile),
              (std::vector<std::optional<AgentStatus>>{AgentStatus::working, AgentStatus::idle, AgentStatus::working}));
}

// Hook statuses win over stillness; "working" goes once both it and the screen are more than
// 5 s old, "needs you" once the screen changed more than 2 s after it; "ready" and "error"
// stay. A question on the screen wins over any hook status.
TEST_F(StatusPassOverScreens, HookStatusesAndTheirExpiry)
{
    const QUuid tile = add("agent\r\n");
    passAt(0);
    hookAt(0.5, tile, AgentStatus::working);
    passAt(5.4);
    EXPECT_EQ(status(tile), AgentStatus::working);
    passAt(5.6);
    EXPECT_EQ(status(tile), AgentStatus::idle);
    EXPECT_FALSE(orders().consoles().hookStatus().contains(tile));

    hookAt(10, tile, AgentStatus::needsYou);
    show(tile, "step 1\r\n");
    passAt(11); // within 2 s of the hook: still needs you
    EXPECT_EQ(status(tile), AgentStatus::needsYou);
    show(tile, "step 2\r\n");
    passAt(12.5); // answered: the screen moved on
    passAt(14.5);

    hookAt(20, tile, AgentStatus::ready);
    passAt(100);

    hookAt(101, tile, AgentStatus::working);
    show(tile, test::kPermissionQuestion);
    passAt(101.5);
    hookAt(102, tile, AgentStatus::error);
    EXPECT_EQ(status(tile), AgentStatus::needsYou);
    show(tile, "\x1b[2J");
    passAt(103);

    EXPECT_EQ(statusesOf(changes, tile),
              (std::vector<std::optional<AgentStatus>>{AgentStatus::working, AgentStatus::idle, AgentStatus::needsYou,
                                                       AgentStatus::working, AgentStatus::idle, AgentStatus::ready,
                                                       AgentStatus::working, AgentStatus::needsYou,
                                                       AgentStatus::error}));
}

// The launcher count follows the consoles that need the user; a console that goes is
// announced once without a status and forgotten; a restarted console's new terminal is read.
TEST_F(StatusPassOverScreens, ConsolesThatGoAndTheCount)
{
    const ConsoleStatus& orders = this->orders().consoles();
    const QUuid a = add(test::kPermissionQuestion);
    const QUuid b = add(test::kPermissionQuestion);
    hookAt(0, a, AgentStatus::working);
    passAt(0);
    EXPECT_EQ(orders.badge(), 2);

    remove(a);
    passAt(1);
    passAt(2);
    EXPECT_EQ(statusesOf(changes, a), (std::vector<std::optional<AgentStatus>>{AgentStatus::needsYou, std::nullopt}));
    for (const auto* map : {&orders.status(), &orders.hookStatus()})
        EXPECT_FALSE(map->contains(a));
    EXPECT_FALSE(orders.screens().contains(a));
    EXPECT_FALSE(orders.hookAt().contains(a));
    EXPECT_EQ(orders.badge(), 1);

    add("$ ", "Agent 1", b); // restarted: a new terminal without the question
    passAt(3);
    EXPECT_EQ(status(b), AgentStatus::working);
    EXPECT_EQ(orders.badge(), 0);
    show(b, test::kPermissionQuestion);
    passAt(4);
    EXPECT_EQ(status(b), AgentStatus::needsYou);
}

// Passes run by themselves only while a status can move: a changed screen brings one, a
// screen growing still or a working hook report going stale keeps one due; once every status
// has settled, nothing runs until news comes.
TEST_F(StatusPassOverScreens, PassesRunOnlyWhileAStatusCanMove)
{
    ConsoleStatus& consoles = orders().consoles();
    QObject counter;
    int passes = 0;
    QObject::connect(&consoles, &ConsoleStatus::passed, &counter, [&] { ++passes; });
    const QUuid tile = add("quiet\r\n$ ");
    EXPECT_TRUE(consoles.passPending()); // a console started
    passAt(0);
    EXPECT_TRUE(consoles.passPending()); // its screen grows still
    passAt(3);
    ASSERT_EQ(status(tile), AgentStatus::idle);
    EXPECT_FALSE(consoles.passPending());

    passes = 0;
    test::waitFor([] { return false; }, 1500);
    EXPECT_EQ(passes, 0);

    show(tile, "\x1b[1;1Hbusy");
    EXPECT_TRUE(consoles.passPending());
    ASSERT_TRUE(test::waitFor([&] { return passes > 0; }));
    EXPECT_EQ(status(tile), AgentStatus::working);
    EXPECT_TRUE(consoles.passPending());
    passAt(5.1);
    EXPECT_EQ(status(tile), AgentStatus::idle);
    EXPECT_FALSE(consoles.passPending());

    hookAt(6, tile, AgentStatus::working);
    EXPECT_TRUE(consoles.passPending());
    passAt(11.1);
    EXPECT_EQ(status(tile), AgentStatus::idle);
    EXPECT_FALSE(consoles.passPending());
}
