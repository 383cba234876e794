#include "CircleObj.h"

#include "Archive.h"
#include "Brush.h"
#include "DC.h"
#include "GraphKinds.h"
#include "Pen.h"

#include <cmath>
#include <cstdint>
#include <limits>

IMPLEMENT_SERIAL(CCircleObj, CGraphObj, 1 | VERSIONABLE_SCHEMA)

namespace {
LONG Sub(LONG a, LONG b)
{
    return WrapToLong(std::int64_t(a) - b);
}
LONG Add(LONG a, LONG b)
{
    return WrapToLong(std::int64_t(a) + b);
}

std::uint64_t Magnitude(std::int64_t v)
{
    return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

// The integer square root of the squared distance from a to b. Differences of 32-bit
// coordinates take 33 bits and their squares 66, so the sum is formed in 128 bits. The
// double-precision root is exact for canvas-sized sums and is corrected where the double
// cannot hold the sum. A distance beyond 32 bits stops at the largest radius.
LONG IntegerDistance(const CPoint& a, const CPoint& b)
{
    const std::uint64_t dx = Magnitude(std::int64_t(a.x) - b.x);
    const std::uint64_t dy = Magnitude(std::int64_t(a.y) - b.y);
    const UInt128 sum = UInt128(dx) * dx + UInt128(dy) * dy;
    std::uint64_t d = std::uint64_t(std::sqrt(double(sum)));
    while (UInt128(d) * d > sum) {
        --d;
    }
    while (UInt128(d + 1) * (d + 1) <= sum) {
        ++d;
    }
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    return d > std::uint64_t(kMax) ? kMax : LONG(d);
}

// Whether the disc drawn in square sets every pixel of rect (see CoversRect).
bool DiscCovers(const CRect& square, const CRect& rect)
{
    if (square.IsRectEmpty() || rect.left >= rect.right || rect.top >= rect.bottom) {
        return false;
    }
    // Without a pen the disc is the pixels whose centres lie inside the ellipse inscribed in
    // the square shrunk by one pixel at its right and bottom. The rectangle is covered when
    // the centres of the pixels just outside its four corners lie strictly inside: every
    // pixel of it is then a whole pixel or more inside the edge, where no rounding of the
    // scan converter can leave it out. In units of half a pixel, exactly: a point (u, v)
    // from the centre is inside when u^2 h^2 + v^2 w^2 < w^2 h^2.
    const std::int64_t l = square.left, t = square.top;
    const std::int64_t r = std::int64_t(square.right) - 1, b = std::int64_t(square.bottom) - 1;
    const std::int64_t w = r - l, h = b - t;
    if (w <= 0 || h <= 0) {
        return false;
    }
    using u128 = unsigned __int128;
    const u128 w2 = u128(w) * u128(w), h2 = u128(h) * u128(h);
    const auto inside = [&](std::int64_t px, std::int64_t py) {
        const std::uint64_t u = Magnitude(2 * px + 1 - (l + r));
        const std::uint64_t v = Magnitude(2 * py + 1 - (t + b));
        if (u >= std::uint64_t(w) || v >= std::uint64_t(h)) {
            return false;
        }
        // Each term is below w^2 h^2 < 2^128: compared without their sum.
        return u128(u) * u * h2 < w2 * h2 - u128(v) * v * w2;
    };
    const std::int64_t x0 = std::int64_t(rect.left) - 1, x1 = rect.right;
    const std::int64_t y0 = std::int64_t(rect.top) - 1, y1 = rect.bottom;
    return inside(x0, y0) && inside(x1, y0) && inside(x0, y1) && inside(x1, y1);
}
} // namespace

CCircleObj::CCircleObj() : m_dragMode(0), m_center(40, 40), m_radius(30)
{
    m_color = RGB(0, 255, 255);
}

void CCircleObj::GetCurrentCircle(CPoint& center, LONG& radius) const
{
    center = m_origin + m_center;
    radius = m_radius;
    if (m_dragMode == 2) {
        center += s_dragPoint - s_dragStart;
    } else if (m_dragMode == 1) {
        // The radius follows the pointer itself, not its offset from the press.
        radius = IntegerDistance(center, s_dragPoint);
    }
}

void CCircleObj::GetCurrentSquare(CRect& square, CPoint* west, CPoint* north, CPoint* east,
                                  CPoint* south) const
{
    CPoint m;
    LONG r = 0;
    GetCurrentCircle(m, r);
    square.SetRect(Sub(m.x, r), Sub(m.y, r), Add(m.x, r), Add(m.y, r));
    const BOOL resizing = m_dragMode == 1;
    if (west != nullptr) {
        *west = resizing ? s_dragPoint : CPoint(square.left, m.y);
    }
    if (north != nullptr) {
        *north = resizing ? s_dragPoint : CPoint(m.x, square.top);
    }
    if (east != nullptr) {
        *east = resizing ? s_dragPoint : CPoint(square.right, m.y);
    }
    if (south != nullptr) {
        *south = resizing ? s_dragPoint : CPoint(m.x, square.bottom);
    }
}

BOOL CCircleObj::PtInEllipse(const CRect& rect, CPoint point)
{
    if (!rect.PtInRect(point)) {
        return FALSE;
    }
    // Each term is exact in 64 bits; only the quotients are rounded.
    const std::int64_t width = std::int64_t(rect.right) - rect.left;
    const std::int64_t height = std::int64_t(rect.bottom) - rect.top;
    const std::int64_t nu = 2 * std::int64_t(point.x) - (std::int64_t(rect.left) + rect.right);
    const std::int64_t nv = 2 * std::int64_t(point.y) - (std::int64_t(rect.top) + rect.bottom);
    const double u = double(nu) / double(width);
    const double v = double(nv) / double(height);
    return u * u + v * v <= 1.0;
}

BOOL CCircleObj::CanCover(LONG tileSide) const
{
    // Only a disc that hides a whole square of the grid is worth a look: one that hides at
    // most parts of squares would be asked at every step of a walk and rarely end it.
    CRect square;
    GetCurrentSquare(square, nullptr, nullptr, nullptr, nullptr);
    const std::int64_t side = tileSide;
    const std::int64_t width = std::int64_t(square.right) - square.left;
    const std::int64_t height = std::int64_t(square.bottom) - square.top;
    // A square of side s needs a disc of more than (s + 2) sqrt 2 across (CoversRect's
    // margin included); 7/5 is less than sqrt 2.
    if (side <= 0 || square.IsRectEmpty() || 5 * width < 7 * (side + 2) ||
        5 * height < 7 * (side + 2)) {
        return FALSE;
    }
    // Whether a square is covered depends only on how far its farthest pixels lie from the
    // centre across and down, so the one square to try is, each way, the one nearest to
    // being centred on the disc: its start the multiple of side nearest to (c - side) / 2,
    // c being twice the centre (in half pixels, as CoversRect counts).
    const auto best = [side](std::int64_t lo, std::int64_t hi) {
        const std::int64_t twiceCentre = lo + hi;
        const std::int64_t q = twiceCentre / (2 * side);
        return (q - (q * 2 * side > twiceCentre ? 1 : 0)) * side;
    };
    const std::int64_t x = best(square.left, square.right - 1);
    const std::int64_t y = best(square.top, square.bottom - 1);
    if (x < LONG_MIN || y < LONG_MIN || x + side > LONG_MAX || y + side > LONG_MAX) {
        return FALSE;
    }
    return DiscCovers(square, CRect(LONG(x), LONG(y), LONG(x + side), LONG(y + side))) ? TRUE
                                                                                       : FALSE;
}

BOOL CCircleObj::CoversRect(const CRect& rect) const
{
    CRect square;
    GetCurrentSquare(square, nullptr, nullptr, nullptr, nullptr);
    return DiscCovers(square, rect) ? TRUE : FALSE;
}

void CCircleObj::GetBoundRect(CRect& rect) const
{
    GetCurrentSquare(rect, nullptr, nullptr, nullptr, nullptr);
    rect.InflateRect(4, 4);
}

int CCircleObj::HitTest(const CPoint& point) const
{
    CRect square;
    CPoint handles[4];
    GetCurrentSquare(square, &handles[0], &handles[1], &handles[2], &handles[3]);
    int flags = 0;
    for (const CPoint& h : handles) {
        HitHandle(point, h, flags);
    }
    if (PtInEllipse(square, point)) {
        flags |= HIT_BODY;
    }
    return flags;
}

void CCircleObj::Draw(CDC* pDC, BOOL selected) const
{
    CRect square;
    CPoint west;
    CPoint north;
    CPoint east;
    CPoint south;
    GetCurrentSquare(square, &west, &north, &east, &south);

    CPen pen(PS_NULL, 0, RGB(0, 0, 0));
    CBrush brush(m_color);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    // A square whose edges wrapped around the coordinate range, or that a negative radius
    // turned inside out, has no body; painting its reversed edges would cover the canvas
    // with a shape that cannot be hit.
    if (!square.IsRectEmpty()) {
        pDC->Ellipse(square.left, square.top, square.right, square.bottom);
    }
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);

    if (selected) {
        DrawHandle(pDC, west);
        DrawHandle(pDC, north);
        DrawHandle(pDC, south);
        DrawHandle(pDC, east);
    }
}

BOOL CCircleObj::BeginDrag(const CPoint& point, BOOL allowHandles)
{
    CRect square;
    CPoint handles[4];
    GetCurrentSquare(square, &handles[0], &handles[1], &handles[2], &handles[3]);
    int mode = 0;
    if (allowHandles) {
        for (const CPoint& h : handles) {
            if (OnHandle(point, h)) {
                mode = 1;
                break;
            }
        }
    }
    if (mode == 0) {
        if (!PtInEllipse(square, point)) {
            return FALSE;
        }
        mode = 2;
    }
    return StartDrag(m_dragMode, mode, point);
}

BOOL CCircleObj::EndDrag(const CPoint& point, BOOL commit, CRect* invalid)
{
    return FinishDrag(m_dragMode, point, commit, invalid, [this, &point] {
        if (m_dragMode == 1) {
            // The radius shown, which is half the square's width; taken as it is so that
            // it stays exact when the square's edges wrap.
            CPoint center;
            LONG radius = 0;
            GetCurrentCircle(center, radius);
            m_radius = radius;
        } else {
            m_origin += point - s_dragStart;
        }
    });
}

void CCircleObj::Normalize()
{
    const CPoint corner(m_radius, m_radius);
    m_origin += m_center - corner;
    m_center = corner;
}

void CCircleObj::Accept(CGraphObjVisitor& visitor) const
{
    visitor.Visit(*this);
}

void CCircleObj::Serialize(CArchive& ar)
{
    CGraphObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WritePoint(m_center);
        ar << LONG(m_radius);
    } else {
        ar.ReadPoint(m_center);
        ar >> m_radius;
    }
}
