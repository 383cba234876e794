#pragma once
#include "Object.h"
#include "Types.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A file on disk, opened for reading or for writing. Failures throw CFileException.
// Derived classes (CMemFile) keep their bytes elsewhere.
class CFile : public CObject
{
public:
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        // Opening for reading does not wait for a FIFO's writer; reads wait as usual.
        modeNoBlock = 0x4000,
    };
    enum SeekPosition
    {
        begin = 0,
        current = 1,
        end = 2
    };

    CFile() = default;
    // Opens the file; throws CFileException when it cannot.
    CFile(const std::string& path, UINT openFlags);
    ~CFile() override;

    // Opens the file; returns FALSE and fills *pError (when given) when it cannot.
    virtual BOOL Open(const std::string& path, UINT openFlags,
                      class CFileException* pError = nullptr);
    // Reads from an open descriptor (standard input, say), which the file then owns and
    // closes; name is what failures report. FALSE when it cannot be read from.
    BOOL Attach(int fd, const std::string& name, class CFileException* pError = nullptr);
    // TRUE for an open pipe, FIFO, socket or device: it has no length (GetLength is 0)
    // and can only be read as a stream, to its end. FALSE for a regular file.
    virtual BOOL IsStream() const;
    // Reads up to count bytes; returns how many were read, fewer only at the end.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual std::uint64_t Seek(std::int64_t offset, UINT from);
    virtual std::uint64_t GetPosition() const;
    virtual std::uint64_t GetLength() const;
    virtual void Flush();
    virtual void Close();

    const std::string& GetFilePath() const { return m_strFileName; }

protected:
    std::string m_strFileName;

private:
    void ThrowErrno(int osError) const;
    std::FILE* m_pStream = nullptr;
};
