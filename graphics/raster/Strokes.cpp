/*
 * Draws lines and closed outlines by one of two paths, chosen by whether the pen is cosmetic.
 * One-pixel pens go segment by segment to the line stepper, sharing a dash phase that carries on
 * from one segment to the next. Wider pens gather the runs of all their segments in one
 * WideStroke, which merges and paints them at the end, so the segments have to be added before the
 * paint call.
 */
#include "raster/Strokes.h"

#include "raster/Clipping.h"
#include "raster/EllipseSpans.h"
#include "raster/LineStepper.h"
#include "raster/PolygonFill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace raster {
// A segment reaching beyond area is cut at kSafeMargin from it, and the cut end gets a
// disc too: half the widest pen from the cut, it stays out of the painted area.
static_assert(kMaxPenWidth / 2 < kSafeMargin);

namespace {
// The pixels of one wide stroke inside area, gathered piece by piece as runs of rows and
// painted once each, so that pieces overlapping at joins are not painted twice.
class WideStroke
{
public:
    // With the offset both band edges fall on whole pixels for upright and level segments. At x =
    // 10, width 3 gives 10.5 - 1.5 to 10.5 + 1.5, columns 9 to 11; width 4 gives 11 - 2 to 11 + 2,
    // columns 9 to 12.
    WideStroke(const Extent& area, int width)
        : m_area(area), m_half(double(width) / 2), m_offset(width % 2 == 1 ? 0.5 : 1.0)
    {
    }

    void AddSegment(i64 x0, i64 y0, i64 x1, i64 y1)
    {
        PointD a{double(x0) + m_offset, double(y0) + m_offset};
        PointD b{double(x1) + m_offset, double(y1) + m_offset};
        // Half the pen is less than kSafeMargin, so a segment wholly outside this margin cannot
        // touch area. Cutting also keeps the coordinates in the range PolygonRuns asks for.
        if (!ClipSegment(a, b, Inflate(m_area, kSafeMargin))) {
            return;
        }
        // The discs come before the length test, so a segment of no length still leaves a round
        // dot.
        AddDisc(a);
        AddDisc(b);
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        if (length == 0) {
            return;
        }
        // Half the width across the segment, either side.
        const double nx = -dy * m_half / length;
        const double ny = dx * m_half / length;
        const PointD band[4] = {
            {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        // Band corners lie less than 2 * kSafeMargin from the area, so with this as the device no
        // edge is cut at a side; only m_area limits the runs.
        PolygonRuns(band, 4, Inflate(m_area, 2 * kSafeMargin), m_area, m_runs);
    }

    void Paint(const SpanSurface& surface, Rgb color)
    {
        // Sorted by row and then by left end, runs that can merge are neighbours, and one pass is
        // enough.
        std::sort(m_runs.begin(), m_runs.end(), [](const Run& l, const Run& r) {
            return l.y != r.y ? l.y < r.y : l.left < r.left;
        });
        std::size_t i = 0;
        while (i < m_runs.size()) {
            const i64 y = m_runs[i].y;
            const i64 left = m_runs[i].left;
            i64 right = m_runs[i].right;
            // Touching runs join as well as overlapping ones: [3, 7), [5, 9) and [9, 12) in a row
            // become a single fill of [3, 12).
            for (++i; i < m_runs.size() && m_runs[i].y == y && m_runs[i].left <= right; ++i) {
                right = std::max(right, m_runs[i].right);
            }
            surface.FillRect(Extent{left, y, right, y + 1}, color);
        }
    }

private:
    // The pixels whose centres lie inside the disc of the pen's width about c.
    void AddDisc(const PointD& c)
    {
        const Box box{c.x - m_half, c.y - m_half, c.x + m_half, c.y + m_half};
        // Only rows of the area are walked, however large the disc.
        const i64 top = std::max(m_area.top, FloorToInt(box.y0));
        const i64 bottom = std::min(m_area.bottom, CeilToInt(box.y1));
        EllipseRows rows(box);
        for (i64 y = top; y < bottom; ++y) {
            i64 left = 0;
            i64 right = 0;
            if (rows.Span(y, left, right)) {
                left = std::max(left, m_area.left);
                // Span's right is the last column covered, while a Run's right is excluded, hence
                // the + 1.
                right = std::min(right + 1, m_area.right);
                if (left < right) {
                    m_runs.push_back(Run{y, left, right});
                }
            }
        }
    }

    Extent m_area;
    double m_half;
    double m_offset;
    // In no order until Paint sorts them, but already cut to m_area and not empty, which FillRect
    // relies on.
    std::vector<Run> m_runs;
};
} // namespace

void StrokeLine(const SpanSurface& surface, const PenInfo& pen, i64 x0, i64 y0, i64 x1, i64 y1,
                const Extent& area)
{
    if (pen.cosmetic) {
        i64 phase = 0;
        CosmeticLine(surface, pen, x0, y0, x1, y1, area, phase);
        return;
    }
    WideStroke stroke(area, pen.width);
    stroke.AddSegment(x0, y0, x1, y1);
    stroke.Paint(surface, pen.color);
}

void StrokeRectangle(const SpanSurface& surface, const PenInfo& pen, const Extent& box,
                     const Extent& area)
{
    const i64 l = box.left;
    const i64 t = box.top;
    const i64 r = box.right;
    const i64 b = box.bottom;
    if (pen.cosmetic && pen.dash == nullptr) {
        // The four sides share their corner pixels; writing those twice in one colour changes
        // nothing.
        Fill(surface, Extent{l, t, r, t + 1}, area, pen.color);
        Fill(surface, Extent{l, b - 1, r, b}, area, pen.color);
        Fill(surface, Extent{l, t, l + 1, b}, area, pen.color);
        Fill(surface, Extent{r - 1, t, r, b}, area, pen.color);
    } else if (pen.cosmetic) {
        // One phase runs through all four sides, clockwise from the top left. Each side leaves out
        // its end point, which the next side starts with.
        i64 phase = 0;
        CosmeticLine(surface, pen, l, t, r - 1, t, area, phase);
        CosmeticLine(surface, pen, r - 1, t, r - 1, b - 1, area, phase);
        CosmeticLine(surface, pen, r - 1, b - 1, l, b - 1, area, phase);
        CosmeticLine(surface, pen, l, b - 1, l, t, area, phase);
        // In a box of one pixel every side starts at its own end point and draws nothing, so the
        // pixel is set here.
        if (r - l == 1 && b - t == 1) {
            Fill(surface, Extent{l, t, r, b}, area, pen.color);
        }
    } else {
        // box excludes its right and bottom edges, so r - 1 and b - 1 are the outermost pixels the
        // pen is centred on.
        WideStroke stroke(area, pen.width);
        stroke.AddSegment(l, t, r - 1, t);
        stroke.AddSegment(r - 1, t, r - 1, b - 1);
        stroke.AddSegment(r - 1, b - 1, l, b - 1);
        stroke.AddSegment(l, b - 1, l, t);
        stroke.Paint(surface, pen.color);
    }
}

void StrokePolygon(const SpanSurface& surface, const PenInfo& pen, const std::vector<i64>& xs,
                   const std::vector<i64>& ys, const Extent& area)
{
    // ys is read with the indices of xs and must be at least as long. With no points the loops do
    // nothing.
    const std::size_t count = xs.size();
    if (pen.cosmetic) {
        i64 phase = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // The last point joins back to the first, closing the outline.
            const std::size_t j = (i + 1) % count;
            CosmeticLine(surface, pen, xs[i], ys[i], xs[j], ys[j], area, phase);
        }
        return;
    }
    WideStroke stroke(area, pen.width);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = (i + 1) % count;
        stroke.AddSegment(xs[i], ys[i], xs[j], ys[j]);
    }
    stroke.Paint(surface, pen.color);
}
} // namespace raster
