// The memory card's rules: placing the card, what it shows, and the briefing it sends to the
// consoles wired to it (real consoles in pseudo-terminals that record what they receive).
#include "automation/memory_card.h"
#include "board/board_ops.h"
#include "common/event_bus.h"
#include "support/recording_consoles.h"
#include "support/test_env.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Follows a memory card from its placing on the board, through the facts and texts it shows, to
// the briefing it sends. MemoryCards::push resolves the card's links to consoles, sorts them by
// status into reached, busy and not running, and returns those counts, which MemoryCards::report
// turns into a sentence. Statuses and links must therefore be set before the push. Only the last
// test needs running consoles; the others work on a document or a store alone.
Board boardWithRepo(const QString& repo)
{
    Board b;
    // Stored as a URL, while the card's cwd further down is expected as the plain path again.
    b.repo = folderUrl(repo);
    return b;
}

} // namespace

TEST(MemoryCardRules, PlacingTheCard)
{
    // No repository: no card, no change.
    BoardDocument bare;
    EXPECT_FALSE(MemoryCards::add(bare, QPointF(12100, 12100)));
    EXPECT_TRUE(bare.board().tiles.empty());

    BoardDocument doc(boardWithRepo("/home/me/shop"));
    Tile console;
    console.kind = "claude";
    // Covers x 12000 to 12640 and y 12000 to 12420. A card at y 12600 clears it by 180, but one at
    // x 12650 is only 10 away and breaks the distance of 20.
    console.frame = QRectF(12000, 12000, 640, 420);
    doc.edit([&](BoardDocument::Edit& e) { e.insert(console); });

    // In open space the point is the top-left corner.
    const auto open = MemoryCards::add(doc, QPointF(12000, 12600));
    ASSERT_TRUE(open);
    // Points into the document, so it is read before the next add changes the tiles.
    const Tile* card = doc.tile(*open);
    EXPECT_EQ(card->kind, "memory");
    EXPECT_EQ(card->title, "Memory");
    EXPECT_EQ(card->cwd, "/home/me/shop");
    EXPECT_EQ(card->frame, QRectF(12000, 12600, 340, 300));
    // An absent list would not compare equal to an empty one, so this tells the two apart.
    EXPECT_EQ(card->links, std::vector<QUuid>{}) << "present and empty";
    EXPECT_FALSE(card->sessionID || card->lead || card->file);

    // Within 20 of a tile the point is not used: the card goes to a free place.
    const QPointF free = BoardOps::freeOrigin(doc.board(), doc.placement().view, MemoryCards::kSize, doc.placement().drawings);
    const auto near = MemoryCards::add(doc, QPointF(12000 + 640 + 10, 12000));
    ASSERT_TRUE(near);
    const QRectF placed = doc.tile(*near)->frame;
    EXPECT_EQ(placed, QRectF(free, MemoryCards::kSize));
    // Covers the console and the first card alike: each, grown by 20 on every side, must stay
    // clear of the new card.
    for (const Tile& t : doc.board().tiles) {
        if (t.id != *near) {
            EXPECT_FALSE(t.frame.adjusted(-20, -20, 20, 20).intersects(placed)) << t.title.toStdString();
        }
    }
}

TEST(MemoryCardRules, FactsShownAndTexts)
{
    test::TempDir dir;
    MemoryStore store(QString::fromStdString(dir.path()));
    const QString cwd = "/home/me/shop";
    const QString key = MemoryStore::key(folderUrl(cwd));
    const Fact mine{QUuid::createUuid(), Fact::Kind::commands, "make test"};
    // Whitespace only, and stored ahead of the real fact, so the filter has to skip it and go on.
    // The empty fact stored under "all" must vanish as well.
    const Fact blank{QUuid::createUuid(), Fact::Kind::context, " \n\t"};
    const Fact shared{QUuid::createUuid(), Fact::Kind::conventions, "English only"};
    store.set({blank, mine}, key);
    // Facts under "all" belong to no single repository and are shown after the repository's own.
    store.set({shared, Fact{QUuid::createUuid(), Fact::Kind::context, ""}}, "all");
    EXPECT_EQ(MemoryCards::facts(store, cwd), (std::vector<Fact>{mine, shared})) << "the repository's first, no blanks";
    EXPECT_EQ(MemoryCards::repoName(cwd), "shop");
    EXPECT_EQ(MemoryCards::countText(1), "1 facts");

    Tile a, b;
    a.title = "Claude 1";
    b.title = "Codex 2";
    EXPECT_EQ(MemoryCards::connectionText({a, b}), "Connected: Claude 1, Codex 2");
    EXPECT_EQ(MemoryCards::connectionText({}), "Connect the consoles or groups that should receive the memory.");

    // The three numbers are reached, busy and not running. A zero count is left out, as in {3, 0,
    // 2}, and when nobody was reached the other two are dropped too, as in {0, 2, 1}.
    const struct {
        MemoryCards::Sent sent;
        const char* text;
    } reports[] = {
        {{0, 2, 1}, "Sent to nobody"},
        {{2, 0, 0}, "Received: 2"},
        {{1, 1, 1}, "Received: 1 \u00B7 busy: 1 \u00B7 not running: 1"},
        {{3, 0, 2}, "Received: 3 \u00B7 not running: 2"},
    };
    for (const auto& r : reports)
        EXPECT_EQ(MemoryCards::report(r.sent), r.text);
}

// The briefing goes once to each connected console that runs and is not working (one waiting
// for the user gets it queued), with a packet along its wire; busy and stopped consoles are
// counted.
TEST(MemoryCardRules, SendingTheBriefing)
{
    BoardDocument doc(boardWithRepo("/home/me/shop"));
    test::RecordingConsoles consoles;
    consoles.orders().delivery().limits().submitDelayMs = 0;
    const QUuid idle = consoles.add(doc, "claude", "Claude 1");
    const QUuid waiting = consoles.add(doc, "codex", "Codex 1");
    const QUuid busy = consoles.add(doc, "claude", "Claude 2");
    const QUuid stopped = consoles.add(doc, "gemini", "Gemini 1", false);
    // Runs, but is no agent: it must receive nothing and appear in none of the counts.
    const QUuid shell = consoles.add(doc, "shell", "Shell 1");
    const QUuid team = QUuid::createUuid();
    doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(Board::Group{team, "Team", {idle, waiting, shell}, std::nullopt}); });
    const auto card = MemoryCards::add(doc);
    ASSERT_TRUE(card);
    // The first console is linked directly and through the group, the second through the group
    // only.
    doc.editTile(*card, BoardDocument::Part::links, [&](Tile& t) { t.links = std::vector<QUuid>{idle, team, busy, stopped}; });
    Orders& orders = consoles.orders();
    // As the agents' hooks report them, so that the status pass due after the consoles started
    // (run here at once) finds the same.
    const ConsoleStatus::Statuses statuses{{idle, AgentStatus::ready}, {waiting, AgentStatus::needsYou}, {busy, AgentStatus::working}};
    const QDateTime now = orders.consoles().clock().now();
    orders.consoles().setHookStatus(statuses);
    // The times come from the consoles' own clock, so the reports are current when the tick below
    // looks at them.
    orders.consoles().setHookAt({{idle, now}, {waiting, now}, {busy, now}});
    orders.consoles().setStatus(statuses);
    orders.consoles().tick();
    // Should the tick replace this status, the queued case further down would no longer be tested.
    ASSERT_EQ(orders.consoles().status().value(waiting), AgentStatus::needsYou);

    QList<QUuid> pulses;
    // Declared after `pulses` and so destroyed before it; the handler tied to this object writes
    // to that list.
    QObject context;
    EventBus::shared().observe<Events::WirePulse>(&context, [&](const Events::WirePulse::Payload& p) {
        // The bus is shared, so packets from other senders are filtered out.
        if (p.from == *card && p.to)
            pulses << *p.to;
    });
    const std::vector<Fact> facts = {{QUuid::createUuid(), Fact::Kind::commands, "make test"},
                                     {QUuid::createUuid(), Fact::Kind::gotchas, "never edit gen/"}};
    const auto sent = MemoryCards::push(orders, doc.board(), *card, facts);
    // The links expand to idle, idle, waiting, shell, busy, stopped. Idle and waiting count as
    // reached, one is busy and one is not running; the repeat and the shell add nothing.
    EXPECT_EQ(sent, (MemoryCards::Sent{2, 1, 1}));
    EXPECT_EQ(MemoryCards::report(sent), "Received: 2 \u00B7 busy: 1 \u00B7 not running: 1");
    // Checked without waiting, so the packets go out during the push itself, in link order and one
    // for each console reached, even where the text is only queued.
    EXPECT_EQ(pulses, (QList<QUuid>{idle, waiting}));

    const QString text = MemoryStore::briefing(facts, "shop", 3400);
    EXPECT_TRUE(text.startsWith("Background context about the shop project"));
    ASSERT_TRUE(consoles.receives(idle, "- [commands] make test")) << consoles.received(idle).toStdString();
    EXPECT_TRUE(consoles.received(idle).contains("- [gotchas] never edit gen/"));
    // Gives a second copy or a stray delivery time to arrive, since the checks below are about
    // text that must not come.
    QTest::qWait(300);
    EXPECT_EQ(consoles.received(idle).count("Background context"), 1) << "linked twice, briefed once";
    EXPECT_TRUE(consoles.received(busy).isEmpty());
    EXPECT_TRUE(consoles.received(waiting).isEmpty()) << "queued until the permission question is answered";
    EXPECT_TRUE(consoles.received(shell).isEmpty()) << "not an agent console";
    EXPECT_TRUE(consoles.threadTexts().join("\n").contains("Codex 1 is waiting for permission")) << consoles.threadTexts().join("\n").toStdString();

    // Nobody free, or no facts: nothing is sent.
    orders.consoles().setStatus({{idle, AgentStatus::working}, {waiting, AgentStatus::working}, {busy, AgentStatus::working}});
    // Forgets the packets of the first push, so the last check speaks for the two pushes that
    // follow.
    pulses.clear();
    // Three consoles are busy now and one is not running, yet with none reached the report leaves
    // these counts out.
    EXPECT_EQ(MemoryCards::report(MemoryCards::push(orders, doc.board(), *card, facts)), "Sent to nobody");
    // Without facts the result is all zeros: even the busy consoles are not counted.
    EXPECT_EQ(MemoryCards::push(orders, doc.board(), *card, {}), MemoryCards::Sent{});
    EXPECT_TRUE(pulses.isEmpty());
}
