#pragma once
#include "GraphObj.h"

// The filled, axis-aligned rectangle: moved by its body, resized by eight handles. Also
// the base of the picture object, which takes over its geometry, drags and record.
class CRectObj : public CGraphObj
{
    DECLARE_SERIAL(CRectObj)

public:
    CRectObj();

    int m_dragMode; // 0 idle; 1-8 a handle (corners and edge midpoints); 9 the body
    CRect m_rect;   // relative to m_origin

    // The rectangle shown now, with any drag applied, absolute and normalised.
    void GetCurrentRect(CRect& r) const;

    void GetBoundRect(CRect& rect) const override;
    int HitTest(const CPoint& point) const override;
    void Draw(CDC* pDC, BOOL selected) const override;
    BOOL CoversRect(const CRect& rect) const override;
    BOOL CanCover(LONG) const override { return TRUE; }
    BOOL BeginDrag(const CPoint& point, BOOL allowHandles) override;
    BOOL EndDrag(const CPoint& point, BOOL commit, CRect* invalid) override;
    void Normalize() override;
    void Accept(CGraphObjVisitor& visitor) const override;
    void Serialize(CArchive& ar) override;

protected:
    int GetDragMode() const override { return m_dragMode; }
    // The eight handles in hit-test priority and drawing order, with their drag modes.
    static void GetHandles(const CRect& r, CPoint handles[8]);
    void DrawHandles(CDC* pDC, const CRect& r) const;
};
