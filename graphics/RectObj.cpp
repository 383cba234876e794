/*
 * Keeps a rectangle relative to an origin and shows drags without touching the stored geometry.
 * BeginDrag turns the pressed point into a drag mode; from then on GetCurrentRect derives the
 * shown rectangle from m_rect, m_origin, the mode and the drag points, and drawing, hit testing,
 * bounds and coverage all go through it. EndDrag hands FinishDrag a callback that writes the
 * derived rectangle back to m_rect.
 */
#include "RectObj.h"

#include "Archive.h"
#include "Brush.h"
#include "DC.h"
#include "GraphKinds.h"
#include "Pen.h"

#include <algorithm>
#include <cstdint>

IMPLEMENT_SERIAL(CRectObj, CGraphObj, 1 | VERSIONABLE_SCHEMA)

namespace {
// Drag mode chosen by each handle, in the order GetHandles lists them.
constexpr int kHandleModes[8] = {5, 1, 3, 7, 8, 4, 2, 6};

LONG Mid(LONG a, LONG b)
{
    // The sum wraps as it did in 32 bits; the division truncates toward zero, so the
    // midpoint of -5 and 0 is -2.
    return WrapToLong(std::int64_t(a) + b) / 2;
}
} // namespace

CRectObj::CRectObj() : m_dragMode(0), m_rect(20, 20, 120, 120)
{
    m_color = RGB(0, 255, 0);
}

void CRectObj::GetCurrentRect(CRect& r) const
{
    r = m_rect;
    // The origin goes on before the drag, because the drag point is absolute and replaces edges
    // directly.
    r.OffsetRect(m_origin);
    const CPoint& d = s_dragPoint;
    switch (m_dragMode) {
    case 1:
        r.left = d.x;
        r.top = d.y;
        break;
    case 2:
        r.top = d.y;
        break;
    case 3:
        r.right = d.x;
        r.top = d.y;
        break;
    case 4:
        r.right = d.x;
        break;
    case 5:
        r.right = d.x;
        r.bottom = d.y;
        break;
    case 6:
        r.bottom = d.y;
        break;
    case 7:
        r.left = d.x;
        r.bottom = d.y;
        break;
    case 8:
        r.left = d.x;
        break;
    case 9: {
        CPoint offset = s_dragPoint - s_dragStart;
        r.OffsetRect(offset);
        break;
    }
    default:
        break;
    }
    // A handle pulled past the opposite side swaps edges: with a zero origin, dragging the default
    // rectangle's bottom-right handle to (10, 10) gives (20, 20, 10, 10), normalised to (10, 10,
    // 20, 20).
    r.NormalizeRect();
}

void CRectObj::GetHandles(const CRect& r, CPoint handles[8])
{
    LONG midY = Mid(r.top, r.bottom);
    LONG midX = Mid(r.left, r.right);
    handles[0] = CPoint(r.right, r.bottom);
    handles[1] = CPoint(r.left, r.top);
    handles[2] = CPoint(r.right, r.top);
    handles[3] = CPoint(r.left, r.bottom);
    handles[4] = CPoint(r.left, midY);
    handles[5] = CPoint(r.right, midY);
    handles[6] = CPoint(midX, r.top);
    handles[7] = CPoint(midX, r.bottom);
}

void CRectObj::GetBoundRect(CRect& rect) const
{
    GetCurrentRect(rect);
    rect.InflateRect(4, 4);
}

int CRectObj::HitTest(const CPoint& point) const
{
    CRect r;
    GetCurrentRect(r);
    CPoint handles[8];
    GetHandles(r, handles);
    int flags = 0;
    for (const CPoint& h : handles) {
        HitHandle(point, h, flags);
    }
    if (r.PtInRect(point)) {
        flags |= HIT_BODY;
    }
    return flags;
}

void CRectObj::DrawHandles(CDC* pDC, const CRect& r) const
{
    CPoint handles[8];
    GetHandles(r, handles);
    for (const CPoint& h : handles) {
        DrawHandle(pDC, h);
    }
}

void CRectObj::Draw(CDC* pDC, BOOL selected) const
{
    CPen pen(PS_NULL, 0, RGB(0, 0, 0));
    CBrush brush(m_color);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    CRect r;
    GetCurrentRect(r);
    pDC->Rectangle(r);
    // The old pen and brush go back before the local ones are destroyed on return.
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
    if (selected) {
        DrawHandles(pDC, r);
    }
}

BOOL CRectObj::CoversRect(const CRect& rect) const
{
    CRect r;
    GetCurrentRect(r);
    // Without a pen the solid fill spans one pixel less than the rectangle each way.
    const std::int64_t l = std::min(r.left, r.right);
    const std::int64_t t = std::min(r.top, r.bottom);
    // For edges 20 and 120 the bound is 119, so a rect ending at 120 is not covered. Widening
    // first keeps the subtraction from overflowing at the lowest LONG.
    const std::int64_t right = std::int64_t(std::max(r.left, r.right)) - 1;
    const std::int64_t bottom = std::int64_t(std::max(r.top, r.bottom)) - 1;
    return rect.left < rect.right && rect.top < rect.bottom && rect.left >= l && rect.top >= t &&
           rect.right <= right && rect.bottom <= bottom;
}

BOOL CRectObj::BeginDrag(const CPoint& point, BOOL allowHandles)
{
    CRect r;
    GetCurrentRect(r);
    int mode = 0;
    if (allowHandles) {
        CPoint handles[8];
        GetHandles(r, handles);
        // The first match wins, so where handles overlap on a tiny rectangle the bottom-right one
        // is taken before the others.
        for (int i = 0; i < 8 && mode == 0; ++i) {
            if (OnHandle(point, handles[i])) {
                mode = kHandleModes[i];
            }
        }
    }
    if (mode == 0) {
        if (!r.PtInRect(point)) {
            return FALSE;
        }
        mode = 9;
    }
    return StartDrag(m_dragMode, mode, point);
}

BOOL CRectObj::EndDrag(const CPoint& point, BOOL commit, CRect* invalid)
{
    return FinishDrag(m_dragMode, point, commit, invalid, [this] {
        // m_dragMode must still be set when this runs, or GetCurrentRect would return the
        // rectangle without the drag.
        CRect r;
        GetCurrentRect(r);
        r.OffsetRect(-m_origin);
        m_rect = r;
    });
}

void CRectObj::Normalize()
{
    LONG dx = m_rect.left;
    LONG dy = m_rect.top;
    m_origin.Offset(dx, dy);
    // Moving the rectangle back by what the origin gained keeps its absolute place: (20, 20, 120,
    // 120) becomes (0, 0, 100, 100) with the origin 20 further each way. The negation is done in
    // 64 bits because the lowest LONG has no 32-bit negative.
    m_rect.OffsetRect(WrapToLong(-std::int64_t(dx)), WrapToLong(-std::int64_t(dy)));
}

void CRectObj::Accept(CGraphObjVisitor& visitor) const
{
    visitor.Visit(*this);
}

void CRectObj::Serialize(CArchive& ar)
{
    CGraphObj::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteRect(m_rect);
    } else {
        ar.ReadRect(m_rect);
    }
}
