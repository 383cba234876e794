/*
 * Fills in a pen's attributes, with construction going through CreatePen.
 */
#include "Pen.h"

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    CreatePen(nPenStyle, nWidth, crColor);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // Tested before any assignment, so a refused pen stays unchanged.
    if (IsStockObject()) {
        return FALSE;
    }
    m_nStyle = nPenStyle;
    m_nWidth = nWidth;
    m_crColor = crColor;
    m_bCreated = TRUE;
    return TRUE;
}
