#pragma once
#include "Types.h"

#include <vector>

class CDC;

// Stock object indices for GetStockObject.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

// The base of pens, brushes and bitmaps: something that can be selected into a device
// context and released with DeleteObject.
//
// A device context that has an object selected is told when the object is destroyed, and
// falls back to its default for that slot, so destroying a selected object never leaves it
// painting through a dangling pointer. Stock objects are shared by the whole process, are
// never deleted and cannot be re-created.
class CGdiObject
{
public:
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();

    // Releases the resource. FALSE for a stock object, for an object that holds nothing,
    // and for a bitmap that is still selected into a device context.
    BOOL DeleteObject();

    BOOL IsCreated() const { return m_bCreated; }
    BOOL IsStockObject() const { return m_bStock; }

protected:
    CGdiObject() = default;

    // Drops what the derived class holds; called by DeleteObject.
    virtual void ReleaseResource() {}
    // Whether DeleteObject may release the resource now.
    virtual BOOL CanRelease() const { return TRUE; }

    BOOL IsSelected() const { return m_pFirstHolder != nullptr; }
    // Tells every device context holding this object to let go of it. A derived class
    // whose resource a context paints into calls it before that resource is destroyed.
    void ReleaseFromDCs();

    BOOL m_bCreated = FALSE;

private:
    friend class CDC;
    friend CGdiObject* GetStockObject(int nIndex);

    void AddSelection(CDC* pDC);
    void RemoveSelection(CDC* pDC);

    BOOL m_bStock = FALSE;
    // The contexts holding this object; never used for stock objects, which are shared.
    // Nearly always one at most: a pen or brush made for one draw is held by one context,
    // and holding it there costs no allocation.
    CDC* m_pFirstHolder = nullptr;
    std::vector<CDC*> m_moreHolders;
};

// The process-wide stock object for nIndex, or nullptr for an unknown index.
CGdiObject* GetStockObject(int nIndex);
