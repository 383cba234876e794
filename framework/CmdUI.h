#pragma once
#include "Types.h"

// What an update handler sees of one command's user-interface item: it may enable or
// disable it and set its check mark. The state it leaves is read back by the menu or
// tool bar that asked.
class CCmdUI
{
public:
    explicit CCmdUI(UINT nID) : m_nID(nID) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE)
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    virtual void SetCheck(int nCheck = 1)
    {
        m_nCheck = nCheck;
        m_bCheckChanged = TRUE;
    }

    UINT m_nID;
    BOOL m_bEnabled = FALSE;
    BOOL m_bEnableChanged = FALSE;
    int m_nCheck = 0;
    BOOL m_bCheckChanged = FALSE;
};
