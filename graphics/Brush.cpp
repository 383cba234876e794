/*
 * Every way of creating a brush ends in one check that accepts only solid and null styles on
 * non-stock objects; a refusal leaves the brush unchanged.
 */
#include "Brush.h"

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    const LOGBRUSH logBrush{BS_SOLID, crColor, 0};
    return CreateBrushIndirect(&logBrush);
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* pLogBrush)
{
    if (IsStockObject() || pLogBrush == nullptr ||
        (pLogBrush->lbStyle != BS_SOLID && pLogBrush->lbStyle != BS_NULL)) {
        return FALSE;
    }
    m_nStyle = pLogBrush->lbStyle;
    m_crColor = pLogBrush->lbColor;
    m_bCreated = TRUE;
    return TRUE;
}
