#pragma once
// The rounded panels of the chrome over the board (rails, chips, capsules, cards, popovers)
// drawn from pictures. Those panels lie over the canvas, so each canvas frame paints them again;
// an antialiased rounded fill and edge as tall as a rail costs more than the canvas's own
// frame, a copy of a picture almost nothing. A picture is made once per size and look and kept
// in the pixmap cache.
#include <QBrush>
#include <QColor>
#include <QRectF>
#include <QRegion>

class QPixmap;

class QPainter;

namespace vesk {

// `rect` less half a pixel, with rounded corners of `radius`, filled with `fill` and edged with
// a 1 px `border` (no edge when the border is transparent); antialiased. Drawn from a picture
// when the painter maps `rect` onto whole device pixels without scaling at full opacity,
// painted directly otherwise; the same to the eye either way.
void paintRoundedPanel(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill, const QColor& border);

// The part of a panel of `size` drawn by paintRoundedPanel with an opaque fill through which
// nothing under it shows: inside its antialiased (and perhaps see-through) edge and rounded
// corners. Empty when the panel is too small to have one.
QRegion solidInside(QSize size, double radius);

// Copies `picture` to `at` unfiltered (at one device pixel per pixel there is nothing to filter,
// and a filtered copy blends line by line), leaving the painter's filter setting as it was.
void copyUnfiltered(QPainter& painter, QPointF at, const QPixmap& picture);

// How many panel pictures have been made in this process (a picture found in the cache is not
// made again).
int panelPicturesMade();

} // namespace vesk
