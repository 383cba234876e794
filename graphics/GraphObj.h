#pragma once
#include "Object.h"
#include "Point.h"
#include "Rect.h"
#include "Types.h"

#include <cstdint>

class CArchive;
class CDC;
class CGraphObjVisitor;

// Hit flags, combined by bitwise OR.
constexpr int HIT_BODY = 1;
constexpr int HIT_HANDLE = 2;

// The common base of everything that stands on the canvas. It holds what all kinds share
// (origin, colour, reserved word), the class-wide drag points, the handle routines and the
// base record. Each concrete kind owns its geometry, hit test, drag modes and painting.
//
// A drag is one BeginDrag that returns TRUE, any number of DragTo, then one EndDrag. The
// drag points are class-wide, so at most one object in the program is being dragged.
class CGraphObj : public CObject
{
    DECLARE_DYNAMIC(CGraphObj)

public:
    CPoint m_origin;  // canvas position all the object's own coordinates are relative to
    COLORREF m_color; // fill colour of shapes, pen colour of the line, tint of pictures
    DWORD m_reserved; // carried through the record unchanged

    // Writes the extent: the current geometry's bounds inflated by 4.
    virtual void GetBoundRect(CRect& rect) const;
    virtual int HitTest(const CPoint& point) const;
    virtual void Draw(CDC* pDC, BOOL selected) const;
    // Whether Draw without handles certainly sets every pixel of rect, whatever was there
    // before; so nothing drawn earlier shows there. FALSE whenever in doubt.
    virtual BOOL CoversRect(const CRect& rect) const;
    // Whether the object as it is may be worth asking CoversRect of rects within squares of
    // tileSide on a grid of that side: FALSE lets a walk for what hides what skip it without
    // a look. FALSE loses speed only, never a pixel: whenever in doubt, and where the object
    // could hide only parts of such squares. The index asks again each time it places the
    // object; an answer grown stale costs speed only too.
    virtual BOOL CanCover(LONG tileSide) const
    {
        (void)tileSide;
        return FALSE;
    }
    virtual BOOL BeginDrag(const CPoint& point, BOOL allowHandles);
    virtual BOOL EndDrag(const CPoint& point, BOOL commit, CRect* invalid);
    virtual BOOL DragTo(const CPoint& point, CRect* invalid);
    virtual void Normalize();
    // Calls the visitor's Visit for the object's own kind. Each kind of GraphKinds.h
    // overrides it, a kind derived from another kind too.
    virtual void Accept(CGraphObjVisitor& visitor) const = 0;

    void Serialize(CArchive& ar) override;

    // Puts every kind of GraphKinds.h in the run-time class registry, where an archive finds
    // a stored class by its name: called before any graphic object is read from an archive
    // (the document's load and CloneObject call it). Once is enough; later calls do nothing.
    static void RegisterKinds();

    // Sets the colour; when it changed, writes the extent into *bound and returns TRUE.
    BOOL SetColor(COLORREF color, CRect* bound);

    // A copy made through an in-memory archive, with its origin set to *point when given.
    // The caller owns the copy.
    CGraphObj* CloneObject(const CPoint* point) const;

    // Sets HIT_HANDLE in flags when point lies in the 6 x 6 hit box of handle.
    static void HitHandle(const CPoint& point, const CPoint& handle, int& flags);
    static BOOL OnHandle(const CPoint& point, const CPoint& handle);
    // Draws the outline of a handle's hit box in the stock black pen.
    static void DrawHandle(CDC* pDC, CPoint handle);

    // Shared by all kinds: where the pointer is now, and where the drag began.
    static CPoint s_dragPoint;
    static CPoint s_dragStart;

protected:
    // Every construction resets the class-wide drag points.
    CGraphObj();

    // The kind's own drag mode, read by the shared DragTo: 0 when idle.
    virtual int GetDragMode() const { return 0; }

    // Enters the chosen drag mode at point, as every kind's BeginDrag ends; returns TRUE.
    static BOOL StartDrag(int& dragMode, int mode, const CPoint& point)
    {
        dragMode = mode;
        s_dragStart = point;
        s_dragPoint = point;
        return TRUE;
    }

    // Ends the drag in progress as every kind does: with commit the drag point moves to
    // point, writeDrag stores the drag into the kind's geometry and the origin is rebased;
    // without it the drag point goes back to where the drag began and nothing is stored.
    template <class WriteDrag>
    BOOL FinishDrag(int& dragMode, const CPoint& point, BOOL commit, CRect* invalid,
                    WriteDrag writeDrag)
    {
        if (dragMode == 0) {
            return FALSE;
        }
        if (commit) {
            DragTo(point, invalid);
            writeDrag();
            Normalize();
        } else {
            DragTo(s_dragStart, invalid);
        }
        dragMode = 0;
        return TRUE;
    }

private:
    friend class CObjectIndex;
    // Where the index of the stack the object is in keeps it, so that finding it there takes
    // no lookup; only that index reads it, and checks it against its own records.
    std::uint32_t m_indexSlot = UINT32_MAX;
};
