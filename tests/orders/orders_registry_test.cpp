#include "orders/orders.h"

#include "board/board.h"
#include "common/event_bus.h"
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Records the board edits sent to the canvas, applied to a stand-in tile.
struct CanvasStandIn {
    CanvasStandIn()
    {
        Orchestration::shared().command = [this](const Canvas::Command& c) {
            commands.push_back(c);
            if (c.kind == Canvas::Command::Kind::update && c.tile == tile.id)
                c.edit(tile);
        };
    }
    ~CanvasStandIn() { Orchestration::shared().command = nullptr; }
    Tile tile;
    std::vector<Canvas::Command> commands;
};

void postStatus(const QVariantMap& info) { EventBus::shared().post(AgentStatus::changed, info); }

int changes(const std::vector<Orders::Field>& seen, Orders::Field f) { return int(std::count(seen.begin(), seen.end(), f)); }

} // namespace

TEST(OrdersRegistry, RecordsHookStatusAndFollowsClearedSessions)
{
    Orders& orders = Orders::shared();
    CanvasStandIn canvas;
    const QUuid tile = canvas.tile.id;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    // Without a registered session a reported one changes nothing.
    postStatus({{"tile", QVariant::fromValue(tile)}, {"status", QVariant::fromValue(AgentStatus(AgentStatus::ready))},
                {"session", QVariant::fromValue(second)}});
    EXPECT_EQ(orders.hookStatus().value(tile), AgentStatus::ready);
    EXPECT_TRUE(orders.hookAt().contains(tile));
    EXPECT_FALSE(orders.sessions().contains(tile));
    EXPECT_TRUE(canvas.commands.empty());

    orders.editSessions([&](Orders::Sessions& s) { s.insert(tile, first); });
    postStatus({{"tile", QVariant::fromValue(tile)}, {"status", QVariant::fromValue(AgentStatus(AgentStatus::ready))},
                {"session", QVariant::fromValue(first)}});
    EXPECT_TRUE(canvas.commands.empty()); // same id: nothing to follow

    postStatus({{"tile", QVariant::fromValue(tile)}, {"status", QVariant::fromValue(AgentStatus(AgentStatus::ready))},
                {"session", QVariant::fromValue(second)}});
    EXPECT_EQ(orders.sessions().value(tile), second);
    ASSERT_EQ(canvas.commands.size(), 1u);
    EXPECT_EQ(canvas.tile.sessionID, second);
}

TEST(OrdersRegistry, IgnoresMalformedStatusEvents)
{
    Orders& orders = Orders::shared();
    std::vector<Orders::Field> seen;
    auto connection = QObject::connect(&orders, &Orders::changed, [&](Orders::Field f) { seen.push_back(f); });
    const QUuid tile = QUuid::createUuid();
    postStatus({{"status", QVariant::fromValue(AgentStatus(AgentStatus::working))}});
    postStatus({{"tile", QVariant::fromValue(tile)}, {"status", "WORKING"}});
    postStatus({{"tile", tile.toString()}, {"status", QVariant::fromValue(AgentStatus(AgentStatus::working))}});
    postStatus({});
    QObject::disconnect(connection);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(orders.hookStatus().contains(tile));
}

TEST(OrdersRegistry, EqualAssignmentsNotifyNobodyButEditsAlwaysDo)
{
    Orders& orders = Orders::shared();
    std::vector<Orders::Field> seen;
    auto connection = QObject::connect(&orders, &Orders::changed, [&](Orders::Field f) { seen.push_back(f); });
    const bool open = orders.threadOpen();
    orders.setThreadOpen(open);
    orders.setDraft(orders.draft());
    orders.setStatus(orders.status());
    EXPECT_TRUE(seen.empty());

    orders.setThreadOpen(!open);
    orders.setThreadOpen(open);
    EXPECT_EQ(changes(seen, Orders::Field::threadOpen), 2);

    const QUuid tile = QUuid::createUuid();
    orders.editTitles([&](Orders::Titles& t) { t.insert(tile, "Claude 1"); });
    orders.editTitles([&](Orders::Titles& t) { t.insert(tile, "Claude 1"); });
    EXPECT_EQ(changes(seen, Orders::Field::titles), 2);

    orders.note("Claude 1 started", tile);
    ASSERT_FALSE(orders.thread().isEmpty());
    EXPECT_EQ(orders.thread().last().kind, Orders::Entry::Kind::note);
    EXPECT_EQ(orders.thread().last().tile, tile);
    EXPECT_EQ(changes(seen, Orders::Field::thread), 1);
    QObject::disconnect(connection);
}
