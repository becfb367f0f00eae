#pragma once
// How far apart two pictures of one size are: the largest difference of any channel (red,
// green, blue or alpha) of any pixel, 0 when they are the same pixel for pixel.
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace vesk::test {

inline int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace vesk::test
