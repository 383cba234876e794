/*
 * Wraps write, fsync and close so that each returns an errno value instead of throwing; WriteAll
 * repeats write until every byte is taken.
 */
#include "FdWriter.h"

#include <unistd.h>

#include <cerrno>

int CFdWriter::WriteAll(int fd, const void* pData, size_t nSize)
{
    const char* p = static_cast<const char*>(pData);
    while (nSize > 0) {
        const ssize_t n = ::write(fd, p, nSize);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A result of 0 sets no errno; returning EIO keeps the loop from spinning forever.
        if (n == 0) {
            return EIO;
        }
        p += n;
        nSize -= size_t(n);
    }
    return 0;
}

int CFdWriter::SyncStream(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == EOPNOTSUPP) {
        return 0;
    }
    return errno;
}

int CFdWriter::CloseChecked(int fd)
{
    if (::close(fd) == 0 || errno == EINTR) {
        return 0; // Linux releases the descriptor even when interrupted.
    }
    return errno;
}
