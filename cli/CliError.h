#pragma once
#include <stdexcept>
#include <string>

// A failure the tool reports as one line on stderr before it exits with status 1: the file
// concerned and the cause, in plain words.
class CCliError : public std::runtime_error
{
public:
    explicit CCliError(const std::string& message) : std::runtime_error(message) {}
};
