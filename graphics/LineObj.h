#pragma once
#include "GraphObj.h"

// A straight segment in a one-pixel pen of its colour and pen style. Each end point has a
// handle; the strip of half-width 3 about the segment is the body. Every drag follows the
// pointer by its offset from the press point.
class CLineObj : public CGraphObj
{
    DECLARE_SERIAL(CLineObj)

public:
    CLineObj();

    CPoint m_pt1;    // relative to m_origin
    CPoint m_pt2;    // relative to m_origin
    LONG m_penStyle; // kept as read, even a style the surface draws as solid
    int m_dragMode;  // 0 idle; 1 first end point; 2 second end point; 3 the whole line

    // The absolute end points shown now, with any drag applied.
    void GetCurrentPoints(CPoint& p1, CPoint& p2) const;

    void GetBoundRect(CRect& rect) const override;
    // Tests the committed end points; only the extent sees a drag in progress.
    int HitTest(const CPoint& point) const override;
    void Draw(CDC* pDC, BOOL selected) const override;
    BOOL BeginDrag(const CPoint& point, BOOL allowHandles) override;
    BOOL EndDrag(const CPoint& point, BOOL commit, CRect* invalid) override;
    void Normalize() override;
    void Accept(CGraphObjVisitor& visitor) const override;
    void Serialize(CArchive& ar) override;

protected:
    int GetDragMode() const override { return m_dragMode; }
};
