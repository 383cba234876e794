/*
 * Implements a straight line whose two end points are stored relative to the origin. Drag mode 1
 * moves the first end, 2 the second and 3 the whole line. While a drag runs, GetCurrentPoints adds
 * the shared offset for painting and bounds; EndDrag then stores it, and Normalize rebases the
 * origin.
 */
#include "LineObj.h"

#include "Archive.h"
#include "DC.h"
#include "GraphKinds.h"
#include "Pen.h"

#include <cmath>
#include <cstdint>

IMPLEMENT_SERIAL(CLineObj, CGraphObj, 1 | VERSIONABLE_SCHEMA)

namespace {
// Signed distance of p from the line through a and b, times the line's length. A
// coordinate times a difference takes up to 65 bits, so the sum is exact in 128 bits and
// rounded once; for canvas-sized values that is the double-precision sum itself.
double DistanceNumerator(const CPoint& a, const CPoint& b, const CPoint& p)
{
    const Int128 cross = MulExact(a.x, b.y) - MulExact(b.x, a.y);
    const std::int64_t dx = std::int64_t(b.x) - a.x;
    const std::int64_t dy = std::int64_t(a.y) - b.y;
    return double(cross + MulExact(p.y, dx) + MulExact(p.x, dy));
}
} // namespace

CLineObj::CLineObj() : m_pt1(20, 20), m_pt2(120, 20), m_penStyle(PS_SOLID), m_dragMode(0) {}

void CLineObj::GetCurrentPoints(CPoint& p1, CPoint& p2) const
{
    p1 = m_origin + m_pt1;
    p2 = m_origin + m_pt2;
    // The drag points are shared by all objects, so an idle line, in mode 0, must ignore this
    // offset.
    const CPoint offset = s_dragPoint - s_dragStart;
    switch (m_dragMode) {
    case 1:
        p1 += offset;
        break;
    case 2:
        p2 += offset;
        break;
    case 3:
        p1 += offset;
        p2 += offset;
        break;
    default:
        break;
    }
}

void CLineObj::GetBoundRect(CRect& rect) const
{
    CPoint p1;
    CPoint p2;
    GetCurrentPoints(p1, p2);
    rect = CRect(p1, p2);
    // The ends may lie in any order, so the edges are sorted first; otherwise inflating could
    // shrink the box.
    rect.NormalizeRect();
    rect.InflateRect(4, 4);
}

int CLineObj::HitTest(const CPoint& point) const
{
    const CPoint a = m_origin + m_pt1;
    const CPoint b = m_origin + m_pt2;
    int flags = 0;
    HitHandle(point, a, flags);
    HitHandle(point, b, flags);
    CRect extent;
    // The distance below is to the endless line, so the extent is what cuts off points beyond the
    // ends.
    GetBoundRect(extent);
    if (!extent.PtInRect(point)) {
        return flags;
    }
    // Coinciding end points leave no direction, and so no body.
    if (a == b) {
        return flags;
    }
    const double dx = double(std::int64_t(b.x) - a.x);
    const double dy = double(std::int64_t(a.y) - b.y);
    // For ends (20,20) and (120,20) and the point (50,23), the numerator is -2000 + 2300 = 300 and
    // the length 100, giving 3, which still hits; at y = 24 it gives 4 and misses.
    const double d = DistanceNumerator(a, b, point) / std::sqrt(dx * dx + dy * dy);
    if (d >= -3.0 && d <= 3.0) {
        flags |= HIT_BODY;
    }
    return flags;
}

void CLineObj::Draw(CDC* pDC, BOOL selected) const
{
    // The surface draws any style it does not know as solid.
    CPen pen(m_penStyle, 0, m_color);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CPoint p1;
    CPoint p2;
    GetCurrentPoints(p1, p2);
    pDC->MoveTo(p1);
    pDC->LineTo(p2);
    // The pen is local to this call, so the context must get its old pen back before the pen is
    // destroyed.
    pDC->SelectObject(pOldPen);
    if (selected) {
        DrawHandle(pDC, p1);
        DrawHandle(pDC, p2);
    }
}

BOOL CLineObj::BeginDrag(const CPoint& point, BOOL allowHandles)
{
    int mode = 0;
    if (allowHandles) {
        // Where both hit boxes contain the point, the first end wins. Lines with coinciding ends
        // have no body and can be dragged only by a handle.
        if (OnHandle(point, m_origin + m_pt1)) {
            mode = 1;
        } else if (OnHandle(point, m_origin + m_pt2)) {
            mode = 2;
        }
    }
    if (mode == 0) {
        if ((HitTest(point) & HIT_BODY) == 0) {
            return FALSE;
        }
        mode = 3;
    }
    return StartDrag(m_dragMode, mode, point);
}

BOOL CLineObj::EndDrag(const CPoint& point, BOOL commit, CRect* invalid)
{
    // FinishDrag runs this before it clears the mode, so the switch still sees which part was
    // dragged.
    return FinishDrag(m_dragMode, point, commit, invalid, [this, &point] {
        const CPoint offset = point - s_dragStart;
        switch (m_dragMode) {
        case 1:
            m_pt1 += offset;
            break;
        case 2:
            m_pt2 += offset;
            break;
        default:
            m_origin += offset;
            break;
        }
    });
}

void CLineObj::Normalize()
{
    // Both ends are taken in canvas units before the origin changes, so the line stays in place:
    // origin (0,0) with ends (20,20) and (120,20) becomes origin (20,20) with ends (0,0) and
    // (100,0).
    const CPoint a = m_origin + m_pt1;
    const CPoint b = m_origin + m_pt2;
    CRect r(a, b);
    r.NormalizeRect();
    m_origin = r.TopLeft();
    m_pt1 = a - m_origin;
    m_pt2 = b - m_origin;
}

void CLineObj::Accept(CGraphObjVisitor& visitor) const
{
    visitor.Visit(*this);
}

void CLineObj::Serialize(CArchive& ar)
{
    // The base fields come first in the record, when storing and when loading alike; the drag mode
    // is not stored.
    CGraphObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WritePoint(m_pt1);
        ar.WritePoint(m_pt2);
        ar << LONG(m_penStyle);
    } else {
        ar.ReadPoint(m_pt1);
        ar.ReadPoint(m_pt2);
        ar >> m_penStyle;
    }
}
