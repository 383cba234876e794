#pragma once
#include "raster/Extent.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"

#include <vector>

// Lines and outlines drawn with a visible pen, in device coordinates, only where they fall
// inside area. One-pixel pens go through the line stepper, their dashes continuing round
// an outline's corners from phase 0 at its first point. Wider pens are solid, with round
// ends and joins: each segment is the band of the pen's width centred on it, and each end a
// disc of that width, every pixel covered by any of them painted once. For an odd width
// the band is centred on the pixel centres of the points, for an even one half a pixel
// right of and below them, so that a width of w covers w rows or columns across an
// upright segment. No state is kept.
namespace raster {
// A line from (x0, y0) to (x1, y1); a one-pixel one leaves out its end point.
void StrokeLine(const SpanSurface& surface, const PenInfo& pen, i64 x0, i64 y0, i64 x1, i64 y1,
                const Extent& area);

// The outline of box (right and bottom excluded, not empty) on its outermost pixels.
// box's edges lie within kSafeMargin of area.
void StrokeRectangle(const SpanSurface& surface, const PenInfo& pen, const Extent& box,
                     const Extent& area);

// The closed outline through the points (xs[i], ys[i]), which may lie anywhere.
void StrokePolygon(const SpanSurface& surface, const PenInfo& pen, const std::vector<i64>& xs,
                   const std::vector<i64>& ys, const Extent& area);
} // namespace raster
