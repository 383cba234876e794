#pragma once
#include <cstddef>

// Whole buffers down a file descriptor, each failure kept as the errno of the call that
// failed, so that callers can say why in the system's own words. A return of 0 is success.
class CFdWriter
{
public:
    // Every byte to fd, going on after short and interrupted writes.
    static int WriteAll(int fd, const void* pData, size_t nSize);
    // fsync; pipes, sockets, terminals and character devices have nothing to sync and
    // count as done.
    static int SyncStream(int fd);
    // close, reporting a write error that the close brings to light.
    static int CloseChecked(int fd);
};
