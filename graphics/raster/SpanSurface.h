#pragma once
#include "raster/Extent.h"
#include "raster/Image.h"
#include "raster/PolygonFill.h"
#include "raster/Rgb.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Where the raster primitives' pixels go, and the solid-span writer: spans are written
// straight into an image's rows.
//
// A SpanSurface holds only the image's rows it was made with. Writes touch no pixel outside
// the spans asked for and no other state.
namespace raster {
// Sets n pixels from p to color, four a store: the spans drawn are mostly a few dozen
// pixels, which a loop of single stores fills at a quarter of the speed.
inline void FillPixels(Rgb* p, i64 n, Rgb color)
{
    using Quad = std::uint32_t __attribute__((vector_size(16)));
    const Quad quad = {color, color, color, color};
    i64 i = 0;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(p + i, &quad, sizeof quad);
    }
    for (; i < n; ++i) {
        p[i] = color;
    }
}

class SpanSurface
{
public:
    // The image's rows: it must not detach from them while the surface is used.
    explicit SpanSurface(Image& image)
        : m_bits(image.isNull() ? nullptr : image.bits()),
          m_stride(image.stride()), m_device{0, 0, image.width(), image.height()}
    {
    }

    // y lies in the paint area.
    Rgb* Row(i64 y) const { return m_bits + y * m_stride; }
    // Pixels from one row to the next, for walks across rows.
    i64 RowPixels() const { return m_stride; }

    // e lies inside the paint area and is not empty.
    void FillRect(const Extent& e, Rgb color) const
    {
        for (i64 y = e.top; y < e.bottom; ++y) {
            FillPixels(Row(y) + e.left, e.right - e.left, color);
        }
    }

    // The even-odd fill of shape, cut down to just beyond area, the paint area.
    void FillPolygon(const std::vector<PointD>& shape, const Extent& area, Rgb color) const
    {
        std::vector<Run> runs;
        PolygonRuns(shape.data(), shape.size(), m_device, area, runs);
        for (const Run& run : runs) {
            FillPixels(Row(run.y) + run.left, run.right - run.left, color);
        }
    }

private:
    Rgb* m_bits = nullptr;
    i64 m_stride = 0;
    Extent m_device;
};

// Fills the part of e inside area; e may reach anywhere.
inline void Fill(const SpanSurface& surface, const Extent& e, const Extent& area, Rgb color)
{
    const Extent visible = Intersect(e, area);
    if (!IsEmpty(visible)) {
        surface.FillRect(visible, color);
    }
}
} // namespace raster
