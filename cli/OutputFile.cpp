#include "OutputFile.h"

#include "CliError.h"
#include "FdWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
[[noreturn]] void Fail(const std::string& path, const std::string& cause)
{
    throw CCliError("cannot write " + COutputFile::DisplayName(path) + ": " + cause);
}

[[noreturn]] void FailErrno(const std::string& path, int error)
{
    Fail(path, std::strerror(error));
}

// Writes bytes down an open stream and closes it, checking each step.
void WriteStreamAndClose(const std::string& path, int fd, const QByteArray& bytes)
{
    int error = CFdWriter::WriteAll(fd, bytes.constData(), size_t(bytes.size()));
    if (error == 0) {
        error = CFdWriter::SyncStream(fd);
    }
    const int closeError = CFdWriter::CloseChecked(fd);
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        FailErrno(path, error);
    }
}

// A listening Unix socket takes the output as a client connection.
int ConnectSocket(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        FailErrno(path, ENAMETOOLONG);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailErrno(path, errno);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(fd);
        FailErrno(path, error);
    }
    return fd;
}

// Opens an existing device or FIFO for writing where it is, without truncating anything;
// -1 when the path turned out to name a regular file after all.
int OpenStream(const std::string& path)
{
    int fd = -1;
    do {
        // Blocks on a FIFO until its reader opens it, as any writer does.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FailErrno(path, errno);
    }
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Replaced by a file since it was looked at: that gets the safe replacement.
        ::close(fd);
        return -1;
    }
    return fd;
}

// Why a temporary file next to path cannot be created, in the words reading failures use.
std::string OpenCause(const QString& name, const QSaveFile& file)
{
    const QFileInfo info(name);
    if (!info.absoluteDir().exists()) {
        return "not found";
    }
    if (info.isDir()) {
        return "is a directory";
    }
    if ((info.exists() && !info.isWritable()) || !QFileInfo(info.absolutePath()).isWritable()) {
        return "access denied";
    }
    const QString reason = file.errorString();
    return reason.isEmpty() ? "write error" : reason.toLocal8Bit().toStdString();
}

// A regular file or a new one: a temporary file in the same folder, synced, then renamed
// over the target.
void WriteReplacing(const std::string& path, const QByteArray& bytes)
{
    const QString name = QString::fromLocal8Bit(path.c_str());
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        Fail(path, OpenCause(name, file));
    }
    // Written on the descriptor itself, so that each failure keeps its errno and nothing
    // waits in a buffer whose failed flush commit() would not report. An uncommitted
    // QSaveFile removes its temporary file when it goes.
    int error = CFdWriter::WriteAll(file.handle(), bytes.constData(), size_t(bytes.size()));
    if (error == 0 && ::fsync(file.handle()) != 0) {
        error = errno;
    }
    if (error == 0 && !file.flush()) {
        error = EIO;
    }
    if (error != 0) {
        FailErrno(path, error);
    }
    errno = 0;
    if (!file.commit()) {
        const int commitError = errno;
        const QString reason = file.errorString();
        Fail(path, commitError != 0   ? std::string(std::strerror(commitError))
                   : reason.isEmpty() ? std::string("write error")
                                      : reason.toLocal8Bit().toStdString());
    }
}
} // namespace

std::string COutputFile::DisplayName(const std::string& path)
{
    return path == "-" ? std::string("standard output") : path;
}

void COutputFile::Write(const std::string& path, const QByteArray& bytes)
{
    if (path == "-") {
        WriteStreamAndClose(path, STDOUT_FILENO, bytes);
        return;
    }
    struct stat st = {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            Fail(path, "is a directory");
        }
        const int fd = S_ISSOCK(st.st_mode) ? ConnectSocket(path) : OpenStream(path);
        if (fd >= 0) {
            WriteStreamAndClose(path, fd, bytes);
            return;
        }
    }
    WriteReplacing(path, bytes);
}
