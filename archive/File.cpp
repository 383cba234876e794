/*
 * Wraps a stdio stream as a file that is opened by path or taken over from a descriptor. Open and
 * Attach report failure by returning FALSE and filling an optional CFileException, while the
 * constructor and the transfer functions throw. Since stdio buffers writes, an error may appear
 * only in a later Flush, GetLength, Seek or Close. The destructor closes silently, so writers need
 * Close to learn of a late failure.
 */
#include "File.h"

#include "FileException.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile(const std::string& path, UINT openFlags)
{
    CFileException error;
    if (!Open(path, openFlags, &error)) {
        throw error;
    }
}

CFile::~CFile()
{
    if (m_pStream != nullptr) {
        std::fclose(m_pStream);
    }
}

BOOL CFile::Open(const std::string& path, UINT openFlags, CFileException* pError)
{
    if (m_pStream != nullptr) {
        Close();
    }
    m_strFileName = path;
    const char* mode = "rb";
    if (openFlags & modeCreate) {
        mode = (openFlags & modeReadWrite) ? "w+b" : "wb";
    } else if (openFlags & modeReadWrite) {
        // Without modeCreate, writing uses "r+b": the file must exist and its contents are not
        // truncated.
        mode = "r+b";
    } else if (openFlags & modeWrite) {
        mode = "r+b";
    }
    if (openFlags & modeNoBlock) {
        // Only the open must not wait: once open, reads block as for any file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
                m_pStream = ::fdopen(fd, "rb");
            }
            if (m_pStream == nullptr) {
                // close may overwrite errno, and the report below needs the reason the open
                // failed.
                const int osError = errno;
                ::close(fd);
                errno = osError;
            }
        }
    } else {
        m_pStream = std::fopen(path.c_str(), mode);
    }
    if (m_pStream != nullptr) {
        // A directory opens for reading on Linux; it is not a file.
        struct stat st;
        if (fstat(fileno(m_pStream), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fclose(m_pStream);
            m_pStream = nullptr;
            // Set after fclose, which may change errno itself; ErrnoToCause turns it into badPath.
            errno = EISDIR;
        }
    }
    if (m_pStream == nullptr) {
        int osError = errno;
        if (pError != nullptr) {
            *pError = CFileException(CFileException::ErrnoToCause(osError), osError, path);
        }
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::Attach(int fd, const std::string& name, CFileException* pError)
{
    if (m_pStream != nullptr) {
        Close();
    }
    m_strFileName = name;
    // fd belongs to this object from the call on: fclose closes it later, and a failure here
    // closes it at once. A negative fd is reported as EBADF.
    m_pStream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (m_pStream == nullptr) {
        const int osError = fd >= 0 ? errno : EBADF;
        if (fd >= 0) {
            ::close(fd);
        }
        if (pError != nullptr) {
            *pError = CFileException(CFileException::ErrnoToCause(osError), osError, name);
        }
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::IsStream() const
{
    struct stat st;
    return m_pStream != nullptr && fstat(fileno(m_pStream), &st) == 0 && !S_ISREG(st.st_mode);
}

void CFile::ThrowErrno(int osError) const
{
    throw CFileException(CFileException::ErrnoToCause(osError), osError, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_pStream == nullptr || count == 0) {
        return 0;
    }
    size_t n = std::fread(buffer, 1, count, m_pStream);
    // A short count without an error is the end of the file and is simply returned. On an error
    // the exception replaces the count, even if some bytes had arrived.
    if (n < count && std::ferror(m_pStream)) {
        ThrowErrno(errno);
    }
    return UINT(n);
}

void CFile::Write(const void* buffer, UINT count)
{
    if (count == 0) {
        return;
    }
    if (m_pStream == nullptr) {
        throw CFileException(CFileException::genericException, 0, m_strFileName);
    }
    if (std::fwrite(buffer, 1, count, m_pStream) != count) {
        ThrowErrno(errno);
    }
}

std::uint64_t CFile::Seek(std::int64_t offset, UINT from)
{
    // Any value other than begin or current counts from the end.
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    if (m_pStream == nullptr || fseeko(m_pStream, offset, whence) != 0) {
        throw CFileException(CFileException::badSeek, errno, m_strFileName);
    }
    return GetPosition();
}

std::uint64_t CFile::GetPosition() const
{
    if (m_pStream == nullptr) {
        return 0;
    }
    off_t pos = ftello(m_pStream);
    // ftello fails on a pipe, for example; the position then reads as 0.
    return pos < 0 ? 0 : std::uint64_t(pos);
}

std::uint64_t CFile::GetLength() const
{
    if (m_pStream == nullptr) {
        return 0;
    }
    // Bytes still in the stream's buffer are part of the file already.
    if (__fpending(m_pStream) > 0 && std::fflush(m_pStream) != 0) {
        ThrowErrno(errno);
    }
    struct stat st;
    if (fstat(fileno(m_pStream), &st) != 0) {
        return 0;
    }
    return std::uint64_t(st.st_size);
}

void CFile::Flush()
{
    if (m_pStream != nullptr && std::fflush(m_pStream) != 0) {
        ThrowErrno(errno);
    }
}

void CFile::Close()
{
    if (m_pStream != nullptr) {
        std::FILE* stream = m_pStream;
        // Cleared first because fclose gives up the stream even when it fails; neither the
        // destructor nor a second Close may touch it again.
        m_pStream = nullptr;
        // A failed close can be the first sign of a full disk: report it.
        if (std::fclose(stream) != 0) {
            ThrowErrno(errno);
        }
    }
}
