/*
 * Loads a drawing from a path or standard input, and sends drawings, exported text and PNG images
 * to an output. Input that is not a stream goes straight to the document, while a stream is first
 * collected in memory. The writers fill a COutputFile and commit it last, so an exception on the
 * way skips the commit. Reading turns file, archive and memory exceptions into one CCliError.
 */
#include "DrawingIO.h"
#include "raster/Rgb.h"

#include "ArchiveException.h"
#include "CliError.h"
#include "DRAVEKDoc.h"
#include "Exception.h"
#include "File.h"
#include "FileException.h"
#include "OutputFile.h"
#include "PngEncoder.h"
#include "SceneExport.h"
#include "StreamFile.h"

#include "raster/Image.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace {
// A stream is held in memory while it is read: this bounds what that may take (a drawing
// of some twenty million objects).
constexpr std::uint64_t kMaxStreamBytes = std::uint64_t(2) << 30;

std::string FileCause(const CFileException& e)
{
    switch (e.m_cause) {
    case CFileException::fileNotFound:
        return "not found";
    case CFileException::accessDenied:
        return "access denied";
    case CFileException::badPath:
        // The system error splits this one cause: EISDIR means a directory was named, any other
        // code reads as a bad path.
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
    const bool bStandardInput = path == "-";
    const std::string name = bStandardInput ? std::string("standard input") : path;
    std::string cause;
    // Both successful routes return from inside this block. The handlers only fill in cause, so
    // the single throw at the end has it set for every failure handled here, the two
    // CFileExceptions thrown below included.
    try {
        CFile file;
        if (bStandardInput) {
            CFileException error;
            // A duplicate descriptor is handed over, so descriptor 0 itself is not what the CFile
            // holds.
            if (!file.Attach(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0), name, &error)) {
                throw error;
            }
        } else {
            CFileException error;
            if (!file.Open(path, CFile::modeRead, &error)) {
                throw error;
            }
        }
        if (!file.IsStream()) {
            doc.ReadFromFile(&file);
            return;
        }
        // A stream has no length to size the load by, nor a way back: it is read to its
        // end first, then like a file of that length.
        CStreamFile stream;
        // False without an exception is taken to mean the limit was passed; the message shifts the
        // limit back to GiB, (2 << 30) >> 30 = 2.
        if (stream.ReadFrom(file, kMaxStreamBytes)) {
            doc.ReadFromFile(&stream);
            return;
        }
        cause =
            "longer than the " + std::to_string(kMaxStreamBytes >> 30) + " GiB read from a stream";
    } catch (const CFileException& e) {
        cause = FileCause(e);
    } catch (const CArchiveException&) {
        cause = "unexpected file format";
    } catch (const CMemoryException&) {
        cause = "out of memory";
    } catch (const std::bad_alloc&) {
        cause = "out of memory";
    }
    throw CCliError("cannot read " + name + ": " + cause);
}

void CDrawingIO::WriteDrawing(const std::string& path, CDRAVEKDoc& doc)
{
    // Straight to the output through the archive's buffer: nothing the size of the file
    // is held in memory.
    COutputFile file(path);
    // The output is opened before this block because its constructor already reports failures as
    // CCliError. Fail does not return, so Commit is reached only when the whole document was
    // written.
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

void CDrawingIO::WriteFile(const std::string& path, std::string_view bytes)
{
    COutputFile::Write(path, bytes);
}

void CDrawingIO::WriteJson(const std::string& path, const CDRAVEKDoc& doc)
{
    COutputFile file(path);
    // The exporter may call this sink many times. A failed write throws through the exporter and
    // past Commit.
    CSceneExport::WriteJson(doc, [&file](std::string_view text) { file.Write(text); });
    file.Commit();
}

void CDrawingIO::WriteSvg(const std::string& path, const CDRAVEKDoc& doc)
{
    COutputFile file(path);
    CSceneExport::WriteSvg(doc, [&file](std::string_view text) { file.Write(text); });
    file.Commit();
}

void CDrawingIO::WritePng(const std::string& path, const raster::Image& image)
{
    // Encoding comes before the output is opened, so an image that cannot be encoded leaves an
    // existing file untouched. A real PNG has at least its signature, so empty can only mean
    // failure.
    const std::string png = CPngEncoder::Encode(image);
    if (png.empty()) {
        throw CCliError("cannot write " + COutputFile::DisplayName(path) +
                        ": the image could not be encoded");
    }
    WriteFile(path, png);
}
