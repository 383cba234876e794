#pragma once
// Tool bar resources: button size, image strip and button order, left to right.
#include "MainMenu.h"
#include "Types.h"

#include <span>

struct CToolBarEntry
{
    UINT nID;
    int cxButton;
    int cyButton;
    // One image per button that is not a separator, side by side in button order.
    const char* pszImage;
    std::span<const UINT> buttons; // ID_SEPARATOR for a separator
};

// The standard tool bar (IDR_MAINFRAME), the graphic tools (IDR_GRAPHBAR) and the colours
// (IDR_COLORBAR), in that order.
std::span<const CToolBarEntry> GetToolBars();
// The tool bar resource nID; null when there is none.
const CToolBarEntry* FindToolBar(UINT nID);
