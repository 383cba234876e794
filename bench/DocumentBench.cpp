// Copying objects, and saving and opening whole drawings in memory, from a thousand to a
// million objects: the times should grow with the drawing, never faster.
#include "BenchDrawing.h"
#include "BitmapObj.h"
#include "CircleObj.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "File.h"
#include "GraphObj.h"
#include "LineObj.h"
#include "MemFile.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
const std::vector<BYTE>& SavedDrawing(int nObjects)
{
    static std::map<int, std::vector<BYTE>> s_files;
    std::vector<BYTE>& bytes = s_files[nObjects];
    if (bytes.empty()) {
        CMemFile file;
        Drawing(nObjects).WriteToFile(&file);
        bytes = file.GetData();
    }
    return bytes;
}

// The first object of the drawing of the given class.
const CGraphObj* FirstOfClass(const CRuntimeClass* pClass)
{
    const CDRAVEKDoc& doc = Drawing(1000);
    for (const CGraphObj* pOb : doc.Stack()) {
        if (pOb->GetRuntimeClass() == pClass) {
            return pOb;
        }
    }
    return nullptr;
}

// What every add command does with a prototype, for each of the five kinds.
void BM_CloneObject(benchmark::State& state)
{
    const CRuntimeClass* kinds[] = {RUNTIME_CLASS(CRectObj), RUNTIME_CLASS(CCircleObj),
                                    RUNTIME_CLASS(CLineObj), RUNTIME_CLASS(CTriangObj),
                                    RUNTIME_CLASS(CBitmapObj)};
    const CRuntimeClass* pClass = kinds[state.range(0)];
    state.SetLabel(pClass->m_lpszClassName);
    const CGraphObj* pSource = FirstOfClass(pClass);
    const CPoint at(300, 200);
    for (auto _ : state) {
        std::unique_ptr<CGraphObj> copy(pSource->CloneObject(&at));
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_Save(benchmark::State& state)
{
    CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        CMemFile file;
        doc.WriteToFile(&file);
        bytes = file.GetData().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// A file that only counts what it is given: the archive's own cost, without the growth
// of a memory file or a disk's.
class CCountingFile : public CFile
{
public:
    void Write(const void*, UINT count) override { m_nBytes += count; }
    std::uint64_t GetLength() const override { return m_nBytes; }
    std::uint64_t m_nBytes = 0;
};

void BM_SaveStream(benchmark::State& state)
{
    CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        CCountingFile file;
        doc.WriteToFile(&file);
        bytes = file.m_nBytes;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel(std::to_string(bytes) + " bytes");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["objects/s"] = benchmark::Counter(
        double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Open(benchmark::State& state)
{
    const std::vector<BYTE>& bytes = SavedDrawing(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CDRAVEKDoc>();
        CMemFile file(bytes.data(), bytes.size());
        state.ResumeTiming();
        doc->ReadFromFile(&file);
        benchmark::DoNotOptimize(doc->GetObjectCount());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

BENCHMARK(BM_CloneObject)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Up to ten million objects (about 1 GB of file): run with
// --benchmark_filter=BM_SaveStream to leave the other sizes out.
BENCHMARK(BM_SaveStream)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
