/*
 * Holds the key combinations and the command each stands for, handed out whole as a span. Undo,
 * cut, copy and paste have two combinations each.
 */
#include "Accelerators.h"

#include "resource.h"

namespace {
constexpr BYTE kKey = FVIRTKEY | FNOINVERT;

const CAccelEntry kAccelerators[] = {
    {kKey | FCONTROL, 'C', ID_EDIT_COPY},
    {kKey | FCONTROL, 'N', ID_FILE_NEW},
    {kKey | FCONTROL, 'O', ID_FILE_OPEN},
    {kKey | FCONTROL, 'S', ID_FILE_SAVE},
    {kKey | FCONTROL, 'V', ID_EDIT_PASTE},
    {kKey | FALT, VK_BACK, ID_EDIT_UNDO},
    {kKey, VK_DELETE, ID_EDIT_REMOVE},
    {kKey | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {kKey, VK_F6, ID_NEXT_PANE},
    {kKey | FSHIFT, VK_F6, ID_PREV_PANE},
    {kKey | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {kKey | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {kKey | FCONTROL, 'X', ID_EDIT_CUT},
    {kKey | FCONTROL, 'Z', ID_EDIT_UNDO},
};
} // namespace

std::span<const CAccelEntry> GetAcceleratorTable()
{
    // The array has static storage, so the span stays valid after the call.
    return kAccelerators;
}
