#pragma once
#include "GraphObj.h"

// A triangle filled with its colour, without an outline. Each vertex has a handle that
// puts the vertex under the pointer; the area moves the whole triangle by the pointer's
// offset. Three collinear vertices make a triangle without a body; its handles still work.
class CTriangObj : public CGraphObj
{
    DECLARE_SERIAL(CTriangObj)

public:
    CTriangObj();

    int m_dragMode;     // 0 idle; 1, 2, 3 vertex 0, 1 or 2; 4 the whole triangle
    CPoint m_vertex[3]; // relative to m_origin

    // The absolute vertices shown now, with any drag applied.
    void GetCurrentVertices(CPoint vertices[3]) const;

    // Whether p and q are not on strictly opposite sides of the line through a and b.
    // Exact for any coordinates.
    static BOOL SameSide(const CPoint& a, const CPoint& b, const CPoint& p, const CPoint& q);

    void GetBoundRect(CRect& rect) const override;
    int HitTest(const CPoint& point) const override;
    void Draw(CDC* pDC, BOOL selected) const override;
    BOOL BeginDrag(const CPoint& point, BOOL allowHandles) override;
    BOOL EndDrag(const CPoint& point, BOOL commit, CRect* invalid) override;
    void Normalize() override;
    void Accept(CGraphObjVisitor& visitor) const override;
    void Serialize(CArchive& ar) override;

protected:
    int GetDragMode() const override { return m_dragMode; }

private:
    // Whether point lies on the closed triangle of the current vertices.
    static BOOL PtInTriangle(const CPoint vertices[3], const CPoint& point);
};
