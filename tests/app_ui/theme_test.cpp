/*
 * Pins the look the theme hands out: colours, pastels, the terminal font and the section label.
 * The colour tests walk tables that pair an accessor with its expected value, so a new colour
 * needs only a new row. The font and label tests read the properties back from the objects the
 * theme returns.
 */
#include "app/ui/theme.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>

#include <memory>

namespace vesk {
namespace {

struct ColorCase {
    const char* name;
    // The accessor itself is stored, not its colour, so the test can call it twice and compare the
    // addresses.
    const QColor& (*color)();
    double r, g, b, a;
};

TEST(Theme, ColoursHaveTheirExactValues)
{
    const ColorCase cases[] = {
        {"canvas", Theme::canvas, 0.071, 0.067, 0.063, 1},
        {"surface1", Theme::surface1, 0.098, 0.094, 0.090, 1},
        {"surface2", Theme::surface2, 0.129, 0.122, 0.114, 1},
        {"surface3", Theme::surface3, 0.165, 0.153, 0.145, 1},
        {"text", Theme::text, 0.929, 0.918, 0.902, 1},
        {"textSecondary", Theme::textSecondary, 0.659, 0.635, 0.620, 1},
        {"textTertiary", Theme::textTertiary, 0.435, 0.416, 0.400, 1},
        {"accent", Theme::accent, 0.918, 0.373, 0.227, 1},
        {"amber", Theme::amber, 0.949, 0.663, 0.231, 1},
        {"green", Theme::green, 0.298, 0.765, 0.541, 1},
        {"red", Theme::red, 0.937, 0.267, 0.267, 1},
        {"border", Theme::border, 1, 1, 1, 0.08},
        {"borderStrong", Theme::borderStrong, 1, 1, 1, 0.16},
        {"gridDot", Theme::gridDot, 1, 1, 1, 0.07},
    };
    // QColor keeps 16 bits a channel: one step is 1/65535.
    constexpr double step = 1.0 / 65535.0;
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor& color = c.color();
        // Equality of QColor includes the colour model, so a colour built from HSV would fail here
        // even if it looked the same.
        EXPECT_EQ(color, color.toRgb()); // made from sRGB components
        // Rounding to a channel step stays within this tolerance: 0.071 * 65535 = 4652.985 is kept
        // as 4653, about 0.0000002 off.
        EXPECT_NEAR(color.redF(), c.r, step);
        EXPECT_NEAR(color.greenF(), c.g, step);
        EXPECT_NEAR(color.blueF(), c.b, step);
        EXPECT_NEAR(color.alphaF(), c.a, step);
        // Made once: every call answers the same object.
        EXPECT_EQ(&c.color(), &color);
    }
}

TEST(Theme, PastelsAreTheirEightBitValues)
{
    const struct {
        const char* name;
        const QColor& (*color)();
        QRgb rgb;
    } cases[] = {
        {"sage", Pastel::sage, 0x67BB6B},       {"sky", Pastel::sky, 0x59AAF8},
        {"lilac", Pastel::lilac, 0xB98CEA},     {"peach", Pastel::peach, 0xD79628},
        {"rose", Pastel::rose, 0xEA7CA1},       {"butter", Pastel::butter, 0xC0A320},
        {"teal", Pastel::teal, 0x00BFB8},       {"periwinkle", Pastel::periwinkle, 0x8C9CFB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's values carry no alpha byte, so the opaque one is added here: sage 0x67BB6B
        // becomes red 103, green 187, blue 107, alpha 255.
        EXPECT_EQ(c.color().rgba(), qRgba(qRed(c.rgb), qGreen(c.rgb), qBlue(c.rgb), 255));
    }
}

TEST(Theme, TerminalFontIsMonospacedAtTwelvePixels)
{
    const QFont& f = Theme::terminalFont();
    EXPECT_EQ(f.pixelSize(), 12);
    EXPECT_EQ(f.weight(), QFont::Normal);
    // QFontInfo describes the font the system really matched, whereas QFont only repeats what was
    // requested.
    EXPECT_TRUE(QFontInfo(f).fixedPitch());
}

TEST(Theme, SectionLabelIsUpperCasedPlainTextInTertiary)
{
    // The caller owns the label. The markup in the text shows that tags stay literal and are
    // upper-cased with the rest.
    std::unique_ptr<QLabel> label(Theme::sectionLabel(QStringLiteral("Add <b>agent</b>")));
    EXPECT_EQ(label->text(), QStringLiteral("ADD <B>AGENT</B>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::textTertiary());
    EXPECT_EQ(label->font().weight(), QFont::DemiBold);
    // 1.3 * 64 = 83.2 is kept as 83, which reads back as 1.296875.
    EXPECT_NEAR(label->font().letterSpacing(), 1.3, 1.0 / 64); // kept in 1/64 px steps
}

} // namespace
} // namespace vesk
