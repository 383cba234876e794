#pragma once
// Shared by the tests that run dravek-cli as a process.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// s quoted for a POSIX shell.
inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// The shell command that runs the tool with args, its output to out and its errors to err.
inline std::string CliCommand(const std::vector<std::string>& args, const std::string& out,
                              const std::string& err)
{
    std::string command = Quote(DRAVEK_BINARY_DIR "/cli/dravek-cli");
    for (const std::string& a : args) {
        // Two appends: " " + std::string warns at -O3 in GCC 12 (-Wrestrict).
        command += ' ';
        command += Quote(a);
    }
    command += " >" + Quote(out) + " 2>" + Quote(err);
    return command;
}

// The whole file, or nothing when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
