/*
 * Reads and writes the bytes of one vector through a single position. A write leaves that position
 * after its last byte, so reading the data back takes a Seek first. Seek may go past the end, and
 * Read and Write both cope with that.
 */
#include "MemFile.h"

#include "Exception.h"
#include "FileException.h"

#include <algorithm>
#include <cstring>
#include <new>

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes == 0 ? 1024 : nGrowBytes) {}

CMemFile::CMemFile(const void* data, size_t size)
    : m_data(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size),
      m_nGrowBytes(1024)
{
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    // A position past the end gives 0 here; the bare subtraction would wrap to a huge size.
    size_t available = m_nPosition < m_data.size() ? m_data.size() - m_nPosition : 0;
    size_t n = std::min<size_t>(count, available);
    if (n > 0) {
        std::memcpy(buffer, m_data.data() + m_nPosition, n);
        m_nPosition += n;
    }
    return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0) {
        return;
    }
    size_t end = m_nPosition + count;
    try {
        if (end > m_data.capacity()) {
            // Rounds up to whole steps: with steps of 1024 and a capacity of 2048, an end of 2049
            // gives 3072, which doubling raises to 4096.
            size_t steps = (end + m_nGrowBytes - 1) / m_nGrowBytes;
            // Grow geometrically beyond the first steps so large drawings stay linear.
            m_data.reserve(std::max(steps * m_nGrowBytes, m_data.capacity() * 2));
        }
        // Also fills with zeros the gap left by seeking past the old end.
        if (end > m_data.size()) {
            m_data.resize(end);
        }
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    std::memcpy(m_data.data() + m_nPosition, buffer, count);
    m_nPosition = end;
}

std::uint64_t CMemFile::Seek(std::int64_t offset, UINT from)
{
    std::int64_t base = from == begin     ? 0
                        : from == current ? std::int64_t(m_nPosition)
                                          : std::int64_t(m_data.size());
    std::int64_t pos = base + offset;
    if (pos < 0) {
        throw CFileException(CFileException::badSeek, 0, {});
    }
    m_nPosition = size_t(pos);
    return m_nPosition;
}
