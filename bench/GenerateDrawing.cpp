// Writes a reproducible drawing of N objects:
//   bench_GenerateDrawing [--lines-and-circles] N OUT.dvk [SEED]
// By default a mix of every kind; --lines-and-circles gives small filled circles and solid
// lines only, none of which hides another wholly.
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "File.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    const char* program = argv[0];
    const bool linesAndCircles = argc > 1 && std::string(argv[1]) == "--lines-and-circles";
    if (linesAndCircles) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s [--lines-and-circles] N OUT.dvk [SEED]\n", program);
        return 2;
    }
    const long n = std::strtol(argv[1], nullptr, 10);
    const unsigned long seed = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 20240611ul;
    if (n < 0 || n > 100000000) {
        std::fprintf(stderr, "%s: N must be from 0 to 100000000\n", program);
        return 2;
    }
    try {
        CDRAVEKDoc doc;
        CDrawingGenerator generator{std::uint32_t(seed)};
        if (linesAndCircles) {
            generator.FillLinesAndCircles(doc, int(n));
        } else {
            generator.Fill(doc, int(n));
        }
        CFile file(argv[2], CFile::modeCreate | CFile::modeWrite);
        doc.WriteToFile(&file);
        file.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    return 0;
}
