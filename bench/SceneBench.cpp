// Painting and hit testing over large drawings: a full paint of a 1000 x 1000 window, the
// paint that follows one drag step, and the hit tests the cursor makes on every mouse move.
#include "BenchDrawing.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "GraphObj.h"
#include "RectObj.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {
constexpr int kClientSide = 1000;

// A rectangle in the middle of the stack, as a user would pick one out of a crowd.
CRectObj* MiddleRect(CDRAVEKDoc& doc)
{
    int index = 0;
    CRectObj* pFound = nullptr;
    for (POSITION pos = doc.m_objects.GetHeadPosition(); pos != nullptr; ++index) {
        CObject* pOb = doc.m_objects.GetNext(pos);
        if (pOb->GetRuntimeClass() == RUNTIME_CLASS(CRectObj)) {
            pFound = static_cast<CRectObj*>(pOb);
            if (index >= doc.m_objects.GetCount() / 2) {
                break;
            }
        }
    }
    return pFound;
}

std::vector<CPoint> RandomPoints(int n)
{
    CDrawingGenerator gen(kSeed + 1);
    std::vector<CPoint> points;
    for (int i = 0; i < n; ++i) {
        points.push_back(gen.RandomPoint());
    }
    return points;
}

// What the view does after a scroll or an open: the whole client area is repainted.
void BM_FullPaint(benchmark::State& state)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    QImage screen(kClientSide, kClientSide, QImage::Format_RGB32);
    for (auto _ : state) {
        CDC dc(&screen);
        doc.DrawScene(&dc, nullptr);
        dc.DeleteDC();
        benchmark::ClobberMemory();
    }
}

// One mouse move while a selected rectangle is being moved: DragTo, then the paint of the
// rectangle the view invalidates, clipped to it, onto a window that already shows the
// drawing.
void BM_DragFrame(benchmark::State& state)
{
    CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    CRectObj* pSel = MiddleRect(doc);
    QImage screen(kClientSide, kClientSide, QImage::Format_RGB32);
    {
        CDC dc(&screen);
        doc.DrawScene(&dc, pSel);
    }
    CRect r;
    pSel->GetCurrentRect(r);
    const CPoint press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    pSel->BeginDrag(press, FALSE);
    const CRect client(0, 0, kClientSide, kClientSide);
    int step = 0;
    for (auto _ : state) {
        // Back and forth along a short diagonal, a few units a frame like a hand.
        const int t = step++ % 20;
        const int d = t < 10 ? 4 * t : 4 * (20 - t);
        CRect invalid;
        pSel->DragTo(press + CPoint(d, d / 2), &invalid);
        CRect area;
        if (area.IntersectRect(invalid, client)) {
            CDC dc(&screen);
            dc.IntersectClipRect(area);
            doc.DrawScene(&dc, pSel);
            dc.DeleteDC();
        }
        benchmark::ClobberMemory();
    }
    CRect ignored;
    pSel->EndDrag(press, FALSE, &ignored);
}

void BM_ObjectAt(benchmark::State& state)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    const std::vector<CPoint> points = RandomPoints(1024);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ObjectAt(points[i++ % points.size()]));
    }
}

// The longest walk: a point no object covers.
void BM_ObjectAtEmptyPoint(benchmark::State& state)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ObjectAt(CPoint(5000, 5000)));
    }
}

// What choosing the cursor costs on each mouse move: the selection's handles, then the
// topmost body under the pointer.
void BM_CursorTest(benchmark::State& state)
{
    CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    const CGraphObj* pSel = MiddleRect(doc);
    const std::vector<CPoint> points = RandomPoints(1024);
    size_t i = 0;
    for (auto _ : state) {
        const CPoint& pt = points[i++ % points.size()];
        const bool handle = (pSel->HitTest(pt) & HIT_HANDLE) != 0;
        benchmark::DoNotOptimize(handle ? nullptr : doc.ObjectAt(pt));
    }
}

#define DRAVEK_SIZES Arg(1000)->Arg(10000)->Arg(100000)

BENCHMARK(BM_FullPaint)->DRAVEK_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrame)->DRAVEK_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectAt)->DRAVEK_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectAtEmptyPoint)->DRAVEK_SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorTest)->DRAVEK_SIZES->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
