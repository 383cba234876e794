#pragma once
// Shared by the tests that run dravek-cli as a process.
#include <fstream>
#include <iterator>
#include <string>

// s quoted for a POSIX shell.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// The whole file, or nothing when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
