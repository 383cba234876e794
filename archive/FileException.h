#pragma once
#include "Exception.h"

#include <string>

// A failure of a file operation, with the cause in the framework's terms and the
// operating system's error number.
class CFileException : public CException
{
public:
    enum
    {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, int osError = 0, std::string fileName = {})
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
    {
    }
    const char* what() const noexcept override;

    // The cause that an errno value stands for.
    static int ErrnoToCause(int osError);

    int m_cause;
    int m_lOsError;
    std::string m_strFileName;
};
