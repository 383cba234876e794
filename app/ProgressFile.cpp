/*
 * Forwards reads, writes and seeks to the wrapped file and counts the bytes read and written,
 * calling the progress when a threshold is reached.
 */
#include "ProgressFile.h"

#include "FileProgress.h"

CProgressFile::CProgressFile(CFile& file, CFileProgress& progress)
    : m_file(file), m_progress(progress)
{
    // Failures of the archive name the file underneath.
    m_strFileName = file.GetFilePath();
}

UINT CProgressFile::Read(void* buffer, UINT count)
{
    const UINT nRead = m_file.Read(buffer, count);
    Passed(nRead);
    return nRead;
}

void CProgressFile::Write(const void* buffer, UINT count)
{
    m_file.Write(buffer, count);
    Passed(count);
}

std::uint64_t CProgressFile::Seek(std::int64_t offset, UINT from)
{
    return m_file.Seek(offset, from);
}

void CProgressFile::Passed(std::uint64_t nBytes)
{
    m_nPassed += nBytes;
    if (m_nPassed >= m_nNextStep) {
        // Counted from the current total, so a single 5 MB block gives one step and the next is
        // due at 6 MB.
        m_nNextStep = m_nPassed + kStepBytes;
        m_progress.Step(m_nPassed);
    }
}
