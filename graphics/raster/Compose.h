#pragma once
#include "raster/Extent.h"
#include "raster/RasterOps.h"

#include <cstdint>

// The pixel work of a blit onto an image's own rows: each destination pixel combined with
// the source pixel it samples by the blit's raster op, giving the bytes blits have always
// given here (they were once drawn through the toolkit's painter). Pixels are 32 bits,
// 0xAARRGGBB; an RGB32 image's alpha byte may hold anything and is passed through.
//
// A block of a single pixel is taken as a solid colour rather than an image: the
// colour is made opaque when the source has no alpha, and AND and XOR then leave the
// destination's alpha byte alone. A block is drawn in pieces of at most a given number of
// rows, so a one pixel wide block whose last piece is one row ends in such a pixel.
namespace raster {
using Pixel = std::uint32_t;

enum class BlitOp
{
    Copy, // SRCCOPY
    And,  // SRCAND
    Or,   // SRCPAINT
    Xor,  // SRCINVERT
};

// The op that does rop; false for a code not supported.
bool BlitOpOf(DWORD rop, BlitOp& op);

// Rows of pixels: row r begins stride pixels after row r - 1.
struct PixelRows
{
    Pixel* bits = nullptr;
    i64 stride = 0;
};

struct SourceRows
{
    const Pixel* bits = nullptr;
    i64 stride = 0;
    // RGB32: the alpha byte is not part of the colour.
    bool opaque = true;
};

// out's pixel (c, r) combined with source pixel (left + c, top + r), for a w x h block
// drawn in pieces of pieceRows rows (at least 2). The two may not overlap.
void ComposeBlock(BlitOp op, const SourceRows& source, i64 left, i64 top, i64 w, i64 h,
                  i64 pieceRows, const PixelRows& out);

// The same with source pixel (cols[c], rows[r]) for out's pixel (c, r).
void ComposeSampled(BlitOp op, const SourceRows& source, const int* cols, const int* rows, i64 w,
                    i64 h, i64 pieceRows, const PixelRows& out);

// Copies source pixel (cols[c], rows[r]) to out's pixel (c, r) as it is.
void Gather(const SourceRows& source, const int* cols, const int* rows, i64 w, i64 h,
            const PixelRows& out);
} // namespace raster
