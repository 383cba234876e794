/*
 * Turns a caught framework exception into a short translated phrase that a caller puts inside its
 * own message. ExceptionReason finds the exception's dynamic type, then hands the cause code of a
 * file or archive exception to the switch for that class. Nothing is stored between calls, and an
 * unlisted cause or type still gets a general phrase, so the result is never left without words.
 */
#include "FrameworkTexts.h"

#include "ArchiveException.h"
#include "Exception.h"
#include "FileException.h"

namespace {
// Not a member, so it names CFrameworkTexts::tr to keep its phrases in the same translation
// context as the others. nCause must come from a CArchiveException, as file causes are a separate
// enumeration.
QString ArchiveCauseReason(int nCause)
{
    switch (nCause) {
    case CArchiveException::endOfFile:
        return CFrameworkTexts::tr("unexpected end of file");
    case CArchiveException::badIndex:
        return CFrameworkTexts::tr("bad object reference");
    case CArchiveException::badClass:
        return CFrameworkTexts::tr("unexpected object class");
    case CArchiveException::badSchema:
        return CFrameworkTexts::tr("unexpected object version");
    case CArchiveException::readOnly:
        return CFrameworkTexts::tr("archive is read-only");
    case CArchiveException::writeOnly:
        return CFrameworkTexts::tr("archive is write-only");
    default:
        return CFrameworkTexts::tr("archive error");
    }
}
} // namespace

QString CFrameworkTexts::FileCauseReason(int nCause)
{
    switch (nCause) {
    case CFileException::fileNotFound:
        return tr("file not found");
    case CFileException::badPath:
        return tr("invalid path");
    case CFileException::tooManyOpenFiles:
        return tr("too many open files");
    case CFileException::accessDenied:
        return tr("access denied");
    case CFileException::diskFull:
        return tr("disk full");
    case CFileException::hardIO:
        return tr("input/output error");
    // Both causes give one phrase.
    case CFileException::sharingViolation:
    case CFileException::lockViolation:
        return tr("file is locked");
    case CFileException::endOfFile:
        return tr("unexpected end of file");
    case CFileException::badSeek:
        return tr("seek failed");
    default:
        return tr("file error");
    }
}

// With a CFileException whose cause is diskFull, CMainFrame::OnCommand shows "The command failed:
// disk full."
QString CFrameworkTexts::ExceptionReason(const CException& e)
{
    // The exceptions' own what() is English for logs and the headless tool; the words the
    // user reads are chosen here, by cause.
    if (const auto* pFile = dynamic_cast<const CFileException*>(&e)) {
        return FileCauseReason(pFile->m_cause);
    }
    if (const auto* pArchive = dynamic_cast<const CArchiveException*>(&e)) {
        return ArchiveCauseReason(pArchive->m_cause);
    }
    // OnCommand catches this type before its general handler, so this branch serves other callers.
    if (dynamic_cast<const CMemoryException*>(&e) != nullptr) {
        return tr("out of memory");
    }
    return tr("unexpected error");
}
