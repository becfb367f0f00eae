#include "orders/orders.h"

#include "board/board.h"
#include "board/board_document.h"
#include "common/event_bus.h"
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// An open board of one console, registered as the open board; no canvas shows it.
struct OpenedBoard {
    OpenedBoard() : doc(boardOf(tile)) { Orchestration::current().openBoard().setDocument(&doc); }
    ~OpenedBoard() { Orchestration::current().openBoard().setDocument(nullptr); }
    static Board boardOf(const Tile& t)
    {
        Board b;
        b.tiles.push_back(t);
        return b;
    }
    Tile tile;
    BoardDocument doc;
};

void postStatus(const QUuid& tile, AgentStatus status, std::optional<QUuid> session)
{
    EventBus::shared().post<Events::AgentStatusChanged>({tile, status, QString(), session});
}

int changes(const std::vector<Orders::Field>& seen, Orders::Field f) { return int(std::count(seen.begin(), seen.end(), f)); }

} // namespace

TEST(OrdersRegistry, RecordsHookStatusAndFollowsClearedSessions)
{
    Orders& orders = Orders::shared();
    OpenedBoard open;
    const QUuid tile = open.tile.id;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    // Without a registered session a reported one changes nothing.
    postStatus(tile, AgentStatus::ready, second);
    EXPECT_EQ(orders.hookStatus().value(tile), AgentStatus::ready);
    EXPECT_TRUE(orders.hookAt().contains(tile));
    EXPECT_FALSE(orders.sessions().contains(tile));
    EXPECT_EQ(open.doc.revision(), 0);

    orders.editSessions([&](Orders::Sessions& s) { s.insert(tile, first); });
    postStatus(tile, AgentStatus::ready, first);
    EXPECT_EQ(open.doc.revision(), 0); // same id: nothing to follow

    postStatus(tile, AgentStatus::ready, second);
    EXPECT_EQ(orders.sessions().value(tile), second);
    // No canvas shows the board: the new session still lands in the open board.
    EXPECT_EQ(open.doc.revision(), 1);
    EXPECT_EQ(open.doc.tile(tile)->sessionID, second);
    orders.editSessions([&](Orders::Sessions& s) { s.remove(tile); });
}

TEST(OrdersRegistry, MirrorsTitlesAndSessionsOfTheOpenBoard)
{
    Orders& orders = Orders::shared();
    OpenedBoard open;
    const QUuid console = open.tile.id;
    const QUuid session = QUuid::createUuid();
    Tile card;
    card.kind = "note";
    open.doc.edit([&](BoardDocument::Edit& e) { e.insert(card); });
    orders.editTitles([&](Orders::Titles& t) { t.insert(console, "Claude 1"); });
    orders.editSessions([&](Orders::Sessions& s) { s.insert(console, QUuid::createUuid()); });

    open.doc.edit([&](BoardDocument::Edit& e) { e.rename(console, "Planner"); });
    open.doc.editTile(console, BoardDocument::Part::session, [&](Tile& t) { t.sessionID = session; });
    open.doc.edit([&](BoardDocument::Edit& e) { e.rename(card.id, "Notes"); });
    EXPECT_EQ(orders.titles().value(console), "Planner");
    EXPECT_EQ(orders.sessions().value(console), session);
    EXPECT_FALSE(orders.titles().contains(card.id)) << "only running consoles are mirrored";

    // Another board opened: the console of the first board keeps its entries.
    {
        BoardDocument other;
        Orchestration::current().openBoard().setDocument(&other);
        other.edit([&](BoardDocument::Edit& e) { e.insert(Tile{}); });
        EXPECT_EQ(orders.titles().value(console), "Planner");
    }
    Orchestration::current().openBoard().setDocument(&open.doc);

    open.doc.edit([&](BoardDocument::Edit& e) { e.remove(console); });
    EXPECT_FALSE(orders.titles().contains(console));
    EXPECT_FALSE(orders.sessions().contains(console));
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
