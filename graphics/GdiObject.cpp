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
    const std::vector<CDC*> holders = m_selectedIn;
    for (CDC* pDC : holders) {
        pDC->OnGdiObjectDestroyed(this);
    }
    m_selectedIn.clear();
}

void CGdiObject::AddSelection(CDC* pDC)
{
    if (m_bStock) {
        return;
    }
    if (std::find(m_selectedIn.begin(), m_selectedIn.end(), pDC) == m_selectedIn.end()) {
        m_selectedIn.push_back(pDC);
    }
}

void CGdiObject::RemoveSelection(CDC* pDC)
{
    // Stock objects are shared by every context and are never written after they are made.
    if (m_bStock) {
        return;
    }
    m_selectedIn.erase(std::remove(m_selectedIn.begin(), m_selectedIn.end(), pDC),
                       m_selectedIn.end());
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
