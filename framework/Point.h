#pragma once
#include "Size.h"
#include "Types.h"

// A point with signed 32-bit coordinates. Sums and differences wrap as they did on the
// original 32-bit machine, so coordinates read from a file can never overflow.
struct CPoint
{
    LONG x = 0;
    LONG y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(LONG px, LONG py) : x(px), y(py) {}

    void Offset(LONG dx, LONG dy)
    {
        x = WrapToLong(std::int64_t(x) + dx);
        y = WrapToLong(std::int64_t(y) + dy);
    }
    CPoint& operator+=(const CPoint& o)
    {
        Offset(o.x, o.y);
        return *this;
    }
    CPoint& operator-=(const CPoint& o)
    {
        x = WrapToLong(std::int64_t(x) - o.x);
        y = WrapToLong(std::int64_t(y) - o.y);
        return *this;
    }
    friend CPoint operator+(CPoint a, const CPoint& b) { return a += b; }
    friend CPoint operator-(CPoint a, const CPoint& b) { return a -= b; }
    CPoint operator-() const { return CPoint() - *this; }
    friend constexpr bool operator==(const CPoint&, const CPoint&) = default;
};
