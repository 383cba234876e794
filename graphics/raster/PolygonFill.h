#pragma once
#include "raster/Extent.h"
#include "raster/Point.h"

#include <cstddef>
#include <vector>

// The polygon scan converter: closed polygons of real device coordinates, filled by the
// even-odd rule, aliased. It gives the pixels the toolkit's raster engine gives for the
// same polygon (Qt 6.4, no transform, no pen), so fills are the pixels they were when
// drawn through a painter:
//  - vertices are first snapped to 1/64 pixel, halves rounded away from zero;
//  - an edge crosses the rows whose centres lie below its upper end and at or above its
//    lower end; where it crosses, it is followed in 1/65536 pixel steps from its upper end;
//  - a run starts at the pixel whose centre lies right of one crossing and ends at the
//    last whose centre lies at or left of the next;
//  - a rectangle given as four corners clockwise from its top left (a fifth repeating the
//    first allowed) instead covers the pixels between its edges rounded to whole pixels.
//    The engine takes its own way for these, which agrees on whole-pixel corners (the only
//    ones cutting a context's polygons leaves) but may round a fraction the other way.
// Pure functions; nothing is kept between calls.
namespace raster {
// Columns [left, right) of row y.
struct Run
{
    i64 y, left, right;
};

// Appends to out the runs the polygon through pts[0..count) covers inside within, on a
// device (the image painted) whose rows and columns are device: row by row from the top,
// left to right within a row, never overlapping. Edges reaching beyond the device's sides
// are cut there as the engine cuts them. Coordinates must lie well within the 32-bit range
// of 1/64 pixels (the polygon already cut down to just beyond the device, as
// PolygonInWindow does).
void PolygonRuns(const PointD* pts, std::size_t count, const Extent& device, const Extent& within,
                 std::vector<Run>& out);
} // namespace raster
