// Writes a reproducible drawing of N objects: bench_GenerateDrawing N OUT.dvk [SEED [KIND]],
// KIND typical (the default), far (the same moved 3000 units right, off the canvas) or
// unoccluded (circles and lines only, none of which hides another wholly).
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    const char* program = argv[0];
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s N OUT.dvk [SEED [typical|far|unoccluded]]\n", program);
        return 2;
    }
    const long n = std::strtol(argv[1], nullptr, 10);
    const unsigned long seed = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 20240611ul;
    const char* kind = argc == 5 ? argv[4] : "typical";
    if (std::strcmp(kind, "typical") != 0 && std::strcmp(kind, "far") != 0 &&
        std::strcmp(kind, "unoccluded") != 0) {
        std::fprintf(stderr, "%s: KIND must be typical, far or unoccluded\n", program);
        return 2;
    }
    if (n < 0 || n > 100000000) {
        std::fprintf(stderr, "%s: N must be from 0 to 100000000\n", program);
        return 2;
    }
    try {
        CDRAVEKDoc doc;
        CDrawingGenerator gen{std::uint32_t(seed)};
        if (std::strcmp(kind, "unoccluded") == 0) {
            gen.FillUnoccluded(doc, int(n));
        } else {
            gen.Fill(doc, int(n));
        }
        if (std::strcmp(kind, "far") == 0) {
            CDrawingGenerator::Offset(doc, CPoint(3000, 0));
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
