#pragma once
#include "File.h"

#include <cstdint>
#include <string>

// A file being written to replace a user's file. A regular file (or a new one) is written
// as a temporary file in the same folder that takes the target's name only once every byte
// is on the disk, so a failure leaves the old file as it was and no temporary behind; a
// symbolic link is followed and its target replaced. A target that exists and is not a
// regular file (a device, a FIFO, a listening Unix socket, which takes the bytes as a client
// connection) is written in place as a stream: renaming over it would replace the node. A
// directory is refused (EISDIR). Bytes go straight down the descriptor, so whoever writes
// holds the only buffer. Every failure throws CFileException carrying the errno of the call
// that failed, for the caller to word. This is the one writer of a user's file: the editor's
// save and every output of the tool come here.
class CSafeFile : public CFile
{
public:
    enum StreamOpen
    {
        waitForReader,    // a FIFO's open waits for its reader, as any writer's does, and
                          // a socket's connect for room in its queue
        failWithoutReader // a FIFO that nobody reads fails at once (ENXIO), a socket whose
                          // queue is full too (EAGAIN)
    };

    CSafeFile() = default;
    ~CSafeFile() override;
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Opens path for writing as above.
    void Create(const std::string& path, StreamOpen streamOpen = waitForReader);
    // Takes fd, a stream already open (standard output, a connected socket), written in
    // place and closed by Commit.
    void Adopt(int fd, const std::string& name);

    UINT Read(void*, UINT) override { return 0; }
    void Write(const void* buffer, UINT count) override;
    void WriteBytes(const void* buffer, size_t count);
    std::uint64_t Seek(std::int64_t offset, UINT from) override;
    std::uint64_t GetPosition() const override { return m_nWritten; }
    std::uint64_t GetLength() const override { return m_nWritten; }
    void Flush() override {}
    // Commit, for the archive's and the framework's way of finishing a file.
    void Close() override { Commit(); }

    // Syncs the bytes to the disk once, closes, and puts the file in place of the target.
    void Commit();
    // Drops what was written: the temporary file is removed; a stream is closed.
    void Abort() noexcept;

    BOOL IsReplacing() const { return !m_strTemp.empty(); }

private:
    [[noreturn]] void Throw(int osError) const;

    int m_fd = -1;
    std::string m_strTemp;   // the temporary file while replacing; empty for a stream
    std::string m_strTarget; // what the temporary file will be renamed to
    std::uint64_t m_nWritten = 0;
};
