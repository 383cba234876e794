#pragma once
#include "Exception.h"

#include <string>

// A failure of the object archive: a stored class the program lacks or that is not the
// expected one, a reference to something not read before, or data that ends too soon.
class CArchiveException : public CException
{
public:
    enum
    {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema
    };

    explicit CArchiveException(int cause = none, std::string fileName = {})
        : m_cause(cause), m_strFileName(std::move(fileName))
    {
    }
    const char* what() const noexcept override;

    int m_cause;
    std::string m_strFileName;
};
