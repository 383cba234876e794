#pragma once
#include "raster/Compose.h"
#include "raster/Extent.h"
#include "raster/Image.h"

#include <functional>
#include <vector>

// Blits: a source image's pixels scaled nearest neighbour onto a destination rectangle and
// combined with what is there by a raster op. Destination pixel i of an axis samples the
// source pixel under its centre. Only the destination pixels that can be seen are mapped,
// and those whose sample lies outside the source image are left alone. The source is only
// read, and is copied out before anything is drawn, so it may be the image being painted.
//
// The pixels are composed straight into the destination's rows (Compose.h).
namespace raster {
// One axis of a blit: n destination pixels from origin take srcN source pixels from
// srcOrigin, of a source limit pixels long. n and srcN are positive.
struct BlitAxis
{
    i64 origin = 0;
    i64 n = 0;
    i64 srcOrigin = 0;
    i64 srcN = 0;
    i64 limit = 0;
};

// The samples of the destination pixels from..to-1 that lie in the source, appended to
// samples, and firstOut, the first destination pixel that has one. The mapping is
// monotonic, so those pixels are one run.
void MapBlitAxis(i64 from, i64 to, const BlitAxis& axis, i64& firstOut, std::vector<int>& samples);

// Draws the part visible (not empty, within the destination rectangle) into out. False
// when the pixels cannot be copied out of the source.
bool StretchBlit(const PixelRows& out, BlitOp op, const Extent& visible, const BlitAxis& x,
                 const BlitAxis& y, const Image& source);

// A source that yields only the pixels a blit samples: it fills patch, RGB32 and
// cols.size() x rows.size(), pixel (c, r) being source pixel (cols[c], rows[r]). Both lists
// are non-decreasing and within the source. False when the pixels cannot be had.
using BlitSampler =
    std::function<bool(const std::vector<int>& cols, const std::vector<int>& rows, Image& patch)>;

// The same blit from such a source: exactly the pixels the image form draws from an image
// holding the source's pixels, while only those sampled are asked for.
bool StretchBlit(const PixelRows& out, BlitOp op, const Extent& visible, const BlitAxis& x,
                 const BlitAxis& y, const BlitSampler& source);
} // namespace raster
