#pragma once
#include "raster/Extent.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"

// The one-pixel line stepper, with the dash patterns of cosmetic pens.
//
// A line of n steps along its major axis plots, at step i, the pixel nearest the true line
// on the minor axis (halves rounded up), for i = 0 .. n-1: the end point is left out. Only
// the steps that fall inside the area given are walked, so huge coordinates cost only the
// pixels that can be seen. Dashes follow the pen's pattern from a phase the caller keeps,
// so an outline drawn as several lines continues its pattern round the corners. The
// stepper keeps no state between calls.
namespace raster {
// Plots the one-pixel line from (x0, y0) towards (x1, y1), leaving out (x1, y1), where it
// falls inside area. phase is the dash position of the first pixel; it advances by the
// number of pixels of the line.
//
// Done here rather than by QPainter: its cosmetic lines leave out whichever end comes last
// in its own order, not always the end point.
void CosmeticLine(const SpanSurface& surface, const PenInfo& pen, i64 x0, i64 y0, i64 x1, i64 y1,
                  const Extent& area, i64& phase);
} // namespace raster
