#pragma once
#include "File.h"

#include <cstdint>

class CFileProgress;

// A file read or written through another, which tells a progress how many bytes have
// passed, every kStepBytes or so: often enough for the bar to move and events to be let
// through, rarely enough to cost nothing next to the bytes themselves.
class CProgressFile : public CFile
{
public:
    static constexpr std::uint64_t kStepBytes = 1024 * 1024;

    // Both must outlive this file, which neither opens nor closes file.
    CProgressFile(CFile& file, CFileProgress& progress);

    BOOL IsStream() const override { return m_file.IsStream(); }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    std::uint64_t Seek(std::int64_t offset, UINT from) override;
    std::uint64_t GetPosition() const override { return m_file.GetPosition(); }
    std::uint64_t GetLength() const override { return m_file.GetLength(); }
    void Flush() override { m_file.Flush(); }
    // The file underneath is closed (or committed) by its owner.
    void Close() override {}

private:
    void Passed(std::uint64_t nBytes);

    CFile& m_file;
    CFileProgress& m_progress;
    std::uint64_t m_nPassed = 0;
    std::uint64_t m_nNextStep = kStepBytes;
};
