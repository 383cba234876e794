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

namespace {
// Boxes on whole pixels within this distance of the origin, and no larger than
// kLargestSide, are followed in 64-bit integers: w^2 h^2 stays below 2^61, and
// EllipseSpan's rounding of a span's end below 2^-20 of a pixel.
constexpr double kFarthest = double(i64(1) << 30);
constexpr i64 kLargestSide = i64(1) << 15;
static_assert(kLargestSide * kLargestSide * kLargestSide * kLargestSide < i64(1) << 61);
bool IsWholeAndNear(double v)
{
    return v >= -kFarthest && v <= kFarthest && double(i64(v)) == v;
}
} // namespace

EllipseRows::EllipseRows(const Box& box) : m_box(box)
{
    if (!IsWholeAndNear(box.x0) || !IsWholeAndNear(box.y0) || !IsWholeAndNear(box.x1) ||
        !IsWholeAndNear(box.y1)) {
        return;
    }
    const i64 x0 = i64(box.x0);
    const i64 y0 = i64(box.y0);
    m_w = i64(box.x1) - x0;
    m_h = i64(box.y1) - y0;
    if (m_w <= 0 || m_h <= 0 || m_w > kLargestSide || m_h > kLargestSide) {
        return;
    }
    m_exact = true;
    m_w2 = m_w * m_w;
    m_h2 = m_h * m_h;
    m_sumX = x0 + i64(box.x1);
    m_sumY = y0 + i64(box.y1);
    // A pixel centre's offset 2 col + 1 - sumX is odd when sumX is even.
    m_parity = (m_sumX & 1) == 0 ? 1 : 0;
}

bool EllipseRows::Seek(i64 row, i64& left, i64& right)
{
    m_seeded = false;
    if (!m_exact) {
        return EllipseSpan(m_box.x0, m_box.y0, m_box.x1, m_box.y1, row, left, right);
    }
    // Beyond the box's rows (also keeps 2 row + 1 from overflowing).
    if (row < i64(m_box.y0) - 1 || row > i64(m_box.y1)) {
        return false;
    }
    const i64 y = 2 * row + 1 - m_sumY;
    if (y <= -m_h || y >= m_h) {
        return false;
    }
    const i64 q = m_w2 * (m_h2 - y * y);
    const auto slackOf = [&](i64 m) { return q - m_h2 * m * m; };
    // A floating-point guess, then corrected exactly.
    i64 m = i64(std::sqrt(double(q)) / double(m_h));
    if (((m - m_parity) & 1) != 0) {
        --m;
    }
    while (m >= m_parity && slackOf(m) <= 0) {
        m -= 2;
    }
    while (slackOf(m + 2) > 0) {
        m += 2;
    }
    m_seeded = true;
    m_next = row + 1;
    m_y = y;
    m_m = m;
    m_slack = slackOf(m);
    return Answer(row, left, right);
}

void ScanEllipse(const SpanSurface& surface, const Extent& area, const Box& region,
                 const Rgb* penColor, int penWidth, const Rgb* brushColor)
{
    const i64 rowFrom = std::max(area.top, FloorToInt(region.y0));
    const i64 rowTo = std::min(area.bottom, CeilToInt(region.y1));
    if (rowFrom >= rowTo) {
        return;
    }
    // Rows lie in the area already; only the columns are cut to it.
    auto fill = [&](i64 row, i64 left, i64 right, const Rgb* color) {
        left = std::max(left, area.left);
        right = std::min(right, area.right - 1);
        if (color != nullptr && left <= right) {
            surface.FillRect(Extent{left, row, right + 1, row + 1}, *color);
        }
    };
    struct Span
    {
        bool any = false;
        i64 left = 0;
        i64 right = -1;
    };
    auto spanOf = [](EllipseRows& rows, i64 row) {
        Span s;
        s.any = rows.Span(row, s.left, s.right);
        return s;
    };
    // A one-pixel outline needs the rows above and below; a wider one the inner ellipse.
    const bool neighbours = penColor != nullptr && penWidth == 1;
    const bool ring = penColor != nullptr && penWidth != 1;
    EllipseRows outer(region);
    EllipseRows inner(ring ? Box{region.x0 + penWidth, region.y0 + penWidth, region.x1 - penWidth,
                                 region.y1 - penWidth}
                           : Box{0, 0, 0, 0});
    // The rows are asked in sequence: up, cur and down move one row down each time.
    Span up;
    Span cur;
    Span down;
    if (neighbours) {
        cur = spanOf(outer, rowFrom - 1);
        down = spanOf(outer, rowFrom);
    }
    for (i64 row = rowFrom; row < rowTo; ++row) {
        if (neighbours) {
            up = cur;
            cur = down;
            down = spanOf(outer, row + 1);
        } else {
            cur = spanOf(outer, row);
        }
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
            if (up.any && down.any) {
                in.left = std::max({cur.left + 1, up.left, down.left});
                in.right = std::min({cur.right - 1, up.right, down.right});
                in.any = in.left <= in.right;
            }
        } else if (ring) {
            in = spanOf(inner, row);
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

void DrawEllipse(const SpanSurface& surface, const Extent& area, const Extent& box,
                 const PenInfo& pen, const Rgb* brushColor)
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
