#pragma once

// Shows the busy cursor for as long as it lives, however the scope is left. Put around
// long work only, never around a message box: the user must see that the box wants them.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
