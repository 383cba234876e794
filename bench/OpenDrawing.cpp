// Opens a drawing from disk as File Open does and reports the fastest of several opens
// and the peak memory of the process: bench_OpenDrawing IN.dvk [REPEAT].
#include "DRAVEKDoc.h"
#include "File.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s IN.dvk [REPEAT]\n", argv[0]);
        return 2;
    }
    const int repeat = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
    double best = 0;
    int objects = 0;
    try {
        for (int i = 0; i < repeat; ++i) {
            auto doc = std::make_unique<CDRAVEKDoc>();
            CFile file(argv[1], CFile::modeRead);
            const auto start = std::chrono::steady_clock::now();
            doc->ReadFromFile(&file);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = i == 0 ? took.count() : std::min(best, took.count());
            objects = doc->GetObjectCount();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux.
    std::printf("objects %d open_ms %.1f peak_rss_mb %.1f\n", objects, best * 1000.0,
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}
