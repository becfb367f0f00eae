#pragma once
// A still of a saved drawing, made without the editor page: the shapes' bounds (for clicks and
// the placement of new tiles) and a plain picture of them, drawn with QPainter as the editor's
// dark theme shows them. It stands in for the drawing layer until the editor is needed. The
// picture is a light rendering: rectangles, ellipses, diamonds, lines, arrows, free strokes,
// texts and images, without the editor's hand-drawn roughness.
//
// Any thread (it paints into a QImage only).
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

namespace vesk::DrawingStill {

// At most this many pixels in a picture; a larger drawing is drawn at a smaller scale.
inline constexpr double kMaxPixels = 8e6;

struct Still {
    // The bounds of every shape not deleted, board coordinates (rotation included).
    QList<QRectF> shapes;
    // The picture and the board rectangle it covers; none for a drawing with nothing to show.
    std::optional<std::pair<QImage, QRectF>> picture;
};

// The still of a drawing file's text at `scale` pixels per board point. Text that is not a
// drawing gives an empty still.
Still make(const QString& text, double scale);

// The editor's dark theme applied to a colour as its page does (invert 93 %, hue turned half way).
QRgb darkTheme(QRgb light);

} // namespace vesk::DrawingStill
