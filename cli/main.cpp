// dravek-cli: renders, describes, exports and rewrites drawings without a window.
#include "CliError.h"
#include "CommandLine.h"
#include "DRAVEKDoc.h"
#include "DrawingIO.h"
#include "Exception.h"
#include "GraphObj.h"
#include "OutputFile.h"
#include "SceneExport.h"
#include "Thumbnail.h"
#include "raster/Rgb.h"

#include "raster/Image.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Large enough for any screen, small enough that the image always fits in memory.
constexpr int kMaxRenderSide = 16384;
constexpr std::int64_t kMaxRenderPixels = std::int64_t(1) << 26;

const char kUsage[] =
    "usage: dravek-cli render IN.dvk OUT.png [--size WxH] [--scroll X,Y] [--select INDEX]\n"
    "       dravek-cli dump IN.dvk [OUT.json]\n"
    "       dravek-cli svg IN.dvk OUT.svg\n"
    "       dravek-cli thumbnail [-s SIZE] IN.dvk OUT.png\n"
    "       dravek-cli new OUT.dvk\n"
    "       dravek-cli resave IN.dvk OUT.dvk\n"
    "       dravek-cli --help | --version\n"
    "\n"
    "  render  the canvas as a window of WxH pixels (default 1000x1000) scrolled to X,Y\n"
    "          (default 0,0) shows it; --select INDEX selects the object INDEX from the top\n"
    "          (0 = topmost)\n"
    "  dump    every prototype and object as JSON, topmost first (default: standard output)\n"
    "  svg     the 1000x1000 canvas as SVG\n"
    "  thumbnail  the whole canvas scaled down to fit SIZE x SIZE pixels (default 256)\n"
    "  new     the drawing File New gives\n"
    "  resave  reads a drawing and writes it as Save would\n"
    "\n"
    "An input of - is standard input; a pipe, FIFO or device is read to its end (at most\n"
    "2 GiB). An output of - is standard output; a device or FIFO is written in place.\n";

int UsageError(const std::string& problem)
{
    if (!problem.empty()) {
        std::cerr << "dravek-cli: " << problem << "\n";
    }
    std::cerr << kUsage;
    return kExitUsage;
}

// text is digits, after a minus sign if negative allows one, within lo..hi.
std::optional<long long> ToInteger(std::string_view text, long long lo, long long hi,
                                   bool negative = false)
{
    const bool minus = negative && !text.empty() && text.front() == '-';
    if (minus) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Beyond every range asked for, long before it overflows.
        if (v > (std::int64_t(1) << 40)) {
            return std::nullopt;
        }
        v = v * 10 + (c - '0');
    }
    v = minus ? -v : v;
    if (v < lo || v > hi) {
        return std::nullopt;
    }
    return v;
}

// "AsepB" cut at its one sep, each side digits (with a minus if negative allows).
std::optional<std::pair<long long, long long>> ToPair(const std::string& text, char sep,
                                                      long long lo, long long hi, bool negative)
{
    const std::size_t at = text.find(sep);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string_view whole(text);
    const auto a = ToInteger(whole.substr(0, at), lo, hi, negative);
    const auto b = ToInteger(whole.substr(at + 1), lo, hi, negative);
    if (!a || !b) {
        return std::nullopt;
    }
    return std::make_pair(*a, *b);
}

enum Options : std::size_t
{
    kHelp,
    kVersion,
    kSize, // WxH for render, one side for thumbnail
    kScroll,
    kSelect,
};

struct RenderOptions
{
    CSize size{1000, 1000};
    CPoint scroll{0, 0};
    std::optional<long long> select;
};

// Reads the render options; an empty string when they are valid, else the problem.
std::string ParseRenderOptions(const CCommandLine& line, RenderOptions& options)
{
    if (line.IsSet(kSize)) {
        const auto wh = ToPair(line.Value(kSize), 'x', 1, kMaxRenderSide, false);
        if (!wh || wh->first * wh->second > kMaxRenderPixels) {
            return "--size wants WxH, each from 1 to " + std::to_string(kMaxRenderSide) +
                   " and at most " + std::to_string(kMaxRenderPixels) + " pixels";
        }
        options.size = CSize(LONG(wh->first), LONG(wh->second));
    }
    if (line.IsSet(kScroll)) {
        const auto xy = ToPair(line.Value(kScroll), ',', INT32_MIN, INT32_MAX, true);
        if (!xy) {
            return "--scroll wants X,Y, two 32-bit integers";
        }
        options.scroll = CPoint(LONG(xy->first), LONG(xy->second));
    }
    if (line.IsSet(kSelect)) {
        options.select = ToInteger(line.Value(kSelect), 0, INT32_MAX);
        if (!options.select) {
            return "--select wants the index of an object, 0 for the topmost";
        }
    }
    return {};
}

const CGraphObj* ObjectAtIndex(const CDRAVEKDoc& doc, long long index)
{
    long long i = 0;
    for (const CGraphObj* obj : doc.Stack()) {
        if (i++ == index) {
            return obj;
        }
    }
    return nullptr;
}

// What the command does to which drawing, for a lack of memory found anywhere in it:
// "render IN.dvk" makes "cannot render IN.dvk: out of memory".
std::string g_task;
CDRAVEKDoc* g_pDoc = nullptr; // see kFreeDrawingAtExit

// The sizes asked for are checked before a render, so a render that made no image found no
// memory for one.
const raster::Image& Rendered(const raster::Image& image)
{
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    return image;
}

int Run(int argc, char** argv)
{
    CCommandLine line({{{"h", "help"}, false},
                       {{"version"}, false},
                       {{"s", "size"}, true},
                       {{"scroll"}, true},
                       {{"select"}, true}});
    if (!line.Parse(argc, argv)) {
        return UsageError(line.ErrorText());
    }
    if (line.IsSet(kHelp)) {
        std::cout << kUsage;
        return kExitSuccess;
    }
    if (line.IsSet(kVersion)) {
        std::cout << "dravek-cli " DRAVEK_VERSION "\n";
        return kExitSuccess;
    }
    const std::vector<std::string>& pos = line.Positional();
    if (pos.empty()) {
        return UsageError("no command given");
    }
    const std::string& command = pos[0];
    const bool renderOptionsSet = line.IsSet(kSize) || line.IsSet(kScroll) || line.IsSet(kSelect);
    if (command == "thumbnail" && (line.IsSet(kScroll) || line.IsSet(kSelect))) {
        return UsageError("--scroll and --select belong to render");
    }
    if (command != "render" && command != "thumbnail" && renderOptionsSet) {
        return UsageError("--size, --scroll and --select belong to render");
    }
    const int wanted =
        command == "render" || command == "svg" || command == "resave" || command == "thumbnail" ? 3
        : command == "dump" || command == "new"                                                  ? 2
                                                : 0;
    if (wanted == 0) {
        return UsageError("unknown command " + command);
    }
    const bool dumpToFile = command == "dump" && pos.size() == 3;
    if (pos.size() != std::size_t(wanted) && !dumpToFile) {
        return UsageError("wrong number of files for " + command);
    }

    int thumbnailSize = CThumbnail::kDefaultSize;
    if (command == "thumbnail" && line.IsSet(kSize)) {
        const auto side = ToInteger(line.Value(kSize), 1, CThumbnail::kMaxSize);
        if (!side) {
            return UsageError("-s wants one side in pixels, from 1 to " +
                              std::to_string(CThumbnail::kMaxSize));
        }
        thumbnailSize = int(*side);
    }

    RenderOptions options;
    if (command == "render") {
        const std::string problem = ParseRenderOptions(line, options);
        if (!problem.empty()) {
            return UsageError(problem);
        }
    }

    const std::string output = command == "new"  ? pos[1]
                               : pos.size() == 3 ? pos[2]
                                                 : std::string("-");
    // Found before any work is done on the drawing.
    COutputFile::CheckName(output);
    g_pDoc = new CDRAVEKDoc;
    CDRAVEKDoc& doc = *g_pDoc;
    if (command == "new") {
        doc.OnNewDocument();
        CDrawingIO::WriteDrawing(output, doc);
        return kExitSuccess;
    }

    // resave reads the whole drawing before it writes a byte, and replaces a file only once
    // the new one is complete, so it may rewrite a drawing in place; the others would lose it.
    if (command != "resave") {
        COutputFile::CheckNotInput(output, pos[1]);
    }
    CDrawingIO::ReadDrawing(pos[1], doc);
    g_task = (command == "svg"         ? std::string("export ")
              : command == "thumbnail" ? std::string("render ")
                                       : command + " ") +
             pos[1];
    if (command == "dump") {
        CDrawingIO::WriteJson(output, doc);
        return kExitSuccess;
    }
    if (command == "resave") {
        CDrawingIO::WriteDrawing(output, doc);
    } else if (command == "svg") {
        CDrawingIO::WriteSvg(output, doc);
    } else if (command == "thumbnail") {
        CDrawingIO::WritePng(output, Rendered(CThumbnail::Render(doc, thumbnailSize)));
    } else {
        const CGraphObj* pSelection = nullptr;
        if (options.select) {
            pSelection = ObjectAtIndex(doc, *options.select);
            if (pSelection == nullptr) {
                return UsageError("--select " + std::to_string(*options.select) +
                                  ": the drawing has " + std::to_string(doc.GetObjectCount()) +
                                  " objects");
            }
        }
        CDrawingIO::WritePng(
            output, Rendered(CSceneExport::Render(doc, options.size, options.scroll, pSelection)));
    }
    return kExitSuccess;
}

// The drawing is not taken apart object by object when the tool ends: the process is
// about to go, and freeing a million objects costs a tenth of a second. Builds that look
// for leaks free it as usual.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kFreeDrawingAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
constexpr bool kFreeDrawingAtExit = true;
#else
constexpr bool kFreeDrawingAtExit = false;
#endif
#else
constexpr bool kFreeDrawingAtExit = false;
#endif

// In pieces: with no memory left, no string may be made to say so.
void PrintOutOfMemory()
{
    std::cerr << "dravek-cli: ";
    if (!g_task.empty()) {
        std::cerr << "cannot " << g_task << ": ";
    }
    std::cerr << "out of memory\n";
}
} // namespace

int main(int argc, char** argv)
{
    // A size limit or a reader that went away fails the write with EFBIG or EPIPE, which
    // is reported like any other write error, instead of killing the tool mid-output.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    int code = kExitFailure;
    try {
        code = Run(argc, argv);
    } catch (const CCliError& e) {
        std::cerr << "dravek-cli: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        PrintOutOfMemory();
    } catch (const CMemoryException&) {
        PrintOutOfMemory();
    } catch (const std::exception& e) {
        // Memory or drawing failures while rendering or exporting.
        std::cerr << "dravek-cli: " << e.what() << "\n";
    }
    if (kFreeDrawingAtExit) {
        delete g_pDoc;
        g_pDoc = nullptr;
    }
    // Text printed on standard output (the help) must have arrived as well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::cerr << "dravek-cli: cannot write standard output: "
                  << (error != 0 ? std::strerror(error) : "write error") << "\n";
        return kExitFailure;
    }
    return code;
}
