/*
 * Combines source pixels with destination rows by one of four raster ops. ComposeBlock reads a
 * contiguous block and ComposeSampled picks columns and rows through index lists; both pick the op
 * once per call and then run a loop specialised for it. A one-pixel-wide blit whose last strip is
 * a single row finishes with CombineLone, whose alpha handling differs from the loops'. Gather
 * copies sampled pixels out without that special case.
 */
#include "raster/Compose.h"

#include <cstring>

namespace raster {
namespace {
constexpr Pixel kOpaque = 0xff000000u;

// Pixel by pixel: AND and XOR leave the result opaque, OR keeps both alpha bytes' bits.
template <BlitOp op> inline Pixel Combine(Pixel s, Pixel d)
{
    if constexpr (op == BlitOp::Copy) {
        return s;
    } else if constexpr (op == BlitOp::And) {
        return (s & d) | kOpaque;
    } else if constexpr (op == BlitOp::Or) {
        return s | d;
    } else {
        return (s ^ d) | kOpaque;
    }
}

// A lone pixel, drawn as a colour.
Pixel CombineLone(BlitOp op, Pixel s, bool opaque, Pixel d)
{
    // An opaque source has its alpha byte filled in here, so a lone 0x00112233 is copied as
    // 0xff112233, whereas the row loops copy it unchanged.
    const Pixel color = opaque ? s | kOpaque : s;
    switch (op) {
    case BlitOp::Copy:
        return color;
    case BlitOp::And:
        // Forcing the mask's alpha bits on leaves the destination's alpha as it was; Combine would
        // make it opaque instead.
        return d & (color | kOpaque);
    case BlitOp::Or:
        return d | color;
    case BlitOp::Xor:
        // Clearing the alpha bits of the colour likewise keeps the XOR away from the destination's
        // alpha.
        return d ^ (color & ~kOpaque);
    }
    return d;
}

// Rows whose source pixels are contiguous.
template <BlitOp op>
void Rows(const SourceRows& source, i64 left, i64 top, i64 w, i64 h, const PixelRows& out)
{
    for (i64 r = 0; r < h; ++r) {
        const Pixel* in = source.bits + (top + r) * source.stride + left;
        Pixel* o = out.bits + r * out.stride;
        if constexpr (op == BlitOp::Copy) {
            // memcpy needs source and destination not to overlap, so a blit within one image has
            // to go through a separate copy first.
            std::memcpy(o, in, std::size_t(w) * sizeof(Pixel));
        } else {
            for (i64 c = 0; c < w; ++c) {
                o[c] = Combine<op>(in[c], o[c]);
            }
        }
    }
}

template <BlitOp op>
void SampledRows(const SourceRows& source, const int* cols, const int* rows, i64 w, i64 h,
                 const PixelRows& out)
{
    for (i64 r = 0; r < h; ++r) {
        const Pixel* in = source.bits + rows[r] * source.stride;
        Pixel* o = out.bits + r * out.stride;
        for (i64 c = 0; c < w; ++c) {
            o[c] = Combine<op>(in[cols[c]], o[c]);
        }
    }
}

// The rows that are composed pixel by pixel: all but a last lone pixel.
i64 RowsCombined(i64 w, i64 h, i64 pieceRows)
{
    // With strips of 64 rows and a width of 1, a height of 65 gives 64 combined rows and one lone
    // pixel, and a height of 1 gives none and one. At height 64 the last strip is full, so all
    // rows are combined. pieceRows must not be 0.
    return w == 1 && h % pieceRows == 1 ? h - 1 : h;
}

// Turns the run-time op into a template argument, so the choice is made once per block and not for
// each pixel.
template <class Each> void ByOp(BlitOp op, const Each& each)
{
    switch (op) {
    case BlitOp::Copy:
        each.template operator()<BlitOp::Copy>();
        break;
    case BlitOp::And:
        each.template operator()<BlitOp::And>();
        break;
    case BlitOp::Or:
        each.template operator()<BlitOp::Or>();
        break;
    case BlitOp::Xor:
        each.template operator()<BlitOp::Xor>();
        break;
    }
}
} // namespace

bool BlitOpOf(DWORD rop, BlitOp& op)
{
    switch (rop) {
    case SRCCOPY:
        op = BlitOp::Copy;
        return true;
    case SRCAND:
        op = BlitOp::And;
        return true;
    case SRCPAINT:
        op = BlitOp::Or;
        return true;
    case SRCINVERT:
        op = BlitOp::Xor;
        return true;
    default:
        // op keeps its earlier value here, so callers must check the result before using it.
        return false;
    }
}

void ComposeBlock(BlitOp op, const SourceRows& source, i64 left, i64 top, i64 w, i64 h,
                  i64 pieceRows, const PixelRows& out)
{
    // Both calls must split the rows alike, or a scaled and an unscaled blit of the same pixels
    // could differ in the last one.
    const i64 combined = RowsCombined(w, h, pieceRows);
    ByOp(op, [&]<BlitOp o>() { Rows<o>(source, left, top, w, combined, out); });
    if (combined < h) {
        Pixel* last = out.bits + combined * out.stride;
        *last = CombineLone(op, source.bits[(top + combined) * source.stride + left], source.opaque,
                            *last);
    }
}

void ComposeSampled(BlitOp op, const SourceRows& source, const int* cols, const int* rows, i64 w,
                    i64 h, i64 pieceRows, const PixelRows& out)
{
    const i64 combined = RowsCombined(w, h, pieceRows);
    ByOp(op, [&]<BlitOp o>() { SampledRows<o>(source, cols, rows, w, combined, out); });
    if (combined < h) {
        // A lone pixel implies a width of 1, so cols[0] is the sole column.
        Pixel* last = out.bits + combined * out.stride;
        *last = CombineLone(op, source.bits[rows[combined] * source.stride + cols[0]],
                            source.opaque, *last);
    }
}

void Gather(const SourceRows& source, const int* cols, const int* rows, i64 w, i64 h,
            const PixelRows& out)
{
    // Pixels arrive with their alpha bytes unchanged, so the lone-pixel rule is applied once, when
    // the gathered copy is composed, and not twice.
    SampledRows<BlitOp::Copy>(source, cols, rows, w, h, out);
}
} // namespace raster
