/*
 * Counts the change signals of the command bar model, the console status and the order thread of
 * one test set. The counters share one map, so comparing the whole map shows what fired and also
 * what stayed silent. Assigning a value equal to the current one must emit nothing, while an edit
 * of the screens is signalled even if it leaves them equal. Counts add up through the test, so a
 * later expectation includes the earlier steps.
 */
#include "consoles/console_status.h"
#include "orders/order_thread.h"
#include "orders/command_bar_model.h"
#include "support/orders_set.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vesk;

TEST(OrdersRegistry, EqualAssignmentsNotifyNobodyButEditsAlwaysDo)
{
    test::OrdersSet set;
    CommandBarModel& bar = set->commandBar();
    ConsoleStatus& consoles = set->consoles();
    OrderThread& thread = set->thread();
    // Each owner tells its own changes, each field by its own signal.
    std::map<std::string, int> seen;
    // The returned lambda holds the map by reference and the name by value, so it stays valid
    // after this call returns.
    const auto count = [&](const char* what) { return [&seen, what] { ++seen[what]; }; };
    QObject::connect(&bar, &CommandBarModel::threadOpenChanged, count("threadOpen"));
    QObject::connect(&bar, &CommandBarModel::draftChanged, count("draft"));
    QObject::connect(&bar, &CommandBarModel::focusRequestChanged, count("focusRequest"));
    QObject::connect(&consoles, &ConsoleStatus::statusChanged, count("status"));
    QObject::connect(&consoles, &ConsoleStatus::screensChanged, count("screens"));
    QObject::connect(&thread, &OrderThread::entriesChanged, count("thread"));
    const bool open = bar.threadOpen();
    bar.setThreadOpen(open);
    bar.setDraft(bar.draft());
    consoles.setStatus(consoles.status());
    EXPECT_TRUE(seen.empty());

    bar.setThreadOpen(!open);
    bar.setThreadOpen(open);
    EXPECT_EQ(seen, (std::map<std::string, int>{{"threadOpen", 2}}));

    const QUuid tile = QUuid::createUuid();
    consoles.editScreens([&](ConsoleStatus::Screens& s) { s.insert(tile, {1, {}}); });
    // Writes the same value under the same key again and still has to be signalled.
    consoles.editScreens([&](ConsoleStatus::Screens& s) { s.insert(tile, {1, {}}); });
    EXPECT_EQ(seen["screens"], 2);

    thread.note("Claude 1 started", tile);
    ASSERT_EQ(thread.entries().size(), 1);
    EXPECT_EQ(thread.entries().last().kind, OrderThread::Entry::Kind::note);
    EXPECT_EQ(thread.entries().last().tile, tile);
    EXPECT_EQ(seen["thread"], 1);

    bar.requestFocus();
    EXPECT_EQ(bar.focusRequest(), 1);
    EXPECT_EQ(seen, (std::map<std::string, int>{{"threadOpen", 2}, {"screens", 2}, {"thread", 1}, {"focusRequest", 1}}));
}
