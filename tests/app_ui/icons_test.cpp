/*
 * Checks the lookup from symbol name to icon: names in use give an icon, unknown ones give a null
 * icon and an empty file, and the drawing takes the asked colour. The names in use are a list kept
 * by hand below, while Icons::names() supplies the whole table. A name that a view starts to use
 * has to be added to the list to be covered here.
 */
#include "app/ui/icons.h"
#include "app/ui/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace vesk {
namespace {

// The symbol names the application's views ask for.
const char* const usedNames[] = {
    "arrow.clockwise", "arrow.left", "arrow.right", "arrow.triangle.branch", "arrow.up", "arrow.up.forward",
    "arrow.up.left.and.arrow.down.right", "arrow.up.right", "asterisk", "book.closed", "brain",
    "brain.head.profile", "bubble.left.and.bubble.right", "calendar", "calendar.badge.plus", "checklist",
    "checkmark", "checkmark.circle.fill", "chevron.backward", "chevron.down", "chevron.left",
    "chevron.left.forwardslash.chevron.right", "chevron.right", "chevron.up.chevron.down", "circle",
    "circle.hexagongrid", "clock.arrow.circlepath", "clock.badge.exclamationmark", "crown", "crown.fill",
    "cursorarrow", "diamond", "doc", "doc.on.clipboard", "doc.on.doc", "doc.richtext", "doc.text", "ellipsis",
    "ellipsis.circle", "eraser", "exclamationmark.bubble.fill", "exclamationmark.circle",
    "exclamationmark.shield", "exclamationmark.triangle", "flag.fill", "flame", "folder", "folder.badge.plus",
    "folder.fill", "gearshape", "globe", "highlighter", "iphone", "largecircle.fill.circle", "lightbulb",
    "line.diagonal", "link", "magnifyingglass", "map", "minus", "minus.circle", "moon.zzz", "note.text",
    "paperplane", "pencil", "pencil.tip", "pencil.tip.crop.circle", "person.3", "person.crop.circle.badge.plus",
    "photo", "play.rectangle.fill", "plus", "plus.circle", "plus.square.on.square",
    "point.3.connected.trianglepath.dotted", "powerplug", "questionmark.bubble", "questionmark.folder",
    "rectangle", "rectangle.3.group", "rectangle.3.group.bubble", "rectangle.badge.minus",
    "rectangle.landscape.rotate", "rectangle.portrait.rotate", "rectangle.split.3x1", "repeat", "safari",
    "scribble.variable", "shippingbox", "slider.horizontal.3", "sparkle", "square.3.layers.3d",
    "square.and.arrow.down", "square.grid.2x2.fill", "square.on.circle", "stop.circle", "terminal",
    "text.bubble", "textformat", "transform.scale", "trash", "xmark",
};

// An icon can be non-null and still draw nothing. The second loop therefore renders each entry at
// 16 by 16 and checks the pixmap.
TEST(Icons, EveryUsedNameHasAnIcon)
{
    for (const char* name : usedNames) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Icons::icon(QString::fromLatin1(name)).isNull());
    }
    // Every entry of the table loads, not only the names above.
    for (const QString& name : Icons::names()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(Icons::icon(name).pixmap(16, 16).isNull());
    }
}

TEST(Icons, UnknownNamesGiveNoIcon)
{
    // Folder and "xmark " differ from known names only by a capital and a trailing space, so the
    // lookup has to match exactly, without trimming or folding case.
    for (const char* name : {"", "no.such.symbol", "Folder", "xmark "}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Icons::icon(QString::fromLatin1(name)).isNull());
        EXPECT_TRUE(Icons::icon(QString::fromLatin1(name), Theme::accent()).isNull());
        EXPECT_TRUE(Icons::file(QString::fromLatin1(name)).isEmpty());
    }
}

// The artwork strokes in "currentColor"; drawn as given, it would be black on the dark surfaces.
TEST(Icons, DrawsInTheAskedColour)
{
    const QColor colours[] = {Theme::accent(), Theme::textSecondary()};
    for (const QColor& colour : colours) {
        SCOPED_TRACE(colour.name().toStdString());
        // ARGB32 stores colours without alpha multiplied in, so a pixel can be compared with the
        // asked colour directly.
        const QImage img = Icons::icon(QStringLiteral("plus"), colour).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
        int inColour = 0;
        int other = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                // Smoothed edges are partly transparent and their colour suffers from rounding, so
                // only nearly opaque pixels are judged.
                if (px.alpha() < 250)
                    continue;
                // QColor::rgb() leaves the alpha out, so a pixel with alpha 252 still matches.
                if (px.rgb() == colour.rgb())
                    ++inColour;
                else
                    ++other;
            }
        }
        // Without a minimum, an empty picture would pass, as it has no pixel in another colour
        // either.
        EXPECT_GT(inColour, 20);
        EXPECT_EQ(other, 0);
    }
}

} // namespace
} // namespace vesk
