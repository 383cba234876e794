#pragma once
#include "raster/Extent.h"
#include "raster/Point.h"

#include <vector>

// Clipping of segments and polygons to a window, in real coordinates, for the geometry
// handed to the scan converters: cut down to just beyond the painted area, it keeps the pixels
// inside that area as they would be and keeps coordinates small enough for the scan
// converters' fixed point. Pure functions.
namespace raster {
// How far beyond the painted area geometry handed to the scan converters may reach. Edges
// clamped to it and the strokes of the widest pen along it stay out of sight.
constexpr i64 kSafeMargin = 4096;

// Sutherland-Hodgman against a rectangle. The result agrees with the polygon everywhere
// inside the window, for the even-odd fill too; the extra edges it adds run along the
// window's border, which lies beyond the device.
std::vector<PointD> ClipPolygon(std::vector<PointD> pts, const Extent& window);

// Liang-Barsky: cuts the segment down to the window; false when nothing of it is left.
bool ClipSegment(PointD& a, PointD& b, const Extent& window);

// The polygon of the device points (xs[i], ys[i]) for the polygon fill: as it is when every point
// lies in window, else clipped to it.
std::vector<PointD> PolygonInWindow(const std::vector<i64>& xs, const std::vector<i64>& ys,
                                    const Extent& window);
} // namespace raster
