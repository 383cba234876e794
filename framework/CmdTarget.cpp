/*
 * The base target knows no command, so routing moves on.
 */
#include "CmdTarget.h"

BOOL CCmdTarget::OnCmdMsg(UINT, CCmdUI*)
{
    return FALSE;
}
