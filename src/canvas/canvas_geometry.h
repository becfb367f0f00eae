#pragma once
// The arithmetic of the board canvas: the board is a 24000 x 24000 point space (origin top
// left, y down); the view shows the rectangle that starts at the viewport origin and measures
// the view's size divided by the zoom. Everything here is a pure function, so the view only
// applies what these compute.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vesk::CanvasGeometry {

inline constexpr double kBoardSize = 24000;
inline constexpr double kMinZoom = 0.1;
inline constexpr double kMaxZoom = 2.0;
inline constexpr double kZoomInStep = 1.25;
inline constexpr double kZoomOutStep = 0.8;

// The margins a fit keeps around what it shows, in view points.
inline constexpr double kFitLeft = 110;
inline constexpr double kFitTop = 70;
inline constexpr double kFitRight = 90;
inline constexpr double kFitBottom = 170;

inline QRectF boardRect() { return QRectF(0, 0, kBoardSize, kBoardSize); }

// The zoom kept within [kMinZoom, kMaxZoom]; a non-finite zoom becomes 1.
double clampZoom(double zoom);

// A zoom read from a board file: zero, negative or non-finite counts as 1; then clamped.
double restoredZoom(double zoom);

// The board rectangle a view of `viewSize` points shows at `origin` and `zoom`.
QRectF visibleRect(QPointF origin, QSizeF viewSize, double zoom);

// The origin kept inside the board for a visible area of `visible` board points: the visible
// rectangle never leaves the board; when it is larger than the board along one axis, the origin
// is 0 on that axis. A non-finite coordinate becomes 0.
QPointF constrainOrigin(QPointF origin, QSizeF visible);

// A tile frame kept inside the board: its size at most the board's, its origin moved so that
// the whole frame lies on the board. A non-finite frame becomes an empty one at the origin.
QRectF clampFrame(QRectF frame);

struct View {
    QPointF origin;
    double zoom = 1;
    friend bool operator==(const View&, const View&) = default;
};

// Zoom and origin that show `r` in a view of `viewSize` points inside the fit margins: the
// smaller of the two ratios, never below kMinZoom, never above 1; the rectangle centred in the
// area inside the margins (its top-left at the margins when it does not fit even at kMinZoom).
// A zero width (height) leaves the height (width) ratio alone; both zero give zoom 1. The
// origin is not constrained to the board.
View fit(QRectF r, QSizeF viewSize);

// The rectangle `frame` fits for a set of tile frames: their union grown by 40 on the left and
// right and 50 at the top and bottom; none for no frames.
std::optional<QRectF> framed(const QList<QRectF>& frames);

// The origin that puts board point `p` in the middle of a visible area of `visible` points.
QPointF centredOn(QPointF p, QSizeF visible);

// Zooming from `zoom` to `next` about the view point `anchor` (view points from the top left):
// the new origin keeps the board point under the anchor where it is.
QPointF zoomedOrigin(QPointF origin, double zoom, double next, QPointF anchor);

// The origin after the pointer moved by `delta` view points (a pan): the board follows the
// pointer at any zoom.
QPointF pannedOrigin(QPointF origin, QPointF delta, double zoom);

// When a tile appears outside the visible rectangle: the origin that puts the centre of
// `added` in the middle of `visible`; none when `visible` already contains it.
std::optional<QPointF> revealOrigin(QRectF visible, QRectF added);

// The rectangle a marquee spans from its press to the current point.
QRectF marquee(QPointF from, QPointF to);

} // namespace vesk::CanvasGeometry
