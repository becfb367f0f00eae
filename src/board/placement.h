#pragma once
// What placing a new tile needs from the view that shows the board (BoardOps::Placement): the
// open board's document keeps it for its board, and the operations that add tiles read it.
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace vesk::BoardOps {

// What placement needs from the view that shows the board. Never saved.
struct Placement {
    // Size of the visible board view in view points; 1440 x 900 until the board surface first
    // lays itself out, then kept equal to its bounds by the surface.
    QSizeF view{1440, 900};
    // Bounding rectangles (board coordinates) of the board's drawing; replaced as a whole.
    std::vector<QRectF> drawings;

    friend bool operator==(const Placement&, const Placement&) = default;
};

} // namespace vesk::BoardOps
