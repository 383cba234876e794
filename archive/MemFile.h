#pragma once
#include "File.h"

#include <vector>

// A file held in memory, growing in steps of nGrowBytes as it is written.
class CMemFile : public CFile
{
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    // A file that starts with a copy of these bytes, positioned at its start.
    CMemFile(const void* data, size_t size);

    BOOL Open(const std::string&, UINT, CFileException* = nullptr) override { return FALSE; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    std::uint64_t Seek(std::int64_t offset, UINT from) override;
    std::uint64_t GetPosition() const override { return m_nPosition; }
    std::uint64_t GetLength() const override { return m_data.size(); }
    void Flush() override {}
    void Close() override {}
    BOOL IsStream() const override { return FALSE; }

    const std::vector<BYTE>& GetData() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    size_t m_nPosition = 0;
    UINT m_nGrowBytes;
};
