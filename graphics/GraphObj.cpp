/*
 * Supplies what graphic objects share: inert defaults for the virtual calls, the drag step, the
 * base record, cloning and the handles. During a drag only the class-wide drag point moves; a kind
 * whose GetBoundRect reads that point shows the displaced shape while its stored geometry stays
 * put. Cloning reuses Serialize, so a copy carries exactly what the record carries.
 */
#include "GraphObj.h"

#include "Archive.h"
#include "Brush.h"
#include "DC.h"
#include "GdiObject.h"
#include "MemFile.h"
#include "Pen.h"

#include <algorithm>
#include <cstdint>
#include <memory>

IMPLEMENT_DYNAMIC(CGraphObj, CObject)

CPoint CGraphObj::s_dragPoint;
CPoint CGraphObj::s_dragStart;

CGraphObj::CGraphObj() : m_origin(0, 0), m_color(0), m_reserved(0)
{
    s_dragPoint = CPoint(0, 0);
    s_dragStart = CPoint(0, 0);
}

void CGraphObj::GetBoundRect(CRect&) const {}

int CGraphObj::HitTest(const CPoint&) const
{
    return 0;
}

void CGraphObj::Draw(CDC*, BOOL) const {}

BOOL CGraphObj::CoversRect(const CRect&) const
{
    return FALSE;
}

BOOL CGraphObj::BeginDrag(const CPoint&, BOOL)
{
    return FALSE;
}

BOOL CGraphObj::EndDrag(const CPoint&, BOOL, CRect*)
{
    return FALSE;
}

void CGraphObj::Normalize() {}

BOOL CGraphObj::DragTo(const CPoint& point, CRect* invalid)
{
    if (GetDragMode() == 0) {
        return FALSE;
    }
    CRect before;
    GetBoundRect(before);
    // The old extent must be measured before this assignment. A line with extent 16 to 124 across,
    // dragged 10 to the right, then measures 26 to 134, and the union to repaint is 16 to 134.
    s_dragPoint = point;
    if (invalid == nullptr) {
        return TRUE;
    }
    CRect after;
    GetBoundRect(after);
    invalid->UnionRect(before, after);
    return TRUE;
}

void CGraphObj::Serialize(CArchive& ar)
{
    // Both branches must keep the same field order, since the record is read back by position.
    if (ar.IsStoring()) {
        ar << DWORD(m_color);
        ar << DWORD(m_reserved);
        ar.WritePoint(m_origin);
    } else {
        ar >> m_color;
        ar >> m_reserved;
        ar.ReadPoint(m_origin);
    }
}

BOOL CGraphObj::SetColor(COLORREF color, CRect* bound)
{
    if (color == m_color) {
        return FALSE;
    }
    m_color = color;
    GetBoundRect(*bound);
    return TRUE;
}

CGraphObj* CGraphObj::CloneObject(const CPoint* point) const
{
    RegisterKinds(); // the copy is made by its class's stored name
    CMemFile file(1024);
    {
        CArchive ar(&file, CArchive::store, 4096);
        ar.WriteObject(this);
        // Closing writes the buffered record out to the file, so it must come before the rewind
        // and the read.
        ar.Close();
    }
    file.Seek(0, CFile::begin);
    CArchive ar(&file, CArchive::load, 4096);
    std::unique_ptr<CObject> copy(ar.ReadObject(nullptr));
    ar.Close();
    auto* pGraph = dynamic_cast<CGraphObj*>(copy.get());
    if (pGraph == nullptr) {
        return nullptr;
    }
    // Ownership leaves the unique_ptr only after the cast has succeeded; an object of another
    // class is freed on return.
    copy.release();
    if (point != nullptr) {
        pGraph->m_origin = *point;
    }
    return pGraph;
}

BOOL CGraphObj::OnHandle(const CPoint& point, const CPoint& handle)
{
    // In 64 bits: a handle within 3 units of the 32-bit limits must not wrap its box.
    const std::int64_t dx = std::int64_t(point.x) - handle.x;
    const std::int64_t dy = std::int64_t(point.y) - handle.y;
    // The box is half open: a handle at 100 accepts 97 to 102 and not 103, the same pixels
    // DrawHandle's rectangle covers.
    return dx >= -3 && dx < 3 && dy >= -3 && dy < 3;
}

void CGraphObj::HitHandle(const CPoint& point, const CPoint& handle, int& flags)
{
    if (OnHandle(point, handle)) {
        flags |= HIT_HANDLE;
    }
}

void CGraphObj::DrawHandle(CDC* pDC, CPoint handle)
{
    // The box is clamped to the 32-bit range rather than wrapped, which would turn it
    // inside out and paint across the whole canvas.
    auto clamp = [](std::int64_t v) {
        return LONG(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    CRect box(clamp(std::int64_t(handle.x) - 3), clamp(std::int64_t(handle.y) - 3),
              clamp(std::int64_t(handle.x) + 3), clamp(std::int64_t(handle.y) + 3));
    CGdiObject* pOldPen = pDC->SelectStockObject(BLACK_PEN);
    CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
    pDC->Rectangle(box);
    pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldBrush);
}
