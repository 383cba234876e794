/*
 * Copies a source into blocks of one fixed size, then serves reads and seeks from them. Every
 * block but the last is full, so dividing a position by the block size gives its block, and the
 * remainder the offset there. Until ReadFrom has run, the length is 0 and Read returns nothing.
 */
#include "StreamFile.h"

#include "Exception.h"
#include "FileException.h"

#include <algorithm>
#include <cstring>
#include <new>

BOOL CStreamFile::ReadFrom(CFile& source, std::uint64_t nMaxBytes)
{
    m_blocks.clear();
    m_nLength = 0;
    m_nPosition = 0;
    m_strFileName = source.GetFilePath();
    for (;;) {
        const size_t used = size_t(m_nLength % kBlockSize);
        // Holds at the start and whenever the last block is full, so a source of exactly one block
        // ends with a second, empty one.
        if (used == 0) {
            try {
                m_blocks.push_back(std::unique_ptr<BYTE[]>(new BYTE[kBlockSize]));
            } catch (const std::bad_alloc&) {
                m_blocks.clear();
                m_nLength = 0;
                throw CMemoryException();
            }
        }
        const UINT n = source.Read(m_blocks.back().get() + used, UINT(kBlockSize - used));
        if (n == 0) {
            return TRUE;
        }
        m_nLength += n;
        // Checked after the bytes arrive, so a source of exactly nMaxBytes still passes.
        if (m_nLength > nMaxBytes) {
            m_blocks.clear();
            m_nLength = 0;
            return FALSE;
        }
    }
}

UINT CStreamFile::Read(void* buffer, UINT count)
{
    BYTE* p = static_cast<BYTE*>(buffer);
    UINT nRead = 0;
    while (nRead < count && m_nPosition < m_nLength) {
        const size_t block = size_t(m_nPosition / kBlockSize);
        const size_t offset = size_t(m_nPosition % kBlockSize);
        // Ten bytes from position 1048570 come as 6 from block 0, then 4 from block 1.
        const size_t n = size_t(std::min<std::uint64_t>(
            {std::uint64_t(count - nRead), kBlockSize - offset, m_nLength - m_nPosition}));
        std::memcpy(p + nRead, m_blocks[block].get() + offset, n);
        nRead += UINT(n);
        m_nPosition += n;
    }
    return nRead;
}

std::uint64_t CStreamFile::Seek(std::int64_t offset, UINT from)
{
    const std::int64_t base = from == begin     ? 0
                              : from == current ? std::int64_t(m_nPosition)
                                                : std::int64_t(m_nLength);
    const std::int64_t pos = base + offset;
    if (pos < 0) {
        throw CFileException(CFileException::badSeek, 0, m_strFileName);
    }
    // May lie past the end, where Read returns 0.
    m_nPosition = std::uint64_t(pos);
    return m_nPosition;
}
