/*
 * Computes where the notes of a link graph lie and maps those positions to the screen. iterations
 * picks how many rounds layout runs, layout returns points in the unit square, screenPoint scales
 * them to the view, and hit searches points that are already scaled.
 */
#include "files/note_graph.h"

#include <algorithm>
#include <cmath>

namespace vesk::NoteGraph {

std::vector<QPointF> layout(int n, const std::vector<Edge>& edges, int iterations)
{
    if (n <= 0)
        return {};
    if (n == 1)
        return {QPointF(0.5, 0.5)};
    std::vector<double> x(n), y(n), dx(n), dy(n);
    for (int i = 0; i < n; ++i) {
        // The start positions lie on a circle with radii 0.3, 0.4 and 0.5 in turn, so no two nodes
        // begin at the same place.
        const double angle = 2 * M_PI * i / n;
        const double radius = 0.3 + 0.1 * (i % 3);
        x[i] = 0.5 + radius * std::cos(angle);
        y[i] = 0.5 + radius * std::sin(angle);
    }
    // k is the distance at which an edge's pull, dist^2 / k, equals the push k^2 / dist between
    // its two ends; for 100 nodes it is 0.1.
    const double k = std::sqrt(1.0 / n);
    const double k2 = k * k;
    double t = 0.1;
    for (int it = 0; it < iterations; ++it) {
        std::fill(dx.begin(), dx.end(), 0.0);
        std::fill(dy.begin(), dy.end(), 0.0);
        for (int i = 0; i < n; ++i) {
            const double xi = x[i], yi = y[i];
            double sx = 0, sy = 0;
            // Visits each pair once and applies the opposite push to j. The floor of 0.001 on
            // distances avoids dividing by zero.
            for (int j = i + 1; j < n; ++j) {
                const double ddx = xi - x[j], ddy = yi - y[j];
                const double dist = std::max(std::sqrt(ddx * ddx + ddy * ddy), 0.001);
                // d / dist * k^2 / dist
                const double f = k2 / (dist * dist);
                sx += ddx * f;
                sy += ddy * f;
                dx[j] -= ddx * f;
                dy[j] -= ddy * f;
            }
            dx[i] += sx;
            dy[i] += sy;
        }
        for (const auto& [a, b] : edges) {
            if (a == b || a < 0 || b < 0 || a >= n || b >= n)
                continue;
            const double ddx = x[a] - x[b], ddy = y[a] - y[b];
            const double dist = std::max(std::sqrt(ddx * ddx + ddy * ddy), 0.001);
            // d / dist * dist^2 / k
            const double f = dist / k;
            dx[a] -= ddx * f;
            dy[a] -= ddy * f;
            dx[b] += ddx * f;
            dy[b] += ddy * f;
        }
        for (int i = 0; i < n; ++i) {
            dx[i] += (0.5 - x[i]) * 0.05;
            dy[i] += (0.5 - y[i]) * 0.05;
            const double len = std::max(std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]), 0.001);
            // Moves along the force by at most t, which shrinks from 0.1 to about 0.001 after 300
            // rounds.
            const double step = std::min(t, len) / len;
            x[i] += dx[i] * step;
            y[i] += dy[i] * step;
        }
        t *= 0.985;
    }
    const auto normalise = [](std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const double a = *lo, b = *hi;
        for (double& c : v)
            c = a < b ? (c - a) / (b - a) : 0.5;
    };
    normalise(x);
    normalise(y);
    std::vector<QPointF> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = QPointF(x[i], y[i]);
    return out;
}

int iterations(int count)
{
    // Squared in 64 bits, since the product can exceed an int. For 1000 notes this gives 30
    // rounds.
    const long long nn = static_cast<long long>(count) * count;
    if (nn > 1'500'000)
        return 20;
    return static_cast<int>(std::min<long long>(300, 30'000'000 / std::max<long long>(nn, 1)));
}

QPointF screenPoint(QPointF p, QSizeF size)
{
    return {40 + (size.width() - 80) * p.x(), 30 + (size.height() - 60) * p.y()};
}

double dotRadius(int degree)
{
    return std::min(12.0, 4 + 1.2 * degree);
}

int hit(const std::vector<QPointF>& points, QPointF click)
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const double d = std::hypot(points[i].x() - click.x(), points[i].y() - click.y());
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best >= 0 && bestDistance < 20 ? best : -1;
}

} // namespace vesk::NoteGraph
