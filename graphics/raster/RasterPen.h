#pragma once
#include "Types.h"
#include "raster/Extent.h"

#include "raster/Rgb.h"

// A pen as the raster primitives draw with it: resolved once per call from the context's
// selected pen and background, then only read. One-pixel (cosmetic) pens carry the old
// platform's dash pattern, in pixels; wider ones are solid. The
// dash tables are constant, so pens made on any thread share them safely.
namespace raster {
struct PenInfo
{
    bool visible = true;  // false for PS_NULL
    bool cosmetic = true; // one pixel wide
    int width = 1;
    Rgb color = 0;
    const int* dash = nullptr; // null: solid
    int dashCount = 0;
    int dashLength = 0;
    // The colour of the gaps between dashes, which an opaque background paints.
    bool gapsPainted = false;
    Rgb gapColor = 0;
};

// Widths above this are drawn at it.
constexpr int kMaxPenWidth = 1024;

Rgb ToRgb(COLORREF color);

// gapsPainted: the background is opaque, so the gaps of dashes show bkColor.
PenInfo MakePenInfo(int style, int width, COLORREF color, bool gapsPainted, COLORREF bkColor);

// Whether anything of a shape within bounds, outlined with pen, can show in area: a wide
// pen's stroke reaches up to its width beyond the shape.
inline bool CanShow(const Extent& bounds, const PenInfo& pen, const Extent& area)
{
    const i64 reach = pen.visible && !pen.cosmetic ? pen.width : 0;
    return Intersects(Inflate(bounds, reach), area);
}
} // namespace raster
