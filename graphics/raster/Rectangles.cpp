#include "raster/Rectangles.h"

#include "raster/Clipping.h"
#include "raster/Strokes.h"

namespace raster {
void DrawRectangle(const SpanSurface& surface, const Extent& area, const Extent& box,
                   const PenInfo& pen, const Rgb* brushColor)
{
    // Edges far outside move in to just beyond the area; the device shows the same.
    const Extent safe = ClampTo(box, Inflate(area, kSafeMargin));
    const auto [l, t, r, b] = safe;
    if (brushColor != nullptr) {
        const Extent inside =
            pen.visible ? Extent{l + 1, t + 1, r - 1, b - 1} : Extent{l, t, r - 1, b - 1};
        Fill(surface, inside, area, *brushColor);
    }
    if (pen.visible) {
        StrokeRectangle(surface, pen, safe, area);
    }
}
} // namespace raster
