// The JSON and SVG texts of whole drawings, handed to a sink that only counts them: the
// cost of making the text, without reading a drawing or writing a file. The times should
// grow with the drawing, never faster.
#include "BenchDrawing.h"
#include "SceneExport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

namespace {
template <class Write> void RunExport(benchmark::State& state, Write write)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        write(doc, [&bytes](std::string_view text) { bytes += text.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_Json(benchmark::State& state)
{
    RunExport(state, CSceneExport::WriteJson);
}

void BM_Svg(benchmark::State& state)
{
    RunExport(state, CSceneExport::WriteSvg);
}

// Ten million objects take a few gigabytes: --benchmark_filter='/1000000$' leaves them out.
BENCHMARK(BM_Json)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Svg)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
