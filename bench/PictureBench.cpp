// Drawings of large pictures that carry almost no data (PictureDrawings.h), opened and
// rendered whole as the tool's render does: every picture of its own against all sharing
// one picture's bytes. Counters: the pixels read from kept pictures' bytes per render.
#include "PictureDrawings.h"
#include "QtImages.h"

#include <benchmark/benchmark.h>

#include <map>
#include <utility>

namespace {
const std::vector<BYTE>& File(int n, bool distinct)
{
    static std::map<std::pair<int, bool>, std::vector<BYTE>> s_files;
    std::vector<BYTE>& bytes = s_files[{n, distinct}];
    if (bytes.empty()) {
        bytes = picturebench::PictureDrawing(n, distinct);
    }
    return bytes;
}

void OpenAndRender(benchmark::State& state, bool distinct)
{
    const std::vector<BYTE>& bytes = File(int(state.range(0)), distinct);
    std::uint64_t sampled = 0;
    for (auto _ : state) {
        CDRAVEKDoc doc;
        CMemFile file(bytes.data(), bytes.size());
        doc.ReadFromFile(&file);
        const std::uint64_t before = CPicture::GetSampledPixels();
        const raster::Image image = doc.RenderScene(CSize(1000, 1000), CPoint(0, 0), nullptr);
        sampled = CPicture::GetSampledPixels() - before;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["file_bytes"] = double(bytes.size());
    state.counters["sampled_pixels"] = double(sampled);
}

void BM_OpenAndRenderDistinct(benchmark::State& state)
{
    OpenAndRender(state, true);
}
void BM_OpenAndRenderShared(benchmark::State& state)
{
    OpenAndRender(state, false);
}
} // namespace

BENCHMARK(BM_OpenAndRenderDistinct)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndRenderShared)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
