/*
 * Carries output bytes to a CSafeFile and turns its CFileExceptions into CCliErrors that name the
 * output. The constructor opens the target, writes follow, and Commit must come last. The static
 * checks on names work without an open file.
 */
#include "OutputFile.h"

#include "CliError.h"
#include "FileException.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
[[noreturn]] void Fail(const std::string& path, const std::string& cause)
{
    throw CCliError("cannot write " + COutputFile::DisplayName(path) + ": " + cause);
}

// The system's reason, in the words reading failures use where they have some.
std::string Cause(int error)
{
    switch (error) {
    case ENOENT:
        return "not found";
    case EISDIR:
        return "is a directory";
    case EACCES:
    case EPERM:
        return "access denied";
    default:
        // Code 0 means no system reason was recorded, and strerror would describe it as success.
        return error != 0 ? std::string(std::strerror(error)) : std::string("write error");
    }
}
} // namespace

COutputFile::COutputFile(const std::string& path) : m_strPath(path)
{
    // Checked before anything is created, so an empty name gets its own message.
    CheckName(path);
    if (path == "-") {
        m_file.Adopt(STDOUT_FILENO, path);
        return;
    }
    try {
        m_file.Create(path);
    } catch (const CFileException& e) {
        Fail(e);
    }
}

void COutputFile::Fail(const CFileException& e) const
{
    ::Fail(m_strPath, Cause(e.m_lOsError));
}

void COutputFile::Write(std::string_view bytes)
{
    try {
        m_file.WriteBytes(bytes.data(), bytes.size());
    } catch (const CFileException& e) {
        Fail(e);
    }
}

void COutputFile::Commit()
{
    try {
        m_file.Commit();
    } catch (const CFileException& e) {
        Fail(e);
    }
}

void COutputFile::Write(const std::string& path, std::string_view bytes)
{
    COutputFile file(path);
    file.Write(bytes);
    file.Commit();
}

std::string COutputFile::DisplayName(const std::string& path)
{
    if (path.empty()) {
        return "\"\"";
    }
    return path == "-" ? std::string("standard output") : path;
}

void COutputFile::CheckName(const std::string& path)
{
    if (path.empty()) {
        ::Fail(path, "the name is empty");
    }
}

void COutputFile::CheckNotInput(const std::string& output, const std::string& input)
{
    struct stat in = {};
    struct stat out = {};
    // stat follows symbolic links, so a link to the input counts as the input.
    if (::stat(input.c_str(), &in) != 0) {
        return; // reading it says why
    }
    // For "-" the open descriptor is examined, which catches standard output redirected to the
    // input. An output that does not exist yet fails here and passes the check. Device and inode
    // must both match, as inode numbers repeat across file systems.
    const int got = output == "-" ? ::fstat(STDOUT_FILENO, &out) : ::stat(output.c_str(), &out);
    if (got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        ::Fail(output, "the output is the input");
    }
}
