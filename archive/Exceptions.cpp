/*
 * Turns failure causes into fixed texts and system error numbers into CFileException causes. CFile
 * passes errno through ErrnoToCause when it builds an exception, and what() later picks the text
 * from the stored cause. The texts are string literals, so nothing is allocated and the pointer
 * outlives the exception.
 */
#include "ArchiveException.h"
#include "FileException.h"

#include <cerrno>

const char* CArchiveException::what() const noexcept
{
    switch (m_cause) {
    case endOfFile:
        return "unexpected end of file";
    case badIndex:
        return "bad object reference";
    case badClass:
        return "unexpected object class";
    case badSchema:
        return "unexpected object version";
    // Raised by an attempt to write to a loading archive; writeOnly is the reverse.
    case readOnly:
        return "archive is read-only";
    case writeOnly:
        return "archive is write-only";
    default:
        return "archive error";
    }
}

const char* CFileException::what() const noexcept
{
    switch (m_cause) {
    case fileNotFound:
        return "file not found";
    case badPath:
        return "invalid path";
    case tooManyOpenFiles:
        return "too many open files";
    case accessDenied:
        return "access denied";
    case diskFull:
        return "disk full";
    case hardIO:
        return "input/output error";
    case sharingViolation:
    case lockViolation:
        return "file is locked";
    case endOfFile:
        return "unexpected end of file";
    case badSeek:
        return "seek failed";
    default:
        return "file error";
    }
}

int CFileException::ErrnoToCause(int osError)
{
    switch (osError) {
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
        return accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    case EIO:
        return hardIO;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    // Numbers without a case, EBADF among them, end here, and what() then says "file error".
    default:
        return genericException;
    }
}
