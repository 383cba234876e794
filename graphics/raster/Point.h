#pragma once

// A point in device coordinates, not rounded to pixels.
namespace raster {
struct PointD
{
    double x, y;
};
} // namespace raster
