/*
 * Keeps three vertices relative to an origin and tests points against them with exact integer
 * arithmetic. BeginDrag picks a vertex or the whole area, and while that mode is set
 * GetCurrentVertices applies the drag to a copy, which drawing, bounds and hit testing use. The
 * stored members change when EndDrag's callback runs: a vertex drag rewrites one vertex, a body
 * drag moves just the origin.
 */
#include "TriangObj.h"

#include "Archive.h"
#include "Brush.h"
#include "DC.h"
#include "GraphKinds.h"
#include "Pen.h"

#include <algorithm>
#include <cstdint>

IMPLEMENT_SERIAL(CTriangObj, CGraphObj, 1 | VERSIONABLE_SCHEMA)

namespace {
// The sign of twice the signed area of a, b, x: -1, 0 or 1. A coordinate times a
// difference of coordinates takes up to 65 bits, so the sum is formed in 128 bits.
int Side(const CPoint& a, const CPoint& b, const CPoint& x)
{
    // For a (20, 20), b (20, 120) and x (120, 120) this is 400 - 2400 + 0 + 12000 = 10000, twice
    // the area of 5000, so the result is 1. Swapping a and b flips the sign.
    const Int128 s = MulExact(a.y, b.x) - MulExact(a.x, b.y) +
                     MulExact(x.y, std::int64_t(a.x) - b.x) +
                     MulExact(x.x, std::int64_t(b.y) - a.y);
    return (s > 0) - (s < 0);
}
} // namespace

CTriangObj::CTriangObj() : m_dragMode(0), m_vertex{{20, 20}, {20, 120}, {120, 120}}
{
    m_color = RGB(255, 0, 0);
}

void CTriangObj::GetCurrentVertices(CPoint vertices[3]) const
{
    for (int i = 0; i < 3; ++i) {
        vertices[i] = m_origin + m_vertex[i];
    }
    if (m_dragMode >= 1 && m_dragMode <= 3) {
        // The dragged vertex is put under the pointer itself.
        vertices[m_dragMode - 1] = s_dragPoint;
    } else if (m_dragMode == 4) {
        const CPoint offset = s_dragPoint - s_dragStart;
        for (int i = 0; i < 3; ++i) {
            vertices[i] += offset;
        }
    }
}

BOOL CTriangObj::SameSide(const CPoint& a, const CPoint& b, const CPoint& p, const CPoint& q)
{
    const int sp = Side(a, b, p);
    const int sq = Side(a, b, q);
    // A point on the line gives 0 and counts as being on either side, which is what makes the
    // triangle's edges and vertices part of its body.
    return !((sp > 0 && sq < 0) || (sp < 0 && sq > 0));
}

BOOL CTriangObj::PtInTriangle(const CPoint vertices[3], const CPoint& point)
{
    const CPoint& v0 = vertices[0];
    const CPoint& v1 = vertices[1];
    const CPoint& v2 = vertices[2];
    // Collinear vertices would put every point on the same side of each edge as the
    // opposite vertex; such a triangle would take every press, so it has no body.
    if (Side(v0, v1, v2) == 0) {
        return FALSE;
    }
    return SameSide(v1, v2, v0, point) && SameSide(v0, v2, v1, point) &&
           SameSide(v0, v1, v2, point);
}

void CTriangObj::GetBoundRect(CRect& rect) const
{
    CPoint v[3];
    GetCurrentVertices(v);
    rect.SetRect(std::min({v[0].x, v[1].x, v[2].x}), std::min({v[0].y, v[1].y, v[2].y}),
                 std::max({v[0].x, v[1].x, v[2].x}), std::max({v[0].y, v[1].y, v[2].y}));
    rect.InflateRect(4, 4);
}

int CTriangObj::HitTest(const CPoint& point) const
{
    CPoint v[3];
    GetCurrentVertices(v);
    int flags = 0;
    for (const CPoint& h : v) {
        HitHandle(point, h, flags);
    }
    if (PtInTriangle(v, point)) {
        flags |= HIT_BODY;
    }
    return flags;
}

void CTriangObj::Draw(CDC* pDC, BOOL selected) const
{
    CPen pen(PS_NULL, 0, RGB(0, 0, 0));
    CBrush brush(m_color);
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    CPoint v[3];
    GetCurrentVertices(v);
    pDC->Polygon(v, 3);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
    if (selected) {
        for (const CPoint& h : v) {
            DrawHandle(pDC, h);
        }
    }
}

BOOL CTriangObj::BeginDrag(const CPoint& point, BOOL allowHandles)
{
    CPoint v[3];
    GetCurrentVertices(v);
    int mode = 0;
    if (allowHandles) {
        for (int i = 0; i < 3 && mode == 0; ++i) {
            if (OnHandle(point, v[i])) {
                // Modes are vertex numbers plus one, since 0 means idle and also keeps this loop
                // going. Where handles overlap, the lowest vertex wins.
                mode = i + 1;
            }
        }
    }
    if (mode == 0) {
        // Collinear vertices always end up here when no handle was hit, so such a triangle can be
        // reshaped but not moved by its body.
        if (!PtInTriangle(v, point)) {
            return FALSE;
        }
        mode = 4;
    }
    return StartDrag(m_dragMode, mode, point);
}

BOOL CTriangObj::EndDrag(const CPoint& point, BOOL commit, CRect* invalid)
{
    return FinishDrag(m_dragMode, point, commit, invalid, [this, &point] {
        // Mirrors GetCurrentVertices, but on the stored members. The mode must still be set here:
        // with 0 the other branch would index before the start of m_vertex.
        if (m_dragMode == 4) {
            m_origin += point - s_dragStart;
        } else {
            // The pointer is absolute and the vertices are relative, so the origin comes off
            // again.
            m_vertex[m_dragMode - 1] = point - m_origin;
        }
    });
}

void CTriangObj::Normalize()
{
    const CPoint least(std::min({m_vertex[0].x, m_vertex[1].x, m_vertex[2].x}),
                       std::min({m_vertex[0].y, m_vertex[1].y, m_vertex[2].y}));
    // The origin gains what the vertices lose, so nothing moves on screen: the default vertices
    // become (0, 0), (0, 100) and (100, 100). The least x and y may come from different vertices,
    // so none of them need end up at (0, 0).
    m_origin += least;
    for (CPoint& v : m_vertex) {
        v -= least;
    }
}

void CTriangObj::Accept(CGraphObjVisitor& visitor) const
{
    visitor.Visit(*this);
}

void CTriangObj::Serialize(CArchive& ar)
{
    CGraphObj::Serialize(ar);
    if (ar.IsStoring()) {
        // Vertices are written and read back in index order, right after the base record; changing
        // either order on one side alone would misread stored objects.
        for (const CPoint& v : m_vertex) {
            ar.WritePoint(v);
        }
    } else {
        for (CPoint& v : m_vertex) {
            ar.ReadPoint(v);
        }
    }
}
