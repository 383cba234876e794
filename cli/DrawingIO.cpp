#include "DrawingIO.h"

#include "ArchiveException.h"
#include "CliError.h"
#include "DRAVEKDoc.h"
#include "Exception.h"
#include "File.h"
#include "FileException.h"
#include "MemFile.h"
#include "OutputFile.h"
#include "PngEncoder.h"

#include <QImage>

#include <cerrno>
#include <new>

namespace {
std::string FileCause(const CFileException& e)
{
    switch (e.m_cause) {
    case CFileException::fileNotFound:
        return "not found";
    case CFileException::accessDenied:
        return "access denied";
    case CFileException::badPath:
        return e.m_lOsError == EISDIR ? "is a directory" : "invalid path";
    case CFileException::sharingViolation:
    case CFileException::lockViolation:
        return "file is locked";
    case CFileException::diskFull:
        return "disk full";
    case CFileException::tooManyOpenFiles:
        return "too many open files";
    default:
        return "input/output error";
    }
}
} // namespace

void CDrawingIO::ReadDrawing(const std::string& path, CDRAVEKDoc& doc)
{
    std::string cause;
    try {
        CFile file(path, CFile::modeRead);
        doc.ReadFromFile(&file);
        return;
    } catch (const CFileException& e) {
        cause = FileCause(e);
    } catch (const CArchiveException&) {
        cause = "unexpected file format";
    } catch (const CMemoryException&) {
        cause = "out of memory";
    } catch (const std::bad_alloc&) {
        cause = "out of memory";
    }
    throw CCliError("cannot read " + path + ": " + cause);
}

void CDrawingIO::WriteDrawing(const std::string& path, CDRAVEKDoc& doc)
{
    QByteArray bytes;
    try {
        CMemFile file;
        doc.WriteToFile(&file);
        const std::vector<BYTE>& data = file.GetData();
        bytes = QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    } catch (const CMemoryException&) {
        throw CCliError("cannot write " + COutputFile::DisplayName(path) + ": out of memory");
    } catch (const std::bad_alloc&) {
        throw CCliError("cannot write " + COutputFile::DisplayName(path) + ": out of memory");
    }
    WriteFile(path, bytes);
}

void CDrawingIO::WriteFile(const std::string& path, const QByteArray& bytes)
{
    COutputFile::Write(path, bytes);
}

void CDrawingIO::WritePng(const std::string& path, const QImage& image)
{
    const QByteArray png = CPngEncoder::Encode(image);
    if (png.isEmpty()) {
        throw CCliError("cannot write " + COutputFile::DisplayName(path) +
                        ": the image could not be encoded");
    }
    WriteFile(path, png);
}
