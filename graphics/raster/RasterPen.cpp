/*
 * Resolves a pen's style, width and colours into the form the stroking code reads. A one-pixel pen
 * in a dashed style gets a pointer to one of the constant tables here; other pens keep a null dash
 * and so come out solid.
 */
#include "raster/RasterPen.h"

#include "Pen.h"

#include <algorithm>
#include <cstddef>

namespace raster {
namespace {
// The old platform's one-pixel dash patterns: on, off, on, off... in pixels.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};

// The pen keeps only a pointer to runs, so runs must outlive it, as these static tables do.
// dashLength becomes one whole period: 9 + 6 + 3 + 6 = 24 for kDashDot.
template <std::size_t N> void SetDash(PenInfo& pen, const int (&runs)[N])
{
    pen.dash = runs;
    pen.dashCount = int(N);
    pen.dashLength = 0;
    for (int run : runs) {
        pen.dashLength += run;
    }
}
} // namespace

Rgb ToRgb(COLORREF color)
{
    return MakeRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

PenInfo MakePenInfo(int style, int width, COLORREF color, bool gapsPainted, COLORREF bkColor)
{
    PenInfo pen;
    pen.gapsPainted = gapsPainted;
    pen.gapColor = ToRgb(bkColor);
    pen.visible = style != PS_NULL;
    // Zero and negative widths count as one pixel too.
    pen.cosmetic = width <= 1;
    pen.width = pen.cosmetic ? 1 : std::min(width, kMaxPenWidth);
    pen.color = ToRgb(color);
    if (pen.cosmetic) {
        switch (style) {
        case PS_DASH:
            SetDash(pen, kDash);
            break;
        case PS_DOT:
            SetDash(pen, kDot);
            break;
        case PS_DASHDOT:
            SetDash(pen, kDashDot);
            break;
        case PS_DASHDOTDOT:
            SetDash(pen, kDashDotDot);
            break;
        default:
            break; // solid, and so is any style we do not know
        }
    }
    return pen;
}
} // namespace raster
