// Writes a reproducible drawing of N objects: bench_GenerateDrawing N OUT.dvk [SEED].
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "File.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s N OUT.dvk [SEED]\n", argv[0]);
        return 2;
    }
    const long n = std::strtol(argv[1], nullptr, 10);
    const unsigned long seed = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 20240611ul;
    if (n < 0 || n > 100000000) {
        std::fprintf(stderr, "%s: N must be from 0 to 100000000\n", argv[0]);
        return 2;
    }
    try {
        CDRAVEKDoc doc;
        CDrawingGenerator(std::uint32_t(seed)).Fill(doc, int(n));
        CFile file(argv[2], CFile::modeCreate | CFile::modeWrite);
        doc.WriteToFile(&file);
        file.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
