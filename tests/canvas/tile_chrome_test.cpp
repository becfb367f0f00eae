/*
 * Checks the values a tile's header and borders are built from: its symbol and colour, the width
 * left for the title, when a restart asks first, and how a pointer position or a drag becomes
 * edges and a new frame. Edges are flags joined with |: edgesAt finds them from a point, and
 * resized takes the same flags to decide which sides move. The tests share no state and need no
 * board or window.
 */
#include "canvas/tile_chrome.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::TileChrome;

TEST(TileChrome, SymbolsAndIdentityColours)
{
    EXPECT_EQ(symbol("codex"), "sparkle");
    EXPECT_EQ(symbol("gemini"), "sparkle");
    // An unknown kind falls back to the sparkle instead of an empty name.
    EXPECT_EQ(symbol("something new"), "sparkle");
    EXPECT_EQ(symbol("custom"), symbol("code"));
    EXPECT_EQ(symbol("claude"), "asterisk");

    // The all-zero id sums to 0; one byte of 0xFF gives 255 % 8 = 7; the same id, the same colour.
    EXPECT_EQ(identityIndex(QUuid()), 0);
    EXPECT_EQ(identityColors()[0], (Rgb{143, 185, 150}));
    const QUuid one = QUuid::fromRfc4122(QByteArray(QByteArray(15, 0) + QByteArray(1, char(0xFF))));
    EXPECT_EQ(identityIndex(one), 7);
    const QUuid any = QUuid::createUuid();
    // An id read back from its text form must keep its colour.
    EXPECT_EQ(identityIndex(any), identityIndex(QUuid(any.toString())));
}

TEST(TileChrome, TitleWidthNeverNegative)
{
    // The fixed parts of this header take 230 (500 - 270 below), so a width of 200 would give -30
    // and is held at 0.
    EXPECT_EQ(titleWidth("claude", true, 200), 0);
    EXPECT_EQ(titleWidth("claude", true, 500), 270);
    EXPECT_EQ(titleWidth("kanban", false, 500), 366);
    EXPECT_EQ(titleWidth("web", false, 500), 390);
}

TEST(TileChrome, RestartAsksOnlyWhileWorking)
{
    EXPECT_TRUE(restartAsks(AgentStatus::working));
    for (auto s : {AgentStatus::ready, AgentStatus::needsYou, AgentStatus::error, AgentStatus::idle})
        EXPECT_FALSE(restartAsks(s));
    EXPECT_FALSE(restartAsks(std::nullopt));
    EXPECT_EQ(restartQuestion(std::nullopt), "Restart agent?");
    EXPECT_EQ(restartQuestion(QString("Claude 2")), "Restart Claude 2?");
}

// The band is 6 screen points and a corner zone 15, whatever the zoom; below 0.05 it stops
// growing.
TEST(TileChrome, EdgeBandsFollowTheZoom)
{
    EXPECT_DOUBLE_EQ(bandWidth(1), 6);
    EXPECT_DOUBLE_EQ(cornerLength(1), 15);
    EXPECT_DOUBLE_EQ(bandWidth(0.5), 12);
    EXPECT_DOUBLE_EQ(cornerLength(0.5), 30);
    // Growth stops at 0.05: 6 / 0.05 = 120, where the plain rule would give 600.
    EXPECT_DOUBLE_EQ(bandWidth(0.01), 120);
    EXPECT_DOUBLE_EQ(cornerLength(0.01), 300);

    const QSizeF size(400, 300);
    struct Case {
        QPointF p;
        double scale;
        int edges;
    };
    // A point must be inside the band of one edge before the corner length counts. {398, 290} is 2
    // from the right edge and 10 from the bottom: outside the bottom band of 6 but within 15, so
    // both edges are set.
    const std::vector<Case> cases = {
        {{200, 150}, 1, none},
        {{3, 150}, 1, left},
        {{397, 150}, 1, right},
        {{200, 2}, 1, top},
        {{200, 298}, 1, bottom},
        {{10, 2}, 1, left | top},       // within the corner length along the top edge
        {{20, 2}, 1, top},              // past it
        {{398, 290}, 1, right | bottom},
        {{10, 150}, 1, none},
        {{10, 150}, 0.5, left},         // 12 board points wide at half size
        {{395, 20}, 0.5, right | top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y() << " at " << c.scale);
        EXPECT_EQ(edgesAt(c.p, size, c.scale), c.edges);
    }
}

// Every step is measured from the press; the far edges stay and the minimum size holds.
TEST(TileChrome, ResizeFromEdgesAndGrip)
{
    const QRectF start(100, 100, 400, 300);
    struct Case {
        const char* name;
        int edges;
        QPointF delta;
        QRectF expected;
    };
    // Limits are applied to the side that moves. Dragging left by 500 would leave no width, so the
    // right edge stays at 500 and x becomes 500 - 240 = 260. At the largest side the same rule
    // gives 500 - 4000 = -3500.
    const std::vector<Case> cases = {
        {"right", right, {50, 9}, {100, 100, 450, 300}},
        {"left", left, {-20, 0}, {80, 100, 420, 300}},
        {"left past the minimum", left, {500, 0}, {260, 100, 240, 300}},
        {"top", top, {0, 40}, {100, 140, 400, 260}},
        {"bottom past the minimum", bottom, {0, -400}, {100, 100, 400, 140}},
        {"bottom-right corner", right | bottom, {10, 20}, {100, 100, 410, 320}},
        {"top-left corner", left | top, {-10, -20}, {90, 80, 410, 320}},
        {"right past the largest side", right, {30000, 0}, {100, 100, 4000, 300}},
        {"top-left past the largest side", left | top, {-30000, -30000}, {-3500, -3600, 4000, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resized(c.edges, start, c.delta), c.expected);
    }
    EXPECT_EQ(gripResized(start, {-1000, -1000}), QRectF(100, 100, 240, 140));
    EXPECT_EQ(gripResized(start, {5, 5}), QRectF(100, 100, 405, 305));
    EXPECT_EQ(gripResized(start, {25000, 25000}), QRectF(100, 100, 4000, 4000));
}
