#pragma once
#include <string_view>

#include <string>

class CDRAVEKDoc;
#include "raster/Image.h"

// The tool's file access. Reading goes through the document as an open would; writing
// goes through COutputFile, so "-" is standard output and a failure never leaves a partial
// file behind. Every failure is thrown as CCliError naming the file and the cause.
class CDrawingIO
{
public:
    // "-" is standard input. A pipe, FIFO or device is read to its end (at most 2 GiB)
    // and then read as a file of that length, so it gives what the same bytes in a file
    // give; an empty one is an empty drawing, as an empty file is.
    static void ReadDrawing(const std::string& path, CDRAVEKDoc& doc);
    // Writes what a Save of doc writes.
    static void WriteDrawing(const std::string& path, CDRAVEKDoc& doc);
    static void WriteFile(const std::string& path, std::string_view bytes);
    // The JSON and SVG texts, written as they are made.
    static void WriteJson(const std::string& path, const CDRAVEKDoc& doc);
    static void WriteSvg(const std::string& path, const CDRAVEKDoc& doc);
    static void WritePng(const std::string& path, const raster::Image& image);
};
