/*
 * Tracks which device contexts hold each drawing object, and builds the stock objects.
 * AddSelection and RemoveSelection maintain the list of holders, and ReleaseFromDCs walks it to
 * call them back, at the latest from the destructor. Stock objects stay out of the list, so
 * contexts share them without writing to them.
 */
#include "GdiObject.h"

#include "Brush.h"
#include "DC.h"
#include "Pen.h"

#include <algorithm>

CGdiObject::~CGdiObject()
{
    ReleaseFromDCs();
}

BOOL CGdiObject::DeleteObject()
{
    if (m_bStock || !m_bCreated || !CanRelease()) {
        return FALSE;
    }
    ReleaseResource();
    m_bCreated = FALSE;
    return TRUE;
}

void CGdiObject::ReleaseFromDCs()
{
    // The context removes itself from the list while we walk a copy.
    CDC* const pFirst = m_pFirstHolder;
    const std::vector<CDC*> more = m_moreHolders;
    if (pFirst != nullptr) {
        pFirst->OnGdiObjectDestroyed(this);
    }
    for (CDC* pDC : more) {
        pDC->OnGdiObjectDestroyed(this);
    }
    // With the list emptied a second call does nothing, as when a derived destructor has released
    // the object before the base one runs.
    m_pFirstHolder = nullptr;
    m_moreHolders.clear();
}

void CGdiObject::AddSelection(CDC* pDC)
{
    if (m_bStock) {
        return;
    }
    // A context is listed once however often it selects the object, so one RemoveSelection clears
    // it.
    if (m_pFirstHolder == nullptr) {
        m_pFirstHolder = pDC;
    } else if (m_pFirstHolder != pDC &&
               std::find(m_moreHolders.begin(), m_moreHolders.end(), pDC) == m_moreHolders.end()) {
        m_moreHolders.push_back(pDC);
    }
}

void CGdiObject::RemoveSelection(CDC* pDC)
{
    // Stock objects are shared by every context and are never written after they are made.
    if (m_bStock) {
        return;
    }
    if (m_pFirstHolder == pDC) {
        if (m_moreHolders.empty()) {
            m_pFirstHolder = nullptr;
        } else {
            // The last extra holder moves into the first slot, which is therefore null only when
            // nothing holds the object; IsSelected relies on that.
            m_pFirstHolder = m_moreHolders.back();
            m_moreHolders.pop_back();
        }
        return;
    }
    m_moreHolders.erase(std::remove(m_moreHolders.begin(), m_moreHolders.end(), pDC),
                        m_moreHolders.end());
}

namespace {
CGdiObject* MakeHollowBrush()
{
    CBrush* pBrush = new CBrush;
    const LOGBRUSH logBrush{BS_NULL, 0, 0};
    pBrush->CreateBrushIndirect(&logBrush);
    return pBrush;
}
} // namespace

// The array order must match the index constants: entry 5 is the hollow brush, entry 7 is
// BLACK_PEN, and index 9 is already out of range.
CGdiObject* GetStockObject(int nIndex)
{
    // Made once and never destroyed, so they outlive every context that selects them.
    static CGdiObject* const s_stock[] = {
        new CBrush(RGB(255, 255, 255)),
        new CBrush(RGB(192, 192, 192)),
        new CBrush(RGB(128, 128, 128)),
        new CBrush(RGB(64, 64, 64)),
        new CBrush(RGB(0, 0, 0)),
        MakeHollowBrush(),
        new CPen(PS_SOLID, 0, RGB(255, 255, 255)),
        new CPen(PS_SOLID, 0, RGB(0, 0, 0)),
        new CPen(PS_NULL, 0, RGB(0, 0, 0)),
    };
    static const bool s_marked = [] {
        for (CGdiObject* pObject : s_stock) {
            pObject->m_bStock = TRUE;
        }
        return true;
    }();
    (void)s_marked;
    if (nIndex < 0 || nIndex >= int(sizeof(s_stock) / sizeof(s_stock[0]))) {
        return nullptr;
    }
    return s_stock[nIndex];
}
