#pragma once
#include "GraphObj.h"

// A disc filled with its colour, without an outline. Moved by the disc, resized about its
// fixed centre by any of four handles at the ends of its horizontal and vertical diameters.
class CCircleObj : public CGraphObj
{
    DECLARE_SERIAL(CCircleObj)

public:
    CCircleObj();

    int m_dragMode;  // 0 idle; 1 resizing (a handle); 2 moving (the disc)
    CPoint m_center; // relative to m_origin
    LONG m_radius;

    // The bounding square shown now, with any drag applied, absolute, and its handle
    // points. A null handle pointer is not written. While resizing, all four handles stand
    // at the drag point.
    void GetCurrentSquare(CRect& square, CPoint* west, CPoint* north, CPoint* east,
                          CPoint* south) const;

    // Whether point lies in the ellipse inscribed in rect. The right and bottom edges are
    // outside, so an empty rect contains nothing.
    static BOOL PtInEllipse(const CRect& rect, CPoint point);

    void GetBoundRect(CRect& rect) const override;
    int HitTest(const CPoint& point) const override;
    void Draw(CDC* pDC, BOOL selected) const override;
    BOOL BeginDrag(const CPoint& point, BOOL allowHandles) override;
    BOOL EndDrag(const CPoint& point, BOOL commit, CRect* invalid) override;
    BOOL CoversRect(const CRect& rect) const override;
    BOOL CanCover(LONG tileSide) const override;
    void Normalize() override;
    void Accept(CGraphObjVisitor& visitor) const override;
    void Serialize(CArchive& ar) override;

protected:
    int GetDragMode() const override { return m_dragMode; }

private:
    // The absolute centre and the radius shown now: the stored radius, or during a resize
    // the distance to the drag point.
    void GetCurrentCircle(CPoint& center, LONG& radius) const;
};
