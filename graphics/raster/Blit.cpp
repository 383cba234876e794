#include "raster/Blit.h"

#include <algorithm>
#include <vector>

namespace raster {
void MapBlitAxis(i64 from, i64 to, const BlitAxis& axis, i64& firstOut, std::vector<int>& samples)
{
    for (i64 d = from; d < to; ++d) {
        const i64 i = d - axis.origin;
        const i64 s =
            axis.srcOrigin + i64((__int128(2) * i + 1) * axis.srcN / (__int128(2) * axis.n));
        if (s >= 0 && s < axis.limit) {
            if (samples.empty()) {
                firstOut = d;
            }
            samples.push_back(int(s));
        } else if (!samples.empty()) {
            break;
        }
    }
}

namespace {
// The painter this replaces drew blits in strips of 64 rows, and took a strip of one pixel
// as a solid colour; the pixels composed keep to the same strips.
constexpr int kStripRows = 64;

SourceRows RowsOf(const Image& image)
{
    return SourceRows{image.constBits(), image.stride(), image.format() == Image::Format_RGB32};
}

PixelRows At(const PixelRows& rows, i64 x, i64 y)
{
    return PixelRows{rows.bits + y * rows.stride + x, rows.stride};
}

// Maps both axes over the visible part and has draw put the sampled pixels, (cols[c],
// rows[r]) at (left + c, top + r).
template <class Draw>
bool SampledBlit(const Extent& visible, const BlitAxis& x, const BlitAxis& y, const Draw& draw)
{
    i64 left = 0;
    i64 top = 0;
    std::vector<int> cols;
    std::vector<int> rows;
    MapBlitAxis(visible.left, visible.right, x, left, cols);
    MapBlitAxis(visible.top, visible.bottom, y, top, rows);
    if (cols.empty() || rows.empty()) {
        return true;
    }
    return draw(cols, rows, left, top);
}
} // namespace

bool StretchBlit(const PixelRows& out, BlitOp op, const Extent& visible, const BlitAxis& x,
                 const BlitAxis& y, const Image& source)
{
    if (source.isNull()) {
        return false;
    }
    // Unscaled from another image (a composed scene onto the window): pixel i samples
    // source pixel srcOrigin + i, so the part in the source is one rectangle, drawn
    // straight from it. A blit within one image goes through a copy.
    const bool sameImage = out.bits == source.constBits();
    if (x.n == x.srcN && y.n == y.srcN && !sameImage) {
        const i64 left = std::max(visible.left, x.origin - x.srcOrigin);
        const i64 right = std::min(visible.right, x.origin - x.srcOrigin + x.limit);
        const i64 top = std::max(visible.top, y.origin - y.srcOrigin);
        const i64 bottom = std::min(visible.bottom, y.origin - y.srcOrigin + y.limit);
        if (left >= right || top >= bottom) {
            return true;
        }
        const i64 fromX = left - x.origin + x.srcOrigin;
        const i64 fromY = top - y.origin + y.srcOrigin;
        ComposeBlock(op, RowsOf(source), fromX, fromY, right - left, bottom - top, kStripRows,
                     At(out, left, top));
        return true;
    }
    if (!sameImage) {
        return SampledBlit(
            visible, x, y,
            [&](const std::vector<int>& cols, const std::vector<int>& rows, i64 left, i64 top) {
                ComposeSampled(op, RowsOf(source), cols.data(), rows.data(), i64(cols.size()),
                               i64(rows.size()), kStripRows, At(out, left, top));
                return true;
            });
    }
    // Copied apart from the source first, so a context may blit from itself.
    return SampledBlit(
        visible, x, y,
        [&](const std::vector<int>& cols, const std::vector<int>& rows, i64 left, i64 top) {
            Image patch(int(cols.size()), int(rows.size()), source.format());
            if (patch.isNull()) {
                return false;
            }
            const PixelRows copy{patch.bits(), patch.stride()};
            Gather(RowsOf(source), cols.data(), rows.data(), i64(cols.size()), i64(rows.size()),
                   copy);
            ComposeBlock(op, RowsOf(patch), 0, 0, patch.width(), patch.height(), kStripRows,
                         At(out, left, top));
            return true;
        });
}

bool StretchBlit(const PixelRows& out, BlitOp op, const Extent& visible, const BlitAxis& x,
                 const BlitAxis& y, const BlitSampler& source)
{
    return SampledBlit(
        visible, x, y,
        [&](const std::vector<int>& cols, const std::vector<int>& rows, i64 left, i64 top) {
            Image patch(int(cols.size()), int(rows.size()), Image::Format_RGB32);
            if (patch.isNull() || !source(cols, rows, patch)) {
                return false;
            }
            // A patch given another shape by the source cannot be placed.
            if (patch.width() != int(cols.size()) || patch.height() != int(rows.size())) {
                return false;
            }
            ComposeBlock(op, RowsOf(patch), 0, 0, patch.width(), patch.height(), kStripRows,
                         At(out, left, top));
            return true;
        });
}
} // namespace raster
