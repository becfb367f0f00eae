#pragma once
// The fine grain texture that gives the board and the panels a paper-like surface. Drawn once
// per constant from a fixed seed, then reused as a repeating fill: no view draws noise itself.
#include <QBrush>
#include <QColor>
#include <QImage>

namespace vesk::Grain {

// The side of a tile in points; the bitmap has twice as many pixels (device pixel ratio 2).
inline constexpr int tileSide = 192;
inline constexpr int tilePixels = 2 * tileSide;

// A 192 × 192 point tile: `base` with density × 147456 one-pixel grains, each white at alpha
// `light` or black at alpha `dark`, composited over what is already there.
QImage tile(const QColor& base, double light, double dark, double density);

// The number of grains a tile of `density` gets.
int grainCount(double density);

// The board's grain (Theme::canvas) and the raised surfaces' grain (Theme::surface2), made once.
const QImage& canvas();
const QImage& surface2Image();
// surface2Image() as a repeating fill.
const QBrush& surface2();

} // namespace vesk::Grain
