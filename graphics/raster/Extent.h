#pragma once
#include <algorithm>
#include <cstdint>

// Device rectangles for the raster code: 64-bit edges, right and bottom excluded. Logical
// coordinates plus a viewport origin can leave the 32-bit range, so everything is worked
// out in these and cut down to the device before it reaches an image row.
// All functions are pure.
namespace raster {
using i64 = std::int64_t;

struct Extent
{
    i64 left = 0;
    i64 top = 0;
    i64 right = 0;
    i64 bottom = 0;
};

inline bool IsEmpty(const Extent& e)
{
    return e.right <= e.left || e.bottom <= e.top;
}

// The common part; an empty extent when there is none.
inline Extent Intersect(const Extent& a, const Extent& b)
{
    Extent r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? Extent() : r;
}

inline bool Intersects(const Extent& a, const Extent& b)
{
    return !IsEmpty(Intersect(a, b));
}

inline Extent Inflate(const Extent& e, i64 d)
{
    return Extent{e.left - d, e.top - d, e.right + d, e.bottom + d};
}

// The smallest extent holding both, empty ones included.
inline Extent Bounding(const Extent& a, const Extent& b)
{
    return Extent{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

// Right and bottom edges included: for vertices, which may lie on them.
inline bool IsInside(i64 x, i64 y, const Extent& e)
{
    return x >= e.left && x <= e.right && y >= e.top && y <= e.bottom;
}

// Each edge of e moved into window, whose right and bottom edges count as inside.
inline Extent ClampTo(const Extent& e, const Extent& window)
{
    return Extent{std::clamp(e.left, window.left, window.right),
                  std::clamp(e.top, window.top, window.bottom),
                  std::clamp(e.right, window.left, window.right),
                  std::clamp(e.bottom, window.top, window.bottom)};
}
} // namespace raster
