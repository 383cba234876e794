#include "raster/LineStepper.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace raster {
namespace {
// Rounds down, in 128 bits throughout; d > 0.
__int128 FloorDiv128(__int128 a, __int128 d)
{
    __int128 q = a / d;
    if (a % d < 0) {
        --q;
    }
    return q;
}

// Rounds down, for a quotient known to fit in 64 bits; d > 0.
i64 FloorDiv(__int128 a, __int128 d)
{
    // The 128-bit division is a library call, many times slower: only when it is needed.
    constexpr __int128 kLo = std::numeric_limits<i64>::min();
    constexpr __int128 kHi = std::numeric_limits<i64>::max();
    if (a >= kLo && a <= kHi && d <= kHi) {
        const i64 q = i64(a) / i64(d);
        return i64(a) % i64(d) < 0 ? q - 1 : q;
    }
    return i64(FloorDiv128(a, d));
}

// The minor coordinate offsets floor((2 i dMinor + n) / 2n) of the steps i of a line of n
// steps: the pixel nearest the true line, halves rounded up. One exact division at the
// start, then additions whose remainder stays below 4n; lines too long for that in 64 bits
// divide at every step (never those between device points, under 2^33 steps).
class MinorSteps
{
public:
    MinorSteps(i64 i, i64 dMinor, i64 n) : m_i(i), m_dMinor(dMinor), m_n(n)
    {
        m_exact = n >= kLongest;
        Seed();
        if (!m_exact) {
            // |dMinor| <= n, so the quotient is -1, 0 or 1.
            m_stepQ = FloorDiv(2 * dMinor, 2 * n);
            m_stepR = 2 * dMinor - m_stepQ * 2 * n;
        }
    }

    i64 Offset() const { return m_q; }

    void Next()
    {
        ++m_i;
        if (m_exact) {
            Seed();
            return;
        }
        m_q += m_stepQ;
        m_r += m_stepR;
        if (m_r >= 2 * m_n) {
            m_r -= 2 * m_n;
            ++m_q;
        }
    }

private:
    static constexpr i64 kLongest = i64(1) << 60;
    void Seed()
    {
        const __int128 num = __int128(2) * m_i * m_dMinor + m_n;
        const __int128 den = __int128(2) * m_n;
        m_q = FloorDiv(num, den);
        if (!m_exact) {
            m_r = i64(num - __int128(m_q) * den);
        }
    }

    i64 m_i;
    i64 m_dMinor;
    i64 m_n;
    bool m_exact = false;
    i64 m_q = 0;
    i64 m_r = 0;
    i64 m_stepQ = 0;
    i64 m_stepR = 0;
};

// Follows a pen's dash pattern a pixel at a time from the given step of the outline, in
// place of a division per pixel.
class DashSteps
{
public:
    DashSteps(const PenInfo& pen, i64 step) : m_pen(pen)
    {
        if (pen.dash == nullptr) {
            return;
        }
        i64 pos = step % pen.dashLength;
        while (pos >= pen.dash[m_index]) {
            pos -= pen.dash[m_index];
            ++m_index;
        }
        m_left = pen.dash[m_index] - pos;
    }

    // Even runs are dashes, odd ones gaps; a solid pen stays on the first.
    bool On() const { return m_index % 2 == 0; }

    void Next()
    {
        if (m_pen.dash != nullptr && --m_left == 0) {
            m_index = (m_index + 1) % m_pen.dashCount;
            m_left = m_pen.dash[m_index];
        }
    }

private:
    const PenInfo& m_pen;
    int m_index = 0;
    i64 m_left = 0; // pixels left in the current run
};
} // namespace

void CosmeticLine(const SpanSurface& surface, const PenInfo& pen, i64 x0, i64 y0, i64 x1, i64 y1,
                  const Extent& area, i64& phase)
{
    const i64 dx = x1 - x0;
    const i64 dy = y1 - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const i64 n = std::max(std::abs(dx), std::abs(dy));
    const i64 startPhase = phase;
    phase += n;
    if (n == 0 || IsEmpty(area)) {
        return;
    }
    const i64 major0 = xMajor ? x0 : y0;
    const i64 minor0 = xMajor ? y0 : x0;
    const i64 dMinor = xMajor ? dy : dx;
    const i64 step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const i64 lo = xMajor ? area.left : area.top;
    const i64 hi = xMajor ? area.right : area.bottom;
    const i64 minorLo = xMajor ? area.top : area.left;
    const i64 minorHi = xMajor ? area.bottom : area.right;

    // Only the steps whose major coordinate lies in the area.
    i64 first = 0;
    i64 last = 0; // exclusive
    if (step > 0) {
        first = std::max<i64>(0, lo - major0);
        last = std::min(n, hi - major0);
    } else {
        first = std::max<i64>(0, major0 - hi + 1);
        last = std::min(n, major0 - lo + 1);
    }
    // Nor those whose minor coordinate lies outside it. The offsets floor((2 i dMinor + n) /
    // 2n) move one way, so the steps in view are one run, whose ends are solved for; a step
    // is kept either side, and every step is still checked.
    if (dMinor == 0) {
        if (minor0 < minorLo || minor0 >= minorHi) {
            return;
        }
    } else if (first < last) {
        const __int128 n2 = __int128(2) * n;
        const __int128 d2 = __int128(2) * dMinor;
        const __int128 kLo = __int128(minorLo) - minor0;
        const __int128 kHi = __int128(minorHi) - minor0;
        __int128 enter = 0;
        __int128 exit = 0;
        if (dMinor > 0) {
            // offset(i) >= k exactly when i >= (2nk - n) / 2dMinor.
            enter = -FloorDiv128(-(n2 * kLo - n), d2);
            exit = -FloorDiv128(-(n2 * kHi - n), d2);
        } else {
            // offset(i) < k exactly when i > (2nk - n) / 2dMinor, the divisor negative.
            enter = FloorDiv128(-(n2 * kHi - n), -d2) + 1;
            exit = FloorDiv128(-(n2 * kLo - n), -d2) + 1;
        }
        if (enter - 1 > first) {
            first = enter - 1 < last ? i64(enter - 1) : last;
        }
        if (exit + 1 < last) {
            last = exit + 1 > first ? i64(exit + 1) : first;
        }
    }
    if (first >= last) {
        return;
    }

    // Hands plot each step in view: its coordinates and colour, null where nothing shows.
    auto walk = [&](auto&& plot) {
        MinorSteps minorSteps(first, dMinor, n);
        DashSteps dash(pen, startPhase + first);
        for (i64 i = first; i < last; ++i, minorSteps.Next(), dash.Next()) {
            const i64 minor = minor0 + minorSteps.Offset();
            const i64 major = major0 + step * i;
            const Rgb* color = nullptr;
            if (minor >= minorLo && minor < minorHi) {
                if (dash.On()) {
                    color = &pen.color;
                } else if (pen.gapsPainted) {
                    color = &pen.gapColor;
                }
            }
            plot(major, minor, color);
        }
    };

    // Ends this near keep a pixel's index into the image, in or out of it, within 64 bits.
    constexpr i64 kNear = i64(1) << 40;
    const bool near = std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) < kNear;
    if (pen.dash == nullptr && near) {
        // Solid, straight into the rows: the minor offset advances as in MinorSteps, and the
        // pixel's index into the image with it.
        const __int128 num = __int128(2) * first * dMinor + n;
        const i64 den = 2 * n;
        i64 q = FloorDiv(num, den);
        i64 r = i64(num - __int128(q) * den);
        const i64 stepQ = FloorDiv(2 * dMinor, den);
        const i64 stepR = 2 * dMinor - stepQ * den;
        const i64 rowPixels = surface.RowPixels();
        const i64 majorMove = xMajor ? step : step * rowPixels;
        const i64 minorMove = xMajor ? rowPixels : 1;
        Rgb* const bits = surface.Row(0);
        i64 minor = minor0 + q;
        const i64 major = major0 + step * first;
        i64 at = xMajor ? minor * rowPixels + major : major * rowPixels + minor;
        const Rgb color = pen.color;
        for (i64 i = first; i < last; ++i) {
            if (minor >= minorLo && minor < minorHi) {
                bits[at] = color;
            }
            i64 move = stepQ;
            r += stepR;
            if (r >= den) {
                r -= den;
                ++move;
            }
            minor += move;
            at += majorMove + move * minorMove;
        }
        return;
    }

    walk([&](i64 major, i64 minor, const Rgb* color) {
        if (color != nullptr) {
            surface.Row(xMajor ? minor : major)[xMajor ? major : minor] = *color;
        }
    });
}
} // namespace raster
