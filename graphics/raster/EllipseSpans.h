#pragma once
#include "raster/Extent.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"

#include <QRgb>

// The ellipse scan converter. A pixel is covered when its centre lies inside the ellipse
// inscribed in a box of real coordinates; each row's covered pixels are one span, worked
// out on its own, so any set of rows can be converted apart from the others and gives
// the same pixels. Nothing is kept between calls.
namespace raster {
// A box in device coordinates, not rounded to pixels.
struct Box
{
    double x0, y0, x1, y1;
};

// Rounded to an integer as i64(std::floor(v)) and i64(std::ceil(v)) are, for finite v
// within the 64-bit range, without a call into the maths library.
inline i64 FloorToInt(double v)
{
    const i64 t = i64(v);
    return double(t) > v ? t - 1 : t;
}

inline i64 CeilToInt(double v)
{
    const i64 t = i64(v);
    return double(t) < v ? t + 1 : t;
}

// The pixels of a row whose centres lie inside the ellipse inscribed in the box
// (x0, y0)-(x1, y1), as the inclusive columns [left, right]; false when there are none.
bool EllipseSpan(double x0, double y0, double x1, double y1, i64 row, i64& left, i64& right);

// Scan-converts an ellipse, only the rows within area. region is the box whose inscribed
// ellipse holds the pixel centres covered. With a one-pixel pen the outline is the edge of
// that region (the covered pixels with an uncovered side neighbour: a thin, closed,
// symmetric curve), the rest is filled with the brush; a wider pen paints the ring between
// region and region shrunk by its width. Without a pen the region is filled. A null
// colour paints nothing.
void ScanEllipse(const SpanSurface& surface, const Extent& area, const Box& region,
                 const QRgb* penColor, int penWidth, const QRgb* brushColor);

// The ellipse inscribed in the device box (right and bottom excluded, not empty), filled
// with brushColor unless null. A visible pen's outline reaches half its width beyond the
// box's inscribed ellipse; without a pen the fill is one pixel smaller each way. Dashed
// outlines are drawn solid.
void DrawEllipse(const SpanSurface& surface, const Extent& area, const Extent& box,
                 const PenInfo& pen, const QRgb* brushColor);
} // namespace raster
