// The board's snapshot for the socket's readers: each published state is the board as a
// transaction left it, stays so whatever comes after, and shares the tiles a transaction did
// not touch with the state before it.
#include "tools_fixture.h"

#include "common/std/tool_names.h"
#include "records/kanban.h"
#include "tools/board_snapshot.h"

#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::checklistOf;
using test::ToolBoard;
using Part = BoardDocument::Part;

// The tile of `state` with that id, or null.
std::shared_ptr<const Tile> snapTile(const BoardSnapshot::State& state, const QUuid& id)
{
    for (const auto& t : state.tiles())
        if (t->id == id)
            return t;
    return nullptr;
}

bool firstDone(const Board& board, const QUuid& card) { return board.tile(card)->checklist->items[0].done; }

// A state taken before an edit keeps showing the board as it was, even when its whole board is
// first put together after the edit; the next state shows the edit without any read having come
// between; the tiles the edit did not touch are the same objects in both states.
TEST(BoardSnapshotState, KeepsItsBoardAndSharesWhatAnEditLeftAlone)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid other = b.add("claude", "Claude 2");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    BoardSnapshot snapshot(&b.open);
    const std::shared_ptr<const BoardSnapshot::State> before = snapshot.state();

    b.change(card, [](Tile& t) { t.checklist->items[0].done = true; });
    const std::shared_ptr<const BoardSnapshot::State> after = snapshot.state();

    ASSERT_NE(before, after);
    EXPECT_TRUE(firstDone(*snapshot.latest(), card));
    EXPECT_EQ(*snapshot.latest(), b.board());
    EXPECT_FALSE(firstDone(before->board(), card));  // put together only now, after the edit
    EXPECT_FALSE(snapTile(*before, card)->checklist->items[0].done);

    EXPECT_EQ(snapTile(*before, me), snapTile(*after, me));
    EXPECT_EQ(snapTile(*before, other), snapTile(*after, other));
    EXPECT_NE(snapTile(*before, card), snapTile(*after, card));
    EXPECT_EQ(&before->frame(), &after->frame());

    // An edit of the groups gives a new frame and keeps every tile.
    b.group("Team", {me, other});
    const auto grouped = snapshot.state();
    EXPECT_NE(&grouped->frame(), &after->frame());
    ASSERT_TRUE(grouped->board().groups.has_value());
    EXPECT_EQ(grouped->board().groups->size(), 1u);
    EXPECT_FALSE(after->board().groups.has_value());
    for (const QUuid& id : {me, other, card})
        EXPECT_EQ(snapTile(*after, id), snapTile(*grouped, id));
}

// Whatever a transaction does, the state published after it is the document's board; the tiles
// a transaction did not touch stay shared with the state before it (also when tiles come, go or
// share an id).
TEST(BoardSnapshotState, FollowsEveryKindOfEdit)
{
    ToolBoard b;
    const QUuid a = b.add("claude", "A", QRectF(0, 0, 100, 100));
    const QUuid c = b.add("claude", "C", QRectF(200, 0, 100, 100));
    const QUuid card = b.add("checklist", "Sprint", {}, {a, c}, checklistOf({{"Plan", false}}));
    BoardSnapshot snapshot(&b.open);
    Tile twin;  // a second tile with an id already on the board
    twin.id = a;
    twin.kind = "note";
    twin.title = "Twin";
    Tile fresh, later;
    fresh.kind = later.kind = "note";
    fresh.title = "New";
    later.title = "Later";

    struct Step {
        const char* what;
        std::function<void(BoardDocument::Edit&)> edit;
        std::vector<QUuid> untouched;  // tiles that must be the same objects as before
    };
    const std::vector<Step> steps{
        {"move", [&](auto& e) { e.tile(a, Part::frame)->frame.moveTo(50, 50); }, {c, card}},
        {"rename", [&](auto& e) { e.rename(c, "Renamed"); }, {a, card}},
        {"insert", [&](auto& e) { e.insert(fresh); }, {a, c, card}},
        {"remove a linked tile", [&](auto& e) { e.remove(c); }, {a, fresh.id}},
        {"insert a twin", [&](auto& e) { e.insert(twin); }, {card, fresh.id}},
        {"edit the first twin", [&](auto& e) { e.tile(a, Part::title)->title = "First"; }, {card, fresh.id}},
        {"insert beside the twins", [&](auto& e) { e.insert(later); }, {card, fresh.id}},
        {"viewport", [&](auto& e) { e.viewport().zoom = 2; }, {a, card, fresh.id}},
        {"groups", [&](auto& e) { e.group({a, card}, "Pair"); }, {fresh.id}},
        {"two tiles", [&](auto& e) {
             e.tile(card, Part::payload)->checklist->items[0].done = true;
             e.tile(a, Part::frame)->frame.moveTo(0, 0);
         }, {fresh.id}},
        {"board name", [&](auto& e) { e.whole().name = QStringLiteral("Renamed board"); }, {}},
        {"arrange", [&](auto& e) { e.arrange(); }, {}},
        {"remove the first twin", [&](auto& e) { e.remove(a); }, {fresh.id}},
    };
    for (const Step& step : steps) {
        const auto before = snapshot.state();
        b.doc.edit(step.edit);
        const auto after = snapshot.state();
        EXPECT_EQ(after->board(), b.board()) << step.what;
        for (const QUuid& id : step.untouched)
            EXPECT_EQ(snapTile(*before, id), snapTile(*after, id)) << step.what;
    }

    // Another board opened, then none.
    BoardDocument other;
    other.replace([] { Board o; Tile t; t.title = "Elsewhere"; o.tiles.push_back(t); return o; }());
    b.open.setDocument(&other);
    EXPECT_EQ(*snapshot.latest(), other.board());
    b.open.setDocument(nullptr);
    EXPECT_TRUE(snapshot.latest()->tiles.empty());
}

// The tool socket publishes the edits of its calls while their transaction runs, before it
// answers them. The state then shows what the calls did and shares the tiles they left alone;
// when the calls run from a handler of another transaction's report, the state holds that
// transaction whole as well. Either way the reports that follow bring the state up to the board.
TEST(BoardSnapshotState, ARunningTransactionPublishedEarlyShowsNoHalfOfAnother)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Plan", false}}));
    const QUuid mover = b.add("note", "Mover", QRectF(0, 0, 10, 10));
    // Connected before the snapshot, so it runs before the snapshot hears of the change.
    std::function<void()> onCard;
    QObject::connect(&b.doc, &BoardDocument::tileChanged, [&](const QUuid& id) {
        if (id == card && onCard)
            std::exchange(onCard, {})();
    });
    BoardSnapshot snapshot(&b.open);
    std::shared_ptr<const BoardSnapshot::State> early;
    std::optional<Board> atAnswer;
    const auto add = [&](const char* item) {
        early.reset();
        AgentTools::answerAll({ToolRequest{me, "checklist_add", {{"items", item}}}}, b.readers(),
                              [&](const std::vector<ToolAnswer>&) {
                                  early = snapshot.state();
                                  atAnswer = b.board();
                              },
                              &snapshot);
    };

    const auto before = snapshot.state();
    add("Ship");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->board(), *atAnswer);
    EXPECT_EQ(snapTile(*early, mover), snapTile(*before, mover)) << "a tile the call left alone is copied";
    EXPECT_EQ(*snapshot.latest(), b.board());

    // The user's edit moves a tile, then checks an item; a view's handler of the checked card
    // lets a tool add one more item before the snapshot has heard of the user's edit.
    onCard = [&] { add("Test"); };
    b.doc.edit([&](BoardDocument::Edit& e) {
        e.tile(mover, Part::frame)->frame.moveTo(500, 500);
        e.tile(card, Part::payload)->checklist->items[0].done = true;
    });
    ASSERT_FALSE(onCard);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->board(), *atAnswer) << "the user's edit seen in part, or the tool's not at all";
    EXPECT_EQ(*snapshot.latest(), b.board());

    b.change(mover, [](Tile& t) { t.frame.moveTo(9, 9); });
    EXPECT_EQ(*snapshot.latest(), b.board());
}

// A handler of a transaction's signals may start another transaction, which finishes before the
// first one's remaining signals arrive. Every state published meanwhile still shows whole
// transactions: here the first one checks both items of one card and moves another tile, and a
// handler of its first tile change renames a third tile.
TEST(BoardSnapshotState, ATransactionStartedByAnotherOnesSignalsPublishesNoHalfOfEither)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Plan", false}, {"Ship", false}}));
    const QUuid mover = b.add("note", "Mover", QRectF(0, 0, 10, 10));
    const QUuid renamed = b.add("note", "Renamed");
    // Connected before the snapshot, so it runs before the snapshot hears of the change.
    bool nested = false;
    QObject::connect(&b.doc, &BoardDocument::tileChanged, [&](const QUuid& id) {
        if (id == mover && !nested) {
            nested = true;
            b.doc.editTile(renamed, Part::title, [](Tile& t) { t.title = "Renamed once"; });
        }
    });
    BoardSnapshot snapshot(&b.open);
    // Connected after: sees every state the snapshot publishes.
    std::vector<std::shared_ptr<const Board>> seen;
    QObject::connect(&b.doc, &BoardDocument::changed, [&] { seen.push_back(snapshot.latest()); });

    b.doc.edit([&](BoardDocument::Edit& e) {
        auto& items = e.tile(card, Part::payload)->checklist->items;
        items[0].done = items[1].done = true;
        e.tile(mover, Part::frame)->frame.moveTo(500, 500);
    });
    ASSERT_TRUE(nested);
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& board : seen) {
        const bool checked = firstDone(*board, card);
        EXPECT_EQ(board->tile(card)->checklist->items[1].done, checked);
        EXPECT_EQ(board->tile(mover)->frame.topLeft() == QPointF(500, 500), checked) << "half a transaction";
    }
    EXPECT_EQ(*snapshot.latest(), b.board());

    // A handler of `changed` itself that edits again.
    bool again = false;
    const auto link = QObject::connect(&b.doc, &BoardDocument::changed, [&] {
        if (!again) {
            again = true;
            b.doc.editTile(mover, Part::frame, [](Tile& t) { t.frame.moveTo(7, 7); });
        }
    });
    b.doc.editTile(card, Part::payload, [](Tile& t) { t.checklist->items[0].done = false; });
    QObject::disconnect(link);
    EXPECT_TRUE(again);
    EXPECT_EQ(*snapshot.latest(), b.board());
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// The socket's threads hand a call to the snapshot only when readsOnly says it reads: it must
// name exactly the tools readOnly answers, or an edit would be answered from the snapshot (or a
// read wait for the main thread).
TEST(BoardSnapshotState, OnlyTheToolsReadOnlyAnswersTakeTheSnapshot)
{
    const Board board;
    std::vector<QString> names;
    for (std::string_view n : ToolNames::all)
        names.push_back(QString::fromUtf8(n.data(), qsizetype(n.size())));
    names.insert(names.end(), {QString(), QStringLiteral("checklist_read "), QStringLiteral("CHECKLIST_READ"),
                               QStringLiteral("kanban_reads")});
    int reads = 0;
    for (const QString& name : names) {
        const bool answered = AgentTools::readOnly(board, QUuid::createUuid(), name, nlohmann::json::object()).has_value();
        EXPECT_EQ(AgentTools::readsOnly(name), answered) << name.toStdString();
        reads += answered;
    }
    EXPECT_EQ(reads, 2);  // checklist_read and kanban_read
}

// An agent's edit of a long list leaves the state published before it showing the list as it
// was, and shares with that state every chunk of items the edit did not reach: an edit costs the
// items near it, not the whole list (nor the whole board's other columns).
TEST(BoardSnapshotState, AnAgentsEditOfALongListCopiesOnlyTheItemsNearIt)
{
    constexpr std::size_t n = 3000;
    constexpr std::size_t chunk = ChunkedList<Checklist::Item>::kChunk;
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    Checklist long_;
    for (std::size_t i = 0; i < n; ++i) {
        Checklist::Item item;
        item.text = QStringLiteral("Item %1").arg(i);
        long_.items.push_back(item);
    }
    const QUuid list = b.add("checklist", "Long", {}, {me}, long_);
    Kanban k;
    for (std::size_t i = 0; i < n; ++i) {
        Kanban::Card c;
        c.title = QStringLiteral("Card %1").arg(i);
        k.columns[0].cards.push_back(c);
    }
    Kanban::Card mover;
    mover.title = QStringLiteral("Mover");
    k.columns[1].cards.push_back(mover);
    const QUuid board = b.add("kanban", "Plan", {}, {me});
    b.change(board, [&](Tile& t) { t.kanban = k; });
    BoardSnapshot snapshot(&b.open);

    struct Edit {
        const char* tool;
        nlohmann::json args;
    };
    const std::vector<Edit> edits{
        {"checklist_check", {{"item", int(n / 2)}}},
        {"checklist_add", {{"items", "Added"}}},
        {"kanban_add", {{"title", "Added"}}},
        {"kanban_move", {{"card", mover.id.toString(QUuid::WithoutBraces).toStdString()}, {"to", "Done"}}},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.tool);
        const std::shared_ptr<const BoardSnapshot::State> before = snapshot.state();
        const std::vector<Checklist::Item> items = snapTile(*before, list)->checklist->items.toVector();
        const Kanban::Column backlog = snapTile(*before, board)->kanban->columns[0];
        const std::vector<Kanban::Card> cards = backlog.cards.toVector();

        ASSERT_TRUE(b.call(me, QString::fromLatin1(edit.tool), edit.args).ok);
        ASSERT_NE(snapshot.state(), before);

        // The state before still shows the lists as they were, value by value.
        EXPECT_TRUE(snapTile(*before, list)->checklist->items == items);
        EXPECT_TRUE(snapTile(*before, board)->kanban->columns[0].cards == cards);
        // The lists now share all but a chunk or two with them.
        const auto& nowItems = b.tile(list).checklist->items;
        const auto& wasItems = snapTile(*before, list)->checklist->items;
        EXPECT_GE(nowItems.sharedHead(wasItems) + nowItems.sharedTail(wasItems) + 2 * chunk, n);
        const auto& nowCards = b.tile(board).kanban->columns[0].cards;
        EXPECT_GE(nowCards.sharedHead(backlog.cards) + nowCards.sharedTail(backlog.cards) + 2 * chunk, n);
    }
    EXPECT_TRUE(b.tile(list).checklist->items[n / 2 - 1].done);
    EXPECT_EQ(b.tile(list).checklist->items.back().text, QStringLiteral("Added"));
    EXPECT_EQ(b.tile(board).kanban->columns[0].cards.back().title, QStringLiteral("Added"));
    EXPECT_EQ(b.tile(board).kanban->columns[3].cards.back().id, mover.id);
}

} // namespace
} // namespace vesk
