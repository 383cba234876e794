#pragma once
#include "Point.h"
#include "Size.h"
#include "Types.h"

// A rectangle that contains its left and top edges and excludes its right and bottom
// edges. Edge arithmetic wraps like 32-bit integers; tests on it are exact.
struct CRect
{
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(LONG l, LONG t, LONG r, LONG b) : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(const CPoint& topLeft, const CPoint& bottomRight)
        : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y)
    {
    }

    LONG Width() const { return WrapToLong(std::int64_t(right) - left); }
    LONG Height() const { return WrapToLong(std::int64_t(bottom) - top); }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint TopRight() const { return CPoint(right, top); }
    CPoint BottomLeft() const { return CPoint(left, bottom); }

    // No point lies in a rectangle whose width or height is not positive.
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }

    void SetRect(LONG l, LONG t, LONG r, LONG b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void OffsetRect(LONG dx, LONG dy)
    {
        left = WrapToLong(std::int64_t(left) + dx);
        right = WrapToLong(std::int64_t(right) + dx);
        top = WrapToLong(std::int64_t(top) + dy);
        bottom = WrapToLong(std::int64_t(bottom) + dy);
    }
    void OffsetRect(const CPoint& p) { OffsetRect(p.x, p.y); }
    void InflateRect(LONG dx, LONG dy)
    {
        left = WrapToLong(std::int64_t(left) - dx);
        right = WrapToLong(std::int64_t(right) + dx);
        top = WrapToLong(std::int64_t(top) - dy);
        bottom = WrapToLong(std::int64_t(bottom) + dy);
    }
    // Swaps left and right, and top and bottom, where they are reversed.
    void NormalizeRect()
    {
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }
    BOOL PtInRect(const CPoint& p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // The smallest rectangle containing both; an empty operand does not count, and the
    // result is empty (all zero) when both are. Returns whether the result is non-empty.
    BOOL UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty()) {
            *this = b.IsRectEmpty() ? CRect() : b;
        } else if (b.IsRectEmpty()) {
            *this = a;
        } else {
            SetRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                    a.right > b.right ? a.right : b.right,
                    a.bottom > b.bottom ? a.bottom : b.bottom);
        }
        return !IsRectEmpty();
    }
    // The common part; all zero when they do not meet. Returns whether it is non-empty.
    BOOL IntersectRect(const CRect& a, const CRect& b)
    {
        CRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
        *this = (a.IsRectEmpty() || b.IsRectEmpty() || r.IsRectEmpty()) ? CRect() : r;
        return !IsRectEmpty();
    }
    friend constexpr bool operator==(const CRect&, const CRect&) = default;
};
