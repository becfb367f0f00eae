#pragma once
// The link graph of the notes: a deterministic force-directed layout in the unit square
// (repulsion between all pairs, attraction along edges, a pull to the centre, a cooling step
// limit; no random numbers, so the same input always gives the same picture), and the
// geometry the graph view draws and hit-tests with. Usable from any thread.
#include <QPointF>
#include <QSizeF>

#include <utility>
#include <vector>

namespace vesk::NoteGraph {

using Edge = std::pair<int, int>;

// `count` points, one per node in node order, each coordinate in 0..1. Edges name nodes by
// number; an edge from a node to itself has no effect; an edge given twice pulls twice.
std::vector<QPointF> layout(int count, const std::vector<Edge>& edges, int iterations);

// The layout iterations for `count` notes: 300 up to 316 notes, fewer above so that
// iterations times count squared stays within 30,000,000, never fewer than 20.
int iterations(int count);

// Where a layout point lies in a drawing area of `size` (40 margin left and right, 30 above
// and below).
QPointF screenPoint(QPointF position, QSizeF size);

// The radius of a note's dot from its number of edges: 4 + 1.2 per edge, at most 12.
double dotRadius(int degree);

// The node whose screen point is nearest to `click` when that is less than 20 away (the first
// of equally near nodes), else -1.
int hit(const std::vector<QPointF>& screenPoints, QPointF click);

} // namespace vesk::NoteGraph
