#include "DrawingIO.h"

#include "ArchiveException.h"
#include "CliError.h"
#include "DRAVEKDoc.h"
#include "Exception.h"
#include "File.h"
#include "FileException.h"
#include "OutputFile.h"
#include "PngEncoder.h"
#include "SceneExport.h"

#include <QImage>

#include <cerrno>
#include <new>
#include <string_view>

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
    // Straight to the output through the archive's buffer: nothing the size of the file
    // is held in memory.
    COutputFile file(path);
    try {
        doc.WriteToFile(&file.File());
    } catch (const CFileException& e) {
        file.Fail(e);
    } catch (const CMemoryException&) {
        throw CCliError("cannot write " + COutputFile::DisplayName(path) + ": out of memory");
    } catch (const std::bad_alloc&) {
        throw CCliError("cannot write " + COutputFile::DisplayName(path) + ": out of memory");
    }
    file.Commit();
}

void CDrawingIO::WriteFile(const std::string& path, const QByteArray& bytes)
{
    COutputFile::Write(path, bytes);
}

void CDrawingIO::WriteJson(const std::string& path, const CDRAVEKDoc& doc)
{
    COutputFile file(path);
    CSceneExport::WriteJson(doc, [&file](std::string_view text) { file.Write(text); });
    file.Commit();
}

void CDrawingIO::WriteSvg(const std::string& path, const CDRAVEKDoc& doc)
{
    COutputFile file(path);
    CSceneExport::WriteSvg(doc, [&file](std::string_view text) { file.Write(text); });
    file.Commit();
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
