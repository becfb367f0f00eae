/*
 * Tests the drawn decoration: grain tiles, orb speckles, the tinted logo and a cover that fades
 * out, along with the seeded number sequence behind the grain. The grain test replays that
 * sequence to predict where a single grain lands and in which shade, so it depends on the order of
 * the draws. The pictures are judged by reading pixels back from rendered images.
 */
#include "ui_kit/seeded_generator.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/grain.h"
#include "ui_kit/layer_fade.h"
#include "ui_kit/orb.h"
#include "ui_kit/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace vesk {
namespace {

TEST(SeededGenerator, IsTheFixedLinearCongruentialSequence)
{
    SeededGenerator g;
    // Unsigned 64-bit arithmetic wraps, so the sequence runs modulo 2^64. The first draw is
    // already one step past the seed, not the seed itself.
    const std::uint64_t first = 0x5EED4B1Dull * 6364136223846793005ull + 1442695040888963407ull;
    EXPECT_EQ(g.next(), first);
    EXPECT_EQ(g.next(), first * 6364136223846793005ull + 1442695040888963407ull);
    SeededGenerator h;
    for (int i = 0; i < 1000; ++i) {
        const double u = h.unit();
        ASSERT_GE(u, 0.0);
        // 1.0 has to stay excluded: floor(u * 384) then ends at 383, the last column of a tile.
        ASSERT_LT(u, 1.0);
    }
}

TEST(Grain, TilesAreDeterministicAndGrainsLieOnThePixelGrid)
{
    const QColor base = Theme::canvas();
    // Density 0: the base colour only.
    const QImage plain = Grain::tile(base, 0.045, 0.18, 0);
    EXPECT_EQ(plain.size(), QSize(384, 384));
    EXPECT_EQ(plain.devicePixelRatio(), 2.0);
    EXPECT_EQ(plain.deviceIndependentSize(), QSizeF(192, 192));
    for (int y = 0; y < 384; y += 7)
        for (int x = 0; x < 384; x += 5)
            ASSERT_EQ(plain.pixel(x, y), base.rgba());

    // One grain lands exactly on the pixel the first three draws of the generator name.
    SeededGenerator g;
    // The draws must be taken in this order, shade, then x, then y, or the prediction names
    // another grain.
    const bool light = g.unit() < 0.5;
    const int x = int(std::floor(g.unit() * 384));
    const int y = int(std::floor(g.unit() * 384));
    // A tile has 384 * 384 = 147456 pixels, so this density asks for exactly one grain. Both
    // strengths are 1.0 so that it comes out pure white or pure black.
    const QImage one = Grain::tile(base, 1.0, 1.0, 1.0 / 147456);
    int changed = 0;
    for (int py = 0; py < 384; ++py)
        for (int px = 0; px < 384; ++px)
            if (one.pixel(px, py) != base.rgba()) {
                ++changed;
                EXPECT_EQ(px, x);
                EXPECT_EQ(py, 383 - y) << "y is measured upwards";
                EXPECT_EQ(one.pixel(px, py), light ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
    EXPECT_EQ(changed, 1);

    // 0.2 * 147456 = 29491.2 and 0.18 * 147456 = 26542.08, each without its fraction.
    EXPECT_EQ(Grain::grainCount(0.2), 29491);
    EXPECT_EQ(Grain::grainCount(0.18), 26542);
    EXPECT_EQ(Grain::tile(base, 0.045, 0.18, 0.2), Grain::canvas()) << "the same pixels every time";
    EXPECT_NE(Grain::canvas(), plain);
    EXPECT_EQ(Grain::surface2().textureImage(), Grain::surface2Image());
}

TEST(Orb, SpecklesFromTheSeedInsideTheDisc)
{
    const struct {
        double diameter;
        // The counts equal 1.6 times the squared diameter, rounded down: 26 * 26 * 1.6 = 1081.6
        // gives 1081.
        int attempts;
    } cases[] = {{15, 360}, {26, 1081}, {34, 1849}, {44, 3097}};
    for (const auto& c : cases) {
        EXPECT_EQ(Orb::speckleCount(c.diameter), c.attempts);
        const std::vector<Orb::Speck> specks = Orb::specks(c.diameter);
        EXPECT_GT(specks.size(), 0u);
        EXPECT_LT(specks.size(), size_t(c.attempts)) << "most attempts draw nothing";
        // Speck centres are measured from the middle of the disc, so their length is compared with
        // the radius; 1e-9 absorbs rounding.
        for (const Orb::Speck& s : specks)
            ASSERT_LE(std::hypot(s.centre.x(), s.centre.y()), c.diameter / 2 + 1e-9);
        // Light specks gather on the lit upper left, dark ones away from it.
        double lightX = 0, darkX = 0;
        int lights = 0, darks = 0;
        for (const Orb::Speck& s : specks)
            (s.light ? (lightX += s.centre.x(), ++lights) : (darkX += s.centre.x(), ++darks));
        // Both shades must be present, or one of the averages would divide by zero.
        if (lights && darks)
            EXPECT_LT(lightX / lights, darkX / darks);
    }

    const QImage a = Orb::image(15, 2), b = Orb::image(15, 2);
    EXPECT_EQ(a, b) << "every rendering of one diameter is the same";
    EXPECT_EQ(a.size(), QSize(30, 30));
    EXPECT_EQ(a.pixelColor(0, 0).alpha(), 0) << "outside the circle";
    const QColor centre = a.pixelColor(15, 15);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_GT(centre.red(), centre.blue()) << "amber to rust";
}

TEST(ClaudeLogo, ComesFromItsResourceAndTakesATint)
{
    EXPECT_TRUE(ClaudeLogo::fromResource());
    const QColor tint(10, 200, 30);
    const QImage tinted = ClaudeLogo::pixmap(20, tint).toImage();
    int opaque = 0;
    for (int y = 0; y < tinted.height(); ++y)
        for (int x = 0; x < tinted.width(); ++x) {
            const QColor c = tinted.pixelColor(x, y);
            // Partly transparent edge pixels can lose colour precision through premultiplied
            // alpha, so the exact comparison is kept to fully opaque ones.
            if (c.alpha() == 255) {
                ++opaque;
                ASSERT_EQ(c.rgb(), tint.rgb());
            }
        }
    EXPECT_GT(opaque, 20) << "only the shape counts, filled with the tint";
    EXPECT_NE(ClaudeLogo::pixmap(20).toImage(), tinted);

    ClaudeIcon icon(13);
    EXPECT_EQ(icon.size(), QSize(13, 13));
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Claude"));
}

TEST(LayerFade, TheFirstPaintAfterARevealAlreadyShowsTheChange)
{
    // A red stage; a layer revealed over it starts with the stage's picture fading away. The
    // first paint must already be part way, not the old picture once more.
    struct Stage : QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    } stage;
    stage.resize(200, 100);
    stage.show();
    QWidget* cover = LayerFade::reveal(&stage, QRect(0, 0, 200, 100), 200);
    ASSERT_NE(cover, nullptr);
    QImage first(cover->size(), QImage::Format_ARGB32_Premultiplied);
    first.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget background out, so the alpha
    // read below comes from what the cover itself paints.
    cover->render(&first, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor mid = first.pixelColor(100, 50);
    // Alpha 255 would be the old red picture undimmed, and 0 a fade already over.
    EXPECT_GT(mid.alpha(), 0);
    EXPECT_LT(mid.alpha(), 255);
}

} // namespace
} // namespace vesk
