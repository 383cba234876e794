/*
 * Keeps the tool bar descriptions as constant tables: each entry of kToolBars refers to one of the
 * button arrays, and both functions hand out a view of, or a pointer into, that same static table,
 * so their results stay valid for the whole run.
 */
#include "Toolbars.h"

#include "resource.h"

namespace {
const UINT kStandardButtons[] = {
    ID_FILE_NEW,  ID_FILE_OPEN,  ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_CUT,
    ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_APP_ABOUT,
};

// Triangle and rectangle come before the circle here, unlike the menu.
const UINT kGraphButtons[] = {
    ID_TOOL_LINE, ID_TOOL_TRIANGLE, ID_TOOL_RECT, ID_TOOL_CIRCLE, ID_TOOL_BITMAP,
};

const UINT kColorButtons[] = {
    ID_COLOR_WHITE, ID_COLOR_GRAY,   ID_COLOR_BLACK,   ID_COLOR_RED,  ID_COLOR_GREEN,
    ID_COLOR_BLUE,  ID_COLOR_YELLOW, ID_COLOR_MAGENTA, ID_COLOR_CYAN,
};

const CToolBarEntry kToolBars[] = {
    {IDR_MAINFRAME, 16, 15, ":/res/images/toolbar128.png", kStandardButtons},
    {IDR_GRAPHBAR, 32, 32, ":/res/images/toolbar130.png", kGraphButtons},
    {IDR_COLORBAR, 32, 32, ":/res/images/toolbar135.png", kColorButtons},
};
} // namespace

std::span<const CToolBarEntry> GetToolBars()
{
    return kToolBars;
}

// A linear search: IDR_COLORBAR, for instance, fails two comparisons and gives the third entry's
// address.
const CToolBarEntry* FindToolBar(UINT nID)
{
    for (const CToolBarEntry& bar : kToolBars) {
        if (bar.nID == nID) {
            return &bar;
        }
    }
    return nullptr;
}
