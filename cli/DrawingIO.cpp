#include "DrawingIO.h"

#include "ArchiveException.h"
#include "CliError.h"
#include "DRAVEKDoc.h"
#include "Exception.h"
#include "File.h"
#include "FileException.h"
#include "MemFile.h"
#include "PngEncoder.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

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

// Why a file cannot be created or replaced at path, as far as the file system tells.
std::string WriteCause(const QString& path, const QSaveFile& file)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        return "not found";
    }
    if (info.isDir()) {
        return "is a directory";
    }
    if ((info.exists() && !info.isWritable()) || !QFileInfo(info.absolutePath()).isWritable()) {
        return "access denied";
    }
    const QString reason = file.errorString();
    return reason.isEmpty() ? "write error" : reason.toLower().toStdString();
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
        throw CCliError("cannot write " + path + ": out of memory");
    } catch (const std::bad_alloc&) {
        throw CCliError("cannot write " + path + ": out of memory");
    }
    WriteFile(path, bytes);
}

void CDrawingIO::WriteFile(const std::string& path, const QByteArray& bytes)
{
    const QString name = QString::fromLocal8Bit(path.c_str());
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        throw CCliError("cannot write " + path + ": " + WriteCause(name, file));
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The temporary file is removed with the QSaveFile; the target is untouched.
        throw CCliError("cannot write " + path + ": " + WriteCause(name, file));
    }
}

void CDrawingIO::WritePng(const std::string& path, const QImage& image)
{
    const QByteArray png = CPngEncoder::Encode(image);
    if (png.isEmpty()) {
        throw CCliError("cannot write " + path + ": the image could not be encoded");
    }
    WriteFile(path, png);
}
