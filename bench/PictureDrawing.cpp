// Writes a drawing of many large, nearly empty pictures (see PictureDrawings.h), for timing
// the tool on it: bench_PictureDrawing distinct|shared N OUT.dvk.
#include "PictureDrawings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>

// Builds the whole drawing in memory before opening the output, so an exception while building
// leaves an existing file untouched.
int main(int argc, char** argv)
{
    // Text without digits gives 0 and a wrong argument count gives -1, so both fail the n < 1 test
    // below.
    const long n = argc == 4 ? std::strtol(argv[2], nullptr, 10) : -1;
    const bool distinct = argc == 4 && std::strcmp(argv[1], "distinct") == 0;
    if (argc != 4 || (!distinct && std::strcmp(argv[1], "shared") != 0) || n < 1 || n > 100000) {
        std::fprintf(stderr, "usage: %s distinct|shared N OUT.dvk (N from 1 to 100000)\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<BYTE> bytes = picturebench::PictureDrawing(int(n), distinct);
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open is caught here too: the stream does not throw by default, it just stays in
        // a failed state through the write.
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
