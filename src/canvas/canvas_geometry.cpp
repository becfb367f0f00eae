/*
 * Computes the view and tile rectangles of the board canvas without keeping any state. View points
 * become board points by division by the zoom, which is why the visible size, the pan step, the
 * zoom anchor and the fit margins are all divided by it. The clamping helpers replace non-finite
 * input, whereas zoomedOrigin and pannedOrigin use their arguments as given and need a non-zero
 * zoom.
 */
#include "canvas/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::CanvasGeometry {

namespace {

bool finite(double v) { return std::isfinite(v); }

double constrainAxis(double v, double visible)
{
    if (!finite(v))
        return 0;
    const double room = kBoardSize - (finite(visible) ? visible : 0);
    // With 30000 points visible the room is -6000; returning here also keeps std::clamp from
    // getting an upper bound below its lower one, which is undefined.
    if (room <= 0)
        return 0;
    return std::clamp(v, 0.0, room);
}

// The scale that fits `length` into `usable`; a zero length puts no limit on the scale.
double ratio(double usable, double length)
{
    if (length > 0)
        return usable / length;
    return std::numeric_limits<double>::infinity();
}

} // namespace

double clampZoom(double zoom)
{
    if (!finite(zoom))
        return 1;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double restoredZoom(double zoom)
{
    // Zero and negative values are caught before clampZoom, which would turn them into 0.1 instead
    // of 1.
    if (!finite(zoom) || zoom <= 0)
        return 1;
    return clampZoom(zoom);
}

QRectF visibleRect(QPointF origin, QSizeF viewSize, double zoom)
{
    const double z = clampZoom(zoom);
    return QRectF(origin, QSizeF(viewSize.width() / z, viewSize.height() / z));
}

QPointF constrainOrigin(QPointF origin, QSizeF visible)
{
    return QPointF(constrainAxis(origin.x(), visible.width()), constrainAxis(origin.y(), visible.height()));
}

QRectF clampFrame(QRectF frame)
{
    if (!finite(frame.x()) || !finite(frame.y()) || !finite(frame.width()) || !finite(frame.height()))
        return QRectF();
    // The size is clamped first so that kBoardSize - w and kBoardSize - h cannot be negative; a
    // frame at x 23900 that is 400 wide then moves to x 23600.
    const double w = std::clamp(frame.width(), 0.0, kBoardSize);
    const double h = std::clamp(frame.height(), 0.0, kBoardSize);
    const double x = std::clamp(frame.x(), 0.0, kBoardSize - w);
    const double y = std::clamp(frame.y(), 0.0, kBoardSize - h);
    return QRectF(x, y, w, h);
}

View fit(QRectF r, QSizeF viewSize)
{
    const double usableW = viewSize.width() - kFitLeft - kFitRight;
    const double usableH = viewSize.height() - kFitTop - kFitBottom;
    // A 1000 x 500 rectangle in a 1200 x 840 view has 1000 x 600 usable, so the ratios are 1 and
    // 1.2 and s is 1; half the spare height of 100 puts the origin 110 left of and 120 above the
    // rectangle.
    double s = std::min(ratio(usableW, r.width()), ratio(usableH, r.height()));
    s = std::max(s, kMinZoom);
    s = std::min(s, 1.0);
    const double spareX = std::max(0.0, usableW / s - r.width());
    const double spareY = std::max(0.0, usableH / s - r.height());
    return View{QPointF(r.left() - kFitLeft / s - spareX / 2, r.top() - kFitTop / s - spareY / 2), s};
}

std::optional<QRectF> framed(const QList<QRectF>& frames)
{
    if (frames.isEmpty())
        return std::nullopt;
    QRectF u = frames.first();
    for (const QRectF& f : frames)
        u = u.united(f);
    return u.adjusted(-40, -50, 40, 50);
}

QPointF centredOn(QPointF p, QSizeF visible)
{
    return QPointF(p.x() - visible.width() / 2, p.y() - visible.height() / 2);
}

QPointF zoomedOrigin(QPointF origin, double zoom, double next, QPointF anchor)
{
    const QPointF board = origin + anchor / zoom;
    return board - anchor / next;
}

QPointF pannedOrigin(QPointF origin, QPointF delta, double zoom)
{
    return origin - delta / zoom;
}

std::optional<QPointF> revealOrigin(QRectF visible, QRectF added)
{
    // A tile that is only partly visible is not contained either, so the view centres on it too.
    if (visible.contains(added))
        return std::nullopt;
    return centredOn(added.center(), visible.size());
}

QRectF marquee(QPointF from, QPointF to)
{
    return QRectF(QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                  QSizeF(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())));
}

} // namespace vesk::CanvasGeometry
