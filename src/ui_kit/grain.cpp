/*
 * Fills a bitmap with a base colour and scatters single-pixel light and dark grains over it from a
 * default-constructed generator, then marks it as double density. The board and raised-surface
 * tiles are drawn on first use and kept in function statics, so they hold the theme colours of
 * that first call.
 */
#include "ui_kit/grain.h"

#include "ui_kit/seeded_generator.h"
#include "ui_kit/theme.h"

#include <QPainter>

#include <cmath>

namespace vesk::Grain {

int grainCount(double density)
{
    if (density <= 0)
        return 0;
    // Rounds down: 0.2 × 384 × 384 is 29491.2, so the board gets 29491 grains.
    return int(density * tilePixels * tilePixels);
}

QImage tile(const QColor& base, double light, double dark, double density)
{
    QImage image(tilePixels, tilePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(base);
    const QColor lightColor(255, 255, 255, qRound(light * 255));
    const QColor darkColor(0, 0, 0, qRound(dark * 255));
    const int count = grainCount(density);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        SeededGenerator generator;
        for (int i = 0; i < count; ++i) {
            const bool isLight = generator.unit() < 0.5;
            const int x = int(std::floor(generator.unit() * tilePixels));
            const int y = int(std::floor(generator.unit() * tilePixels));
            // The design measures y upwards from the bottom edge.
            painter.fillRect(x, tilePixels - 1 - y, 1, 1, isLight ? lightColor : darkColor);
        }
    }
    // Set only after painting, so the loop above addresses bitmap pixels, not points.
    image.setDevicePixelRatio(2);
    return image;
}

const QImage& canvas()
{
    static const QImage image = tile(Theme::canvas(), 0.045, 0.18, 0.2);
    return image;
}

const QImage& surface2Image()
{
    static const QImage image = tile(Theme::surface2(), 0.04, 0.12, 0.18);
    return image;
}

const QBrush& surface2()
{
    static const QBrush brush(surface2Image());
    return brush;
}

} // namespace vesk::Grain
