#include "raster/PolygonFill.h"

#include <algorithm>
#include <cmath>

namespace raster {
namespace {
// Positions along a row in 16.16 fixed point.
constexpr i64 kFix = i64(1) << 16;

// v rounded to the nearest integer, halves away from zero, the sum rounded as a double
// first (so 0.49999999999999994 goes to 1): the engine's own rounding, kept bit for bit.
i64 RoundAway(double v)
{
    return i64(v + std::copysign(0.5, v));
}

struct Fixed26
{
    i64 x, y;
};

struct Edge
{
    i64 top, bottom; // rows crossed, both included
    i64 x;           // crossing at the current row, 16.16, half a pixel added
    i64 step;        // change of x from one row to the next
};

bool IsAxisRectangle(const PointD* p, std::size_t count)
{
    if (count != 4 && !(count == 5 && p[4].x == p[0].x && p[4].y == p[0].y)) {
        return false;
    }
    return p[0].x == p[3].x && p[1].x == p[2].x && p[0].y == p[1].y && p[2].y == p[3].y &&
           p[0].x < p[2].x && p[0].y < p[2].y;
}

// The rectangle from p[0] to p[2], its edges rounded to whole pixels.
void RectangleRuns(const PointD* p, const Extent& clip, std::vector<Run>& out)
{
    const Extent box{RoundAway(p[0].x), RoundAway(p[0].y), RoundAway(p[2].x), RoundAway(p[2].y)};
    const Extent visible = Intersect(box, clip);
    for (i64 y = visible.top; y < visible.bottom; ++y) {
        out.push_back(Run{y, visible.left, visible.right});
    }
}

// The engine keeps edges inside the device's columns: the part of an edge beyond a side
// (at 16.16 position side, the right one when right) is replaced by an upright edge along
// it, the rows where it passes worked out in floating point. Crossings at the side and
// beyond give the same pixels inside, except in the rows that rounding gives to the other
// part, which are kept as the engine has them. Adds to edges what is cut off, and e too
// when nothing of it is left inside; true then.
bool CutAtSide(Edge& e, i64 side, bool right, std::vector<Edge>& edges)
{
    auto along = [&](i64 top, i64 bottom) { edges.push_back(Edge{top, bottom, side, 0}); };
    if (e.x == side) {
        if ((e.step > 0) != right) { // heading inside
            return false;
        }
        along(e.top, e.bottom);
        return true;
    }
    const i64 last = e.x + e.step * (e.bottom - e.top);
    if (last == side) {
        if ((e.step < 0) != right) {
            return false;
        }
        along(e.top, e.bottom);
        return true;
    }
    const bool startsBefore = e.x < side;
    if ((last < side) != startsBefore) {
        // Rows down to the side, 16.16.
        const i64 rows = i64(double(side - e.x) / (double(e.step) * (1.0 / double(kFix))));
        if (startsBefore != right) {
            // The upper part lies beyond the side.
            const i64 height = (rows + 1) >> 16;
            const i64 middle = e.top + height;
            along(e.top, middle);
            if (middle == e.bottom) {
                return true;
            }
            e.x += e.step * (height + 1);
            e.top = middle + 1;
        } else {
            const i64 middle = e.top + (rows >> 16);
            if (middle != e.bottom) {
                along(middle + 1, e.bottom);
                e.bottom = middle;
            }
        }
        return false;
    }
    if (startsBefore != right) {
        along(e.top, e.bottom); // wholly beyond
        return true;
    }
    return false;
}
} // namespace

void PolygonRuns(const PointD* pts, std::size_t count, const Extent& device, const Extent& within,
                 std::vector<Run>& out)
{
    const Extent clip = Intersect(device, within);
    if (count < 2 || IsEmpty(clip)) {
        return;
    }
    if (IsAxisRectangle(pts, count)) {
        RectangleRuns(pts, clip, out);
        return;
    }
    std::vector<Fixed26> snapped(count);
    for (std::size_t i = 0; i < count; ++i) {
        snapped[i] = Fixed26{RoundAway(pts[i].x * 64.0), RoundAway(pts[i].y * 64.0)};
    }
    std::vector<Edge> edges;
    edges.reserve(count + 4);
    const i64 leftEdge = device.left * kFix;
    const i64 rightEdge = device.right * kFix;
    for (std::size_t i = 0; i < count; ++i) {
        Fixed26 a = snapped[i];
        Fixed26 b = snapped[(i + 1) % count]; // the last edge closes the polygon
        if (a.y == b.y) {
            continue; // crosses no row centre
        }
        if (a.y > b.y) {
            std::swap(a, b);
        }
        // Row centres in (a.y, b.y], in 1/64 pixel: 64 row + 32.
        Edge e{std::max((a.y + 32) >> 6, device.top), std::min((b.y - 32) >> 6, device.bottom - 1),
               0, 0};
        if (e.top > e.bottom) {
            continue;
        }
        const i64 start = kFix / 2 + a.x * 1024;
        if (a.x == b.x) {
            e.x = std::clamp(start, leftEdge, rightEdge);
            edges.push_back(e);
            continue;
        }
        // The slope in pixels per row, cut to 16.16 towards zero; the crossing at the first
        // row is floored after the product, so following it row by row by whole steps
        // gives the same crossings whichever row is first.
        e.step = i64(double(b.x - a.x) / double(b.y - a.y) * double(kFix));
        e.x = start + ((e.step * (e.top * kFix + kFix / 2 - a.y * 1024)) >> 16);
        if (!CutAtSide(e, leftEdge, false, edges) && !CutAtSide(e, rightEdge, true, edges)) {
            edges.push_back(e);
        }
    }
    if (edges.empty()) {
        return;
    }
    // Only clip's rows are wanted: edges are moved on to its top row by whole steps.
    std::size_t kept = 0;
    for (Edge& e : edges) {
        const i64 top = std::max(e.top, clip.top);
        e.bottom = std::min(e.bottom, clip.bottom - 1);
        if (top <= e.bottom) {
            e.x += e.step * (top - e.top);
            e.top = top;
            edges[kept++] = e;
        }
    }
    edges.resize(kept);
    if (edges.empty()) {
        return;
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& l, const Edge& r) { return l.top < r.top; });
    std::vector<Edge*> active;
    std::vector<i64> crossings;
    std::size_t next = 0;
    i64 y = edges.front().top;
    while (next < edges.size() || !active.empty()) {
        if (active.empty()) {
            y = std::max(y, edges[next].top);
        }
        for (; next < edges.size() && edges[next].top == y; ++next) {
            active.push_back(&edges[next]);
        }
        crossings.clear();
        for (std::size_t i = 0; i < active.size();) {
            Edge& e = *active[i];
            crossings.push_back(e.x >> 16);
            if (e.bottom == y) {
                active[i] = active.back();
                active.pop_back();
            } else {
                e.x += e.step;
                ++i;
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // Even-odd: inside between the first and second crossing, third and fourth, ...
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const i64 left = std::max(crossings[i], clip.left);
            const i64 right = std::min(crossings[i + 1], clip.right);
            if (left < right) {
                if (!out.empty() && out.back().y == y && out.back().right == left) {
                    out.back().right = right; // touching runs, as two edges meeting
                } else {
                    out.push_back(Run{y, left, right});
                }
            }
        }
        ++y;
    }
}
} // namespace raster
