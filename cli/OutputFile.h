#pragma once
#include "SafeFile.h"

#include <string_view>

#include <string>
#include <string_view>

class CFileException;

// Where every output of the tool goes, written as it is made. "-" is standard output; any
// other name goes to CSafeFile, which writes a device, a FIFO or a listening socket in place
// and replaces a file only once every byte of the new one is on the disk. A failure is
// thrown as CCliError naming the file and the system's reason in the tool's words.
class COutputFile
{
public:
    explicit COutputFile(const std::string& path);
    // An output that was not committed is dropped: no temporary file stays.
    ~COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    void Write(std::string_view bytes);
    // Every byte on the disk, then the file in place of the old one.
    void Commit();

    // The file an archive writes through. It throws CFileException; Fail turns that into
    // the tool's message.
    CFile& File() { return m_file; }
    [[noreturn]] void Fail(const CFileException& e) const;

    // The whole output at once.
    static void Write(const std::string& path, std::string_view bytes);

    // The name a failure message gives the output at path.
    static std::string DisplayName(const std::string& path);

    // Refuses an empty output name.
    static void CheckName(const std::string& path);
    // Refuses an output that names the input file itself (the same file through any link):
    // writing it would lose the drawing before it is read.
    static void CheckNotInput(const std::string& output, const std::string& input);

private:
    std::string m_strPath;
    CSafeFile m_file;
};
