#pragma once
#include "CmdUI.h"
#include "Object.h"
#include "Types.h"

#include <span>

// A class that handles commands. Each one keeps a table of (command number, handler,
// update handler) and answers OnCmdMsg from it; the frame routes a command to the view,
// the document, itself and the application, in that order, until one answers.
class CCmdTarget : public CObject
{
public:
    // With pCmdUI null, runs the handler of nID; otherwise runs its update handler, or,
    // when there is a handler but no update handler, enables the item. Returns TRUE when
    // this target knows nID.
    virtual BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI);
};

template <class T> struct CCmdEntry
{
    UINT nID;
    void (T::*pfnCommand)();       // may be null: an update handler alone
    void (T::*pfnUpdate)(CCmdUI*); // may be null: always enabled
};

// Answers OnCmdMsg from a command table.
template <class T>
BOOL DispatchCmdMsg(T* pTarget, std::span<const CCmdEntry<T>> table, UINT nID, CCmdUI* pCmdUI)
{
    for (const CCmdEntry<T>& entry : table) {
        if (entry.nID != nID) {
            continue;
        }
        if (pCmdUI == nullptr) {
            if (entry.pfnCommand == nullptr) {
                continue;
            }
            (pTarget->*entry.pfnCommand)();
            return TRUE;
        }
        if (entry.pfnUpdate != nullptr) {
            (pTarget->*entry.pfnUpdate)(pCmdUI);
        } else {
            pCmdUI->Enable(TRUE);
        }
        return TRUE;
    }
    return FALSE;
}
