/*
 * Drives a spawner through its cycle: a tile is armed, then dropped at a click or at a free place,
 * which leaves the spawner idle. A console becomes a tile on the board document, while a card is
 * handed to its own place function. Each change of the armed tile is posted on the shared event
 * bus, and the tests read the spawner from inside those posts to fix the order of storing,
 * disarming and placing.
 */
#include "board/agent.h"
#include "shell/spawner.h"
#include "board/board.h"
#include "board/board_document.h"
#include "common/event_bus.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QObject>

namespace vesk {
namespace {

Board boardWithRepo()
{
    // Static, so the folder outlives each board that points to it; the tests in this program share
    // it.
    static test::TempDir repo;
    Board board = Board::make();
    board.repo = folderUrl(QString::fromStdString(repo.path()));
    return board;
}

Spawner::Armed console(const Agent& agent, const QString& title)
{
    // The empty last field is the place function. Without one, drop() adds a console tile itself.
    return Spawner::Armed{agent, std::nullopt, title, std::nullopt, QSizeF(640, 420), {}};
}

Spawner::Armed card(const QString& kind, const QString& name, QSizeF size, Spawner::Place place)
{
    return Spawner::Armed{Agent{kind, name, QString()}, std::nullopt, name, std::nullopt, size, std::move(place)};
}

// Counts Events::SpawnerChanged posts and what `spawner` held at each one.
struct Posts {
    QObject context;
    std::vector<std::optional<QString>> seen;
    explicit Posts(const Spawner& spawner)
    {
        // The observer reads the spawner during the post, so a post sent before the new value is
        // stored would record the old title. The spawner must outlive this object's use of it.
        EventBus::shared().observe<Events::SpawnerChanged>(&context, [this, &spawner] {
            const auto& armed = spawner.armed();
            seen.push_back(armed ? std::optional<QString>(armed->title) : std::nullopt);
        });
    }
};

class SpawnerTest : public ::testing::Test {
protected:
    Spawner spawner;
};

TEST_F(SpawnerTest, EveryAssignmentStoresFirstThenPosts)
{
    Posts posts(spawner);
    spawner.setArmed(console(Agent::catalog()[0], QStringLiteral("Claude")));
    spawner.setArmed(console(Agent::shell(), QStringLiteral("Shell")));  // replaces, no drop
    spawner.setArmed(std::nullopt);
    spawner.setArmed(std::nullopt);  // none over none posts too
    const std::vector<std::optional<QString>> expected = {QStringLiteral("Claude"), QStringLiteral("Shell"), std::nullopt, std::nullopt};
    EXPECT_EQ(posts.seen, expected);
}

TEST_F(SpawnerTest, ClickDropsAConsoleOrACardWhereItsGhostWas)
{
    BoardDocument doc(boardWithRepo());
    const Board& board = doc.board();
    // Nothing armed: the click is not used and nothing changes.
    EXPECT_FALSE(spawner.drop(doc, QPointF(1000, 800)));
    EXPECT_TRUE(board.tiles.empty());

    // A claude console: origin (click x − 320, click y − 17).
    spawner.setArmed(console(Agent::catalog()[0], QStringLiteral("Claude")));
    // Here x is 12000 - 320 = 11680 and y is 12500 - 17 = 12483, where 320 is half the console's
    // width of 640.
    EXPECT_TRUE(spawner.drop(doc, QPointF(12000, 12500)));
    ASSERT_EQ(board.tiles.size(), 1u);
    EXPECT_EQ(board.tiles[0].kind, QStringLiteral("claude"));
    EXPECT_EQ(board.tiles[0].frame, QRectF(11680, 12483, 640, 420));
    EXPECT_FALSE(spawner.armed());

    // A card: centred on the pointer, top edge 17 above it; the spawner is idle before it is added.
    std::optional<QPointF> placedAt;
    bool idleWhilePlacing = false;
    // The function captures locals by reference, which works because drop() calls it before
    // returning.
    spawner.setArmed(card(QStringLiteral("web"), QStringLiteral("Web"), QSizeF(720, 520), [&](BoardDocument&, std::optional<QPointF> at) {
        placedAt = at;
        idleWhilePlacing = !spawner.armed();
    }));
    // Created after arming, so the one post it sees is the disarming by drop().
    Posts posts(spawner);
    EXPECT_TRUE(spawner.drop(doc, QPointF(1000, 800)));
    ASSERT_TRUE(placedAt);
    // Half of the width 720 is 360, so x is 1000 - 360 = 640 and y is 800 - 17 = 783.
    EXPECT_EQ(*placedAt, QPointF(640, 783));
    EXPECT_TRUE(idleWhilePlacing);
    EXPECT_EQ(posts.seen, std::vector<std::optional<QString>>{std::nullopt});
}

TEST_F(SpawnerTest, ConsoleDropKeepsCommandAndProfileAndMovesOffATakenSpot)
{
    BoardDocument doc(boardWithRepo());
    const Board& board = doc.board();
    const QUuid profile = QUuid::createUuid();
    Spawner::Armed account = console(Agent::catalog()[0], QStringLiteral("Claude · Work"));
    account.profile = profile;
    spawner.setArmed(account);
    // This click puts the origin at exactly (12000, 12000), as 12320 - 320 and 12017 - 17.
    ASSERT_TRUE(spawner.drop(doc, QPointF(12320, 12017)));
    spawner.setArmed(Spawner::Armed{Agent{QStringLiteral("custom"), QStringLiteral("Custom"), QString()}, std::nullopt,
                                    QStringLiteral("htop -d 5"), QStringLiteral("htop -d 5"), QSizeF(640, 420), {}});
    ASSERT_TRUE(spawner.drop(doc, QPointF(12320, 12017)));  // the same spot: taken now

    ASSERT_EQ(board.tiles.size(), 2u);
    EXPECT_EQ(board.tiles[0].profile, profile);
    EXPECT_EQ(board.tiles[0].frame.topLeft(), QPointF(12000, 12000));
    EXPECT_EQ(board.tiles[1].kind, QStringLiteral("custom"));
    EXPECT_EQ(board.tiles[1].command, QStringLiteral("htop -d 5"));
    // Only the lack of overlap is checked, not the place chosen, so the search for free space may
    // change without breaking this test.
    EXPECT_FALSE(board.tiles[1].frame.intersects(board.tiles[0].frame)) << "moved to a free place";
}

TEST_F(SpawnerTest, DropAnywhereUsesFreePlacementAndTheInstalledAction)
{
    BoardDocument doc(boardWithRepo());
    const Board& board = doc.board();
    // Until the owner of the open board installs its action, placeAnywhere does nothing.
    spawner.setArmed(console(Agent::shell(), QStringLiteral("Shell")));
    spawner.placeAnywhere();
    EXPECT_TRUE(spawner.armed());

    // The action stays installed for the rest of the test and serves the card and the idle call
    // below as well.
    spawner.setPlaceAnywhere([&] { spawner.dropAnywhere(doc); });
    spawner.placeAnywhere();
    EXPECT_FALSE(spawner.armed());
    ASSERT_EQ(board.tiles.size(), 1u);
    EXPECT_EQ(board.tiles[0].kind, QStringLiteral("shell"));

    // A card's own adder chooses the spot: it gets no point.
    std::optional<std::optional<QPointF>> placedAt;
    spawner.setArmed(card(QStringLiteral("memory"), QStringLiteral("Memory card"), QSizeF(340, 300),
                          [&](BoardDocument&, std::optional<QPointF> at) { placedAt = at; }));
    spawner.placeAnywhere();
    // The outer optional tells whether the function ran, the inner one whether it was given a
    // point. It must have run and got none.
    ASSERT_TRUE(placedAt);
    EXPECT_FALSE(*placedAt);

    // Nothing armed: nothing happens.
    spawner.placeAnywhere();
    // Still the shell tile alone: the card's function above only records its argument and adds
    // nothing.
    EXPECT_EQ(board.tiles.size(), 1u);
}

TEST_F(SpawnerTest, DropOnABoardWithoutRepositoryConsumesTheArmedTile)
{
    BoardDocument doc(Board::make());
    const Board& board = doc.board();
    spawner.setArmed(console(Agent::catalog()[0], QStringLiteral("Claude")));
    // The click counts as used although no tile can be added, so true here does not mean that the
    // board changed.
    EXPECT_TRUE(spawner.drop(doc, QPointF(1000, 800)));
    EXPECT_TRUE(board.tiles.empty());
    EXPECT_FALSE(spawner.armed());
}

} // namespace
} // namespace vesk
