#pragma once
#include "raster/Extent.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"

#include "raster/Rgb.h"

// Rectangles with the old platform's coverage: a device box, right and bottom edges
// excluded, outlined on its outermost pixels by a visible pen and filled inside that;
// without a pen the fill is one pixel smaller each way. Drawn only within area; nothing
// is kept between calls.
namespace raster {
// box is not empty and may reach anywhere; brushColor null fills nothing.
void DrawRectangle(const SpanSurface& surface, const Extent& area, const Extent& box,
                   const PenInfo& pen, const Rgb* brushColor);
} // namespace raster
