#include "SafeFile.h"

#include "FdWriter.h"
#include "FileException.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// As many links as the kernel follows in one path before it says ELOOP.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file that writing path replaces: path with every symbolic link at its end followed,
// also one that points at nothing yet. Returns 0, or the errno that stops it.
int ResolveTarget(const std::string& path, std::string& target, struct stat& st, bool& exists)
{
    target = path;
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            exists = false;
            // A folder that is missing or is no folder fails here as the open would.
            struct stat folder = {};
            if (::stat(FolderOf(target).c_str(), &folder) != 0) {
                return errno;
            }
            return S_ISDIR(folder.st_mode) ? 0 : ENOTDIR;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return 0;
        }
        if (links == kMaxLinks) {
            return ELOOP;
        }
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) {
            return errno;
        }
        const std::string next(link.data(), size_t(n));
        target = !next.empty() && next[0] == '/' ? next : FolderOf(target) + "/" + next;
    }
}

// Writes to a stream block as usual once it is open, whatever its open waited for.
int ClearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return errno;
    }
    return 0;
}

// A listening Unix socket takes the bytes as a client connection. Without waiting, a socket
// whose queue of connections is full fails at once (EAGAIN) as a FIFO nobody reads does.
// Returns the descriptor, or -1 with errno set.
int ConnectSocket(const std::string& path, bool bWait)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (bWait ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) {
        return -1;
    }
    // A connect interrupted before the server took it is asked again; one taken meanwhile
    // says it is connected.
    int error = 0;
    for (bool bAgain = false;; bAgain = true) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
            (bAgain && errno == EISCONN)) {
            error = 0;
            break;
        }
        error = errno;
        if (error != EINTR) {
            break;
        }
    }
    if (error == 0 && !bWait) {
        error = ClearNonBlocking(fd);
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A name no file in the folder has yet, created; -1 with errno set when none can be.
int CreateTemporary(const std::string& target, std::string& name)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
            random = std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull + std::uint64_t(attempt);
        }
        name = target + ".";
        for (int i = 0; i < 6; ++i, random /= 36) {
            name += kDigits[random % 36];
        }
        // 0666 less the umask, as any new file gets.
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}
} // namespace

CSafeFile::~CSafeFile()
{
    Abort();
}

void CSafeFile::Throw(int osError) const
{
    throw CFileException(CFileException::ErrnoToCause(osError), osError, m_strFileName);
}

void CSafeFile::Create(const std::string& path, StreamOpen streamOpen)
{
    Abort();
    m_strFileName = path;
    m_nWritten = 0;
    struct stat st = {};
    bool exists = false;
    std::string target;
    if (const int error = ResolveTarget(path, target, st, exists); error != 0) {
        Throw(error);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        Throw(EISDIR);
    }
    if (exists && S_ISSOCK(st.st_mode)) {
        const int fd = ConnectSocket(target, streamOpen == waitForReader);
        if (fd < 0) {
            Throw(errno);
        }
        m_fd = fd;
        return;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
        if (streamOpen == failWithoutReader) {
            flags |= O_NONBLOCK;
        }
        int fd = -1;
        do {
            fd = ::open(target.c_str(), flags);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            Throw(errno);
        }
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            if (const int error = (flags & O_NONBLOCK) ? ClearNonBlocking(fd) : 0; error != 0) {
                ::close(fd);
                Throw(error);
            }
            m_fd = fd;
            return;
        }
        // Replaced by a regular file since it was looked at: that gets the safe replacement.
        ::close(fd);
        st = opened;
    }
    // A file the user may not write is not replaced behind his back, though the folder
    // would allow it.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        Throw(errno);
    }
    std::string temp;
    const int fd = CreateTemporary(target, temp);
    if (fd < 0) {
        Throw(errno);
    }
    m_fd = fd;
    m_strTemp = temp;
    m_strTarget = target;
    // The new file keeps the permissions of the one it replaces.
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
        const int error = errno;
        Abort();
        Throw(error);
    }
}

void CSafeFile::Adopt(int fd, const std::string& name)
{
    Abort();
    m_strFileName = name;
    m_nWritten = 0;
    m_fd = fd;
}

void CSafeFile::Write(const void* buffer, UINT count)
{
    WriteBytes(buffer, count);
}

void CSafeFile::WriteBytes(const void* buffer, size_t count)
{
    if (count == 0) {
        return;
    }
    if (m_fd < 0) {
        Throw(EBADF);
    }
    if (const int error = CFdWriter::WriteAll(m_fd, buffer, count); error != 0) {
        Throw(error);
    }
    m_nWritten += count;
}

std::uint64_t CSafeFile::Seek(std::int64_t, UINT)
{
    throw CFileException(CFileException::badSeek, ESPIPE, m_strFileName);
}

void CSafeFile::Commit()
{
    if (m_fd < 0) {
        return;
    }
    // One sync: once it returns, every byte is on the disk, and only then is the old
    // file replaced.
    int error = CFdWriter::SyncStream(m_fd);
    const int closeError = CFdWriter::CloseChecked(m_fd);
    m_fd = -1;
    if (error == 0) {
        error = closeError;
    }
    if (error == 0 && !m_strTemp.empty() && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        Abort();
        Throw(error);
    }
    m_strTemp.clear();
}

void CSafeFile::Abort() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}
