#include "raster/EllipseSpans.h"

#include <algorithm>
#include <cmath>

namespace raster {
bool EllipseSpan(double x0, double y0, double x1, double y1, i64 row, i64& left, i64& right)
{
    const double rx = (x1 - x0) / 2;
    const double ry = (y1 - y0) / 2;
    if (rx <= 0 || ry <= 0) {
        return false;
    }
    const double ny = (double(row) + 0.5 - (y0 + ry)) / ry;
    if (ny <= -1 || ny >= 1) {
        return false;
    }
    const double half = rx * std::sqrt(1 - ny * ny);
    const double cx = x0 + rx;
    left = FloorToInt(cx - half - 0.5) + 1;
    right = CeilToInt(cx + half - 0.5) - 1;
    return left <= right;
}

void ScanEllipse(const SpanSurface& surface, const Extent& area, const Box& region,
                 const QRgb* penColor, int penWidth, const QRgb* brushColor)
{
    const i64 rowFrom = std::max(area.top, FloorToInt(region.y0));
    const i64 rowTo = std::min(area.bottom, CeilToInt(region.y1));
    auto fill = [&](i64 row, i64 left, i64 right, const QRgb* color) {
        if (color != nullptr && left <= right) {
            Fill(surface, Extent{left, row, right + 1, row + 1}, area, *color);
        }
    };
    struct Span
    {
        bool any = false;
        i64 left = 0;
        i64 right = -1;
    };
    auto spanOf = [](const Box& box, i64 row) {
        Span s;
        s.any = EllipseSpan(box.x0, box.y0, box.x1, box.y1, row, s.left, s.right);
        return s;
    };
    const Box inner{region.x0 + penWidth, region.y0 + penWidth, region.x1 - penWidth,
                    region.y1 - penWidth};
    // A one-pixel outline needs the rows above and below; a wider one the inner ellipse.
    const bool neighbours = penColor != nullptr && penWidth == 1;
    const bool ring = penColor != nullptr && penWidth != 1;
    // A batch of rows has its spans worked out before it is filled, away from the fills'
    // branches, so that the square roots of successive rows overlap.
    constexpr i64 kBatch = 64;
    Span outer[kBatch + 2]; // from row - 1 to row + count
    Span inside[kBatch];
    for (i64 from = rowFrom; from < rowTo; from += kBatch) {
        const i64 count = std::min(rowTo - from, kBatch);
        if (neighbours) {
            for (i64 k = 0; k < count + 2; ++k) {
                outer[k] = spanOf(region, from - 1 + k);
            }
        } else {
            for (i64 k = 0; k < count; ++k) {
                outer[k + 1] = spanOf(region, from + k);
            }
        }
        if (ring) {
            for (i64 k = 0; k < count; ++k) {
                inside[k] = spanOf(inner, from + k);
            }
        }
        for (i64 k = 0; k < count; ++k) {
            const i64 row = from + k;
            const Span& cur = outer[k + 1];
            if (!cur.any) {
                continue;
            }
            if (penColor == nullptr) {
                fill(row, cur.left, cur.right, brushColor);
                continue;
            }
            Span in;
            if (neighbours) {
                // Inside: neither at the row's ends nor above or below an uncovered pixel.
                const Span& up = outer[k];
                const Span& down = outer[k + 2];
                if (up.any && down.any) {
                    in.left = std::max({cur.left + 1, up.left, down.left});
                    in.right = std::min({cur.right - 1, up.right, down.right});
                    in.any = in.left <= in.right;
                }
            } else {
                in = inside[k];
            }
            if (!in.any) {
                fill(row, cur.left, cur.right, penColor);
                continue;
            }
            fill(row, cur.left, in.left - 1, penColor);
            fill(row, in.right + 1, cur.right, penColor);
            fill(row, in.left, in.right, brushColor);
        }
    }
}

void DrawEllipse(const SpanSurface& surface, const Extent& area, const Extent& box,
                 const PenInfo& pen, const QRgb* brushColor)
{
    const i64 l = box.left;
    const i64 t = box.top;
    const i64 r = box.right;
    const i64 b = box.bottom;
    if (!pen.visible) {
        // One pixel less each way: the region spans l..r-2.
        const Box region{double(l), double(t), double(r - 1), double(b - 1)};
        ScanEllipse(surface, area, region, nullptr, 1, brushColor);
        return;
    }
    const double grow = double((pen.width - 1) / 2);
    const Box region{double(l) - grow, double(t) - grow, double(r) + grow, double(b) + grow};
    ScanEllipse(surface, area, region, &pen.color, pen.width, brushColor);
}
} // namespace raster
