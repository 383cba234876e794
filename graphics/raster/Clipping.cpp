/*
 * Cuts polygons and segments down to a window in double coordinates. ClipPolygon passes the whole
 * outline through one window edge after another, each pass working on the previous one's output,
 * while ClipSegment narrows a parameter range along the line and moves the end points once at the
 * end. PolygonInWindow converts integer points and calls the polygon clipper just when some point
 * lies outside.
 */
#include "raster/Clipping.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace raster {
std::vector<PointD> ClipPolygon(std::vector<PointD> pts, const Extent& window)
{
    const double bounds[4] = {double(window.left), double(window.top), double(window.right),
                              double(window.bottom)};
    for (int edge = 0; edge < 4 && !pts.empty(); ++edge) {
        auto inside = [&](const PointD& p) {
            switch (edge) {
            case 0:
                return p.x >= bounds[0];
            case 1:
                return p.y >= bounds[1];
            case 2:
                return p.x <= bounds[2];
            default:
                return p.y <= bounds[3];
            }
        };
        // Called just for points on different sides of the edge, so the divisor is not zero. From
        // (0, 0) to (10, 20) with the left edge at 5, t is 0.5 and the crossing is (5, 10).
        auto cross = [&](const PointD& a, const PointD& b) {
            if (edge % 2 == 0) {
                const double x = bounds[edge];
                const double t = (x - a.x) / (b.x - a.x);
                return PointD{x, a.y + t * (b.y - a.y)};
            }
            const double y = bounds[edge];
            const double t = (y - a.y) / (b.y - a.y);
            return PointD{a.x + t * (b.x - a.x), y};
        };
        std::vector<PointD> out;
        out.reserve(pts.size() + 4);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const PointD& cur = pts[i];
            // The first point's predecessor is the last one, which closes the outline; adding the
            // size first keeps the unsigned index from wrapping below zero.
            const PointD& prev = pts[(i + pts.size() - 1) % pts.size()];
            const bool curIn = inside(cur);
            // The crossing goes in before the current point, so the output keeps the outline's
            // order.
            if (curIn != inside(prev)) {
                out.push_back(cross(prev, cur));
            }
            if (curIn) {
                out.push_back(cur);
            }
        }
        pts = std::move(out);
    }
    return pts;
}

bool ClipSegment(PointD& a, PointD& b, const Extent& window)
{
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    // The part inside satisfies t * p[i] <= q[i] for all four edges. A negative p enters across
    // that edge and raises t0; a positive one leaves and lowers t1. From x 0 to 10 in a window
    // from 2 to 6, t runs from 0.2 to 0.6.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - double(window.left), double(window.right) - a.x,
                         a.y - double(window.top), double(window.bottom) - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is wholly on one side, and dividing by p
        // is not possible.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        // Equal values pass, so a segment that just touches the window is kept as a single point.
        if (t0 > t1) {
            return false;
        }
    }
    // Both ends are computed from the original start, which the next line overwrites.
    const PointD start = a;
    a = PointD{start.x + t0 * dx, start.y + t0 * dy};
    b = PointD{start.x + t1 * dx, start.y + t1 * dy};
    return true;
}

std::vector<PointD> PolygonInWindow(const std::vector<i64>& xs, const std::vector<i64>& ys,
                                    const Extent& window)
{
    // ys must hold at least as many values as xs. With no points the result is empty.
    const std::size_t count = xs.size();
    bool fits = true;
    for (std::size_t i = 0; i < count && fits; ++i) {
        fits = IsInside(xs[i], ys[i], window);
    }
    std::vector<PointD> shape;
    if (fits) {
        for (std::size_t i = 0; i < count; ++i) {
            shape.push_back(PointD{double(xs[i]), double(ys[i])});
        }
    } else {
        std::vector<PointD> pts;
        for (std::size_t i = 0; i < count; ++i) {
            pts.push_back(PointD{double(xs[i]), double(ys[i])});
        }
        for (const PointD& p : ClipPolygon(std::move(pts), window)) {
            shape.push_back(p);
        }
    }
    return shape;
}
} // namespace raster
