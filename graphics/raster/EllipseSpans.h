#pragma once
#include "raster/Extent.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"

#include "raster/Rgb.h"

// The ellipse scan converter. A pixel is covered when its centre lies inside the ellipse
// inscribed in a box of real coordinates; each row's covered pixels are one span, the same
// whichever row the walk down the rows starts from, so any set of rows can be converted
// apart from the others and gives the same pixels. Nothing is kept between calls.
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
// This is the definition the scan converter keeps to; it costs a square root and a
// division per row, so rows in sequence go through EllipseRows instead.
bool EllipseSpan(double x0, double y0, double x1, double y1, i64 row, i64& left, i64& right);

// EllipseSpan's answers for one box, worked out cheaply for rows taken in sequence: the
// half width of the span is followed from row to row in integers (the exact test of a
// pixel centre against the ellipse, updated by additions). Where a span's end lies within
// a tiny fraction of a pixel of the ellipse, the floating-point rounding of EllipseSpan
// decides, so that row is handed to it; so are all rows of boxes too large or too far out
// for the integers, or not on whole pixels. Any row may be asked first.
class EllipseRows
{
public:
    explicit EllipseRows(const Box& box);

    // As EllipseSpan(box..., row, left, right).
    bool Span(i64 row, i64& left, i64& right)
    {
        if (!m_seeded || row != m_next || m_y + 2 >= m_h) {
            return Seek(row, left, right);
        }
        // One row down the covered width w^2 (h^2 - y^2) shrinks by w^2 (4 y + 4); m moves
        // by a step of 2 while its pixel leaves, or the next one enters.
        m_slack -= m_w2 * (4 * m_y + 4);
        m_y += 2;
        ++m_next;
        while (m_m >= m_parity && m_slack <= 0) {
            m_slack += m_h2 * (4 * m_m - 4);
            m_m -= 2;
        }
        while (m_slack > m_h2 * (4 * m_m + 4)) {
            m_slack -= m_h2 * (4 * m_m + 4);
            m_m += 2;
        }
        return Answer(row, left, right);
    }

private:
    // Any row: outside the box, not followed in integers, or the first in sequence.
    bool Seek(i64 row, i64& left, i64& right);
    // The span of the row the state is for.
    bool Answer(i64 row, i64& left, i64& right) const
    {
        const i64 m = m_m;
        // How far m's pixel lies inside, and the next one out outside (or on), the ellipse.
        const i64 beyond = m_h2 * (4 * m + 4) - m_slack;
        if ((m >= 0 && m_slack <= ((m_h2 * (m + 1)) >> kTieShift) + 1) ||
            beyond <= ((m_h2 * (m + 2)) >> kTieShift) + 1) {
            return EllipseSpan(m_box.x0, m_box.y0, m_box.x1, m_box.y1, row, left, right);
        }
        left = (m_sumX - m - 1) / 2;
        right = (m_sumX + m - 1) / 2;
        return m >= 0;
    }

    // Span ends within about 2^-12 of a pixel of the ellipse (h^2 (m + 1) 2^-10 of slack)
    // are left to EllipseSpan: its rounding may put the pixel either side there.
    static constexpr int kTieShift = 10;

    Box m_box;
    // In units of half a pixel about the box's centre: the width and height, the sums of
    // the edges, and the odd or even offsets of pixel centres across.
    i64 m_w = 0, m_h = 0, m_w2 = 0, m_h2 = 0, m_sumX = 0, m_sumY = 0, m_parity = 0;
    // Whether a row is followed (never for boxes not followed in integers); the row after
    // it; and for it: its offset y; m, the largest offset of that parity whose pixel is
    // inside (parity - 2 when none is); and the slack of m's pixel, w^2 (h^2 - y^2) - h^2
    // m^2 (> 0 when m's pixel is covered).
    bool m_seeded = false;
    bool m_exact = false;
    i64 m_next = 0;
    i64 m_y = 0, m_m = 0, m_slack = 0;
};

// Scan-converts an ellipse, only the rows within area. region is the box whose inscribed
// ellipse holds the pixel centres covered. With a one-pixel pen the outline is the edge of
// that region (the covered pixels with an uncovered side neighbour: a thin, closed,
// symmetric curve), the rest is filled with the brush; a wider pen paints the ring between
// region and region shrunk by its width. Without a pen the region is filled. A null
// colour paints nothing.
void ScanEllipse(const SpanSurface& surface, const Extent& area, const Box& region,
                 const Rgb* penColor, int penWidth, const Rgb* brushColor);

// The ellipse inscribed in the device box (right and bottom excluded, not empty), filled
// with brushColor unless null. A visible pen's outline reaches half its width beyond the
// box's inscribed ellipse; without a pen the fill is one pixel smaller each way. Dashed
// outlines are drawn solid.
void DrawEllipse(const SpanSurface& surface, const Extent& area, const Extent& box,
                 const PenInfo& pen, const Rgb* brushColor);
} // namespace raster
