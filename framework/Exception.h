#pragma once
#include <exception>

// The root of the framework's exceptions. They carry a cause code rather than text, so
// that the application chooses the words it shows.
class CException : public std::exception
{
public:
    const char* what() const noexcept override { return "DRAVEK exception"; }
};

class CMemoryException : public CException
{
public:
    const char* what() const noexcept override { return "out of memory"; }
};
