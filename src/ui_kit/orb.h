#pragma once
// The small glowing orb of the tiles, the command bar, the orchestrator card and the welcome
// card: an amber-to-rust sphere lit from the upper left, speckled from a fixed seed, so every
// rendering of one diameter is the same picture.
#include <QImage>
#include <QPointF>

#include <vector>

namespace vesk::Orb {

// diameter × diameter points at `devicePixelRatio`.
QImage image(double diameter, double devicePixelRatio = 2);

// The number of speckle attempts for `diameter`: diameter² × 1.6, truncated.
int speckleCount(double diameter);

struct Speck {
    QPointF centre;  // relative to the orb's centre, y upwards, in points
    bool light;      // a light speck, else a dark one
};
// The specks the attempts draw (most attempts in the middle draw nothing).
std::vector<Speck> specks(double diameter);

} // namespace vesk::Orb
