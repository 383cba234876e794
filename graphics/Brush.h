#pragma once
#include "GdiObject.h"
#include "Types.h"

// Brush style codes.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGBRUSH
{
    UINT lbStyle;
    COLORREF lbColor;
    LONG lbHatch; // unused: no hatched brushes
};

// A solid brush, or a hollow one that fills nothing.
class CBrush : public CGdiObject
{
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor);

    BOOL CreateSolidBrush(COLORREF crColor);
    // Solid and hollow styles only; FALSE for any other style.
    BOOL CreateBrushIndirect(const LOGBRUSH* pLogBrush);

    UINT GetStyle() const { return m_nStyle; }
    COLORREF GetColor() const { return m_crColor; }
    BOOL IsHollow() const { return m_nStyle == BS_NULL; }

private:
    UINT m_nStyle = BS_SOLID;
    COLORREF m_crColor = 0;
};
