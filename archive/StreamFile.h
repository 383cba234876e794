#pragma once
#include "File.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a stream (a pipe, a FIFO, a device) held, read to its end and kept in memory so
// that it can be read like a file with a length. The bytes lie in blocks of kBlockSize:
// holding them costs their size and at most one block more, never a copy of them all.
class CStreamFile : public CFile
{
public:
    static constexpr size_t kBlockSize = size_t(1) << 20;

    CStreamFile() = default;

    // Reads source from where it stands to its end, taking the source's name. FALSE when
    // it holds more than nMaxBytes: what was read is dropped, and the rest is left unread.
    // Failures of the source are thrown as it throws them; no memory, as CMemoryException.
    BOOL ReadFrom(CFile& source, std::uint64_t nMaxBytes);

    BOOL Open(const std::string&, UINT, CFileException* = nullptr) override { return FALSE; }
    UINT Read(void* buffer, UINT count) override;
    std::uint64_t Seek(std::int64_t offset, UINT from) override;
    std::uint64_t GetPosition() const override { return m_nPosition; }
    std::uint64_t GetLength() const override { return m_nLength; }
    void Flush() override {}
    void Close() override {}
    BOOL IsStream() const override { return FALSE; }

private:
    std::vector<std::unique_ptr<BYTE[]>> m_blocks;
    std::uint64_t m_nLength = 0;
    std::uint64_t m_nPosition = 0;
};
