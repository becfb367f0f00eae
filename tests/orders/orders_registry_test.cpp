#include "consoles/console_status.h"
#include "orders/order_thread.h"
#include "orders/command_bar_model.h"
#include "support/orders_set.h"

#include "board/board.h"
#include "board/board_document.h"
#include "common/event_bus.h"
#include "orchestration/orchestration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vesk;

namespace {

// An open board of one console, registered as the open board of `o`; no canvas shows it.
struct OpenedBoard {
    explicit OpenedBoard(Orchestration& o) : doc(boardOf(tile)) { o.openBoard().setDocument(&doc); }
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

} // namespace

TEST(OrdersRegistry, RecordsHookStatusAndFollowsClearedSessions)
{
    Orchestration o;
    test::OrdersSet set(nullptr, Clock::system(), &o);
    ConsoleStatus& orders = set->consoles();
    OpenedBoard open(o);
    const QUuid tile = open.tile.id;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();

    // Without a registered session a reported one changes nothing.
    postStatus(tile, AgentStatus::ready, second);
    EXPECT_EQ(orders.hookStatus().value(tile), AgentStatus::ready);
    EXPECT_TRUE(orders.hookAt().contains(tile));
    EXPECT_FALSE(orders.sessions().contains(tile));
    EXPECT_EQ(open.doc.revision(), 0);

    orders.editSessions([&](ConsoleStatus::Sessions& s) { s.insert(tile, first); });
    postStatus(tile, AgentStatus::ready, first);
    EXPECT_EQ(open.doc.revision(), 0); // same id: nothing to follow

    postStatus(tile, AgentStatus::ready, second);
    EXPECT_EQ(orders.sessions().value(tile), second);
    // No canvas shows the board: the new session still lands in the open board.
    EXPECT_EQ(open.doc.revision(), 1);
    EXPECT_EQ(open.doc.tile(tile)->sessionID, second);
    orders.editSessions([&](ConsoleStatus::Sessions& s) { s.remove(tile); });
}

TEST(OrdersRegistry, MirrorsTitlesAndSessionsOfTheOpenBoard)
{
    Orchestration o;
    test::OrdersSet set(nullptr, Clock::system(), &o);
    ConsoleStatus& orders = set->consoles();
    OpenedBoard open(o);
    const QUuid console = open.tile.id;
    const QUuid session = QUuid::createUuid();
    Tile card;
    card.kind = "note";
    open.doc.edit([&](BoardDocument::Edit& e) { e.insert(card); });
    orders.editTitles([&](ConsoleStatus::Titles& t) { t.insert(console, "Claude 1"); });
    orders.editSessions([&](ConsoleStatus::Sessions& s) { s.insert(console, QUuid::createUuid()); });

    open.doc.edit([&](BoardDocument::Edit& e) { e.rename(console, "Planner"); });
    open.doc.editTile(console, BoardDocument::Part::session, [&](Tile& t) { t.sessionID = session; });
    open.doc.edit([&](BoardDocument::Edit& e) { e.rename(card.id, "Notes"); });
    EXPECT_EQ(orders.titles().value(console), "Planner");
    EXPECT_EQ(orders.sessions().value(console), session);
    EXPECT_FALSE(orders.titles().contains(card.id)) << "only running consoles are mirrored";

    // Another board opened: the console of the first board keeps its entries.
    {
        BoardDocument other;
        o.openBoard().setDocument(&other);
        other.edit([&](BoardDocument::Edit& e) { e.insert(Tile{}); });
        EXPECT_EQ(orders.titles().value(console), "Planner");
    }
    o.openBoard().setDocument(&open.doc);

    open.doc.edit([&](BoardDocument::Edit& e) { e.remove(console); });
    EXPECT_FALSE(orders.titles().contains(console));
    EXPECT_FALSE(orders.sessions().contains(console));
}

TEST(OrdersRegistry, EqualAssignmentsNotifyNobodyButEditsAlwaysDo)
{
    test::OrdersSet set;
    CommandBarModel& bar = set->commandBar();
    ConsoleStatus& consoles = set->consoles();
    OrderThread& thread = set->thread();
    // Each owner tells its own changes, each field by its own signal.
    std::map<std::string, int> seen;
    const auto count = [&](const char* what) { return [&seen, what] { ++seen[what]; }; };
    QObject::connect(&bar, &CommandBarModel::threadOpenChanged, count("threadOpen"));
    QObject::connect(&bar, &CommandBarModel::draftChanged, count("draft"));
    QObject::connect(&bar, &CommandBarModel::focusRequestChanged, count("focusRequest"));
    QObject::connect(&consoles, &ConsoleStatus::statusChanged, count("status"));
    QObject::connect(&consoles, &ConsoleStatus::titlesChanged, count("titles"));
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
    consoles.editTitles([&](ConsoleStatus::Titles& t) { t.insert(tile, "Claude 1"); });
    consoles.editTitles([&](ConsoleStatus::Titles& t) { t.insert(tile, "Claude 1"); });
    EXPECT_EQ(seen["titles"], 2);

    thread.note("Claude 1 started", tile);
    ASSERT_EQ(thread.entries().size(), 1);
    EXPECT_EQ(thread.entries().last().kind, OrderThread::Entry::Kind::note);
    EXPECT_EQ(thread.entries().last().tile, tile);
    EXPECT_EQ(seen["thread"], 1);

    bar.requestFocus();
    EXPECT_EQ(bar.focusRequest(), 1);
    EXPECT_EQ(seen, (std::map<std::string, int>{{"threadOpen", 2}, {"titles", 2}, {"thread", 1}, {"focusRequest", 1}}));
}
