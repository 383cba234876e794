#pragma once
#include "GdiObject.h"
#include "Types.h"

// Pen style codes, as stored in line records.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

// A pen: style, width and colour. Creation accepts any values, because the style of a
// line comes straight from a file: a style outside PS_SOLID..PS_NULL draws as a solid line
// but is kept as given. Widths 0 and 1 (and below) draw one pixel wide; the dashed styles
// apply only to such one-pixel pens, wider pens are solid.
class CPen : public CGdiObject
{
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);

    // Always succeeds, except on a stock pen.
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);

    int GetStyle() const { return m_nStyle; }
    int GetWidth() const { return m_nWidth; }
    COLORREF GetColor() const { return m_crColor; }

private:
    int m_nStyle = PS_SOLID;
    int m_nWidth = 0;
    COLORREF m_crColor = 0;
};
