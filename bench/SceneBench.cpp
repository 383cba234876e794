// Painting and hit testing over large drawings: a full paint of a 1000 x 1000 window, the
// paint that follows one drag step, and the hit tests the cursor makes on every mouse move.
// Beside the typical drawing, its worst cases: the same objects off the window (FarAway)
// and circles and lines that hide nothing (Unoccluded).
#include "BenchDrawing.h"
#include "CircleObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "GraphObj.h"
#include "QtImages.h"
#include "RectObj.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
constexpr int kClientSide = 1000;

// A rectangle in the middle of the stack, as a user would pick one out of a crowd.
const CRectObj* MiddleRect(CDRAVEKDoc& doc)
{
    int index = 0;
    const CRectObj* pFound = nullptr;
    for (const CGraphObj* pOb : doc.Stack()) {
        ++index;
        if (pOb->GetRuntimeClass() == RUNTIME_CLASS(CRectObj)) {
            pFound = static_cast<const CRectObj*>(pOb);
            if (index - 1 >= doc.GetObjectCount() / 2) {
                break;
            }
        }
    }
    return pFound;
}

// An object of class in the middle of the stack.
const CGraphObj* MiddleOf(CDRAVEKDoc& doc, const CRuntimeClass* pClass)
{
    int index = 0;
    const CGraphObj* pFound = nullptr;
    for (const CGraphObj* pOb : doc.Stack()) {
        ++index;
        if (pOb->GetRuntimeClass() == pClass) {
            pFound = pOb;
            if (index - 1 >= doc.GetObjectCount() / 2) {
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

// What the view does for a paint: the scene composed, as a window scrolled to org shows it,
// within the device area, or over the whole window without one.
void Repaint(QImage& screen, const CDRAVEKDoc& doc, const CGraphObj* pSel,
             const CRect* pArea = nullptr, const CPoint& org = CPoint(0, 0))
{
    CQImageDC dc(&screen);
    dc.SetViewportOrg(org);
    if (pArea != nullptr) {
        CRect clip = *pArea;
        dc.DPtoLP(&clip);
        dc.IntersectClipRect(clip);
    }
    doc.DrawScene(&dc, pSel);
    dc.DeleteDC();
}

// What the view does after a scroll or an open: the whole client area is repainted.
void FullPaint(benchmark::State& state, DrawingKind kind)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)), kind);
    QImage screen(kClientSide, kClientSide, QImage::Format_RGB32);
    for (auto _ : state) {
        Repaint(screen, doc, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_FullPaint(benchmark::State& state)
{
    FullPaint(state, DrawingKind::Typical);
}

void BM_FullPaintFarAway(benchmark::State& state)
{
    FullPaint(state, DrawingKind::FarAway);
}

void BM_FullPaintUnoccluded(benchmark::State& state)
{
    FullPaint(state, DrawingKind::Unoccluded);
}

// The same with the composition's thread count as the second argument.
void BM_FullPaintThreads(benchmark::State& state)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    CDRAVEKDoc::SetCompositionThreads(int(state.range(1)));
    QImage screen(kClientSide, kClientSide, QImage::Format_RGB32);
    for (auto _ : state) {
        Repaint(screen, doc, nullptr);
        benchmark::ClobberMemory();
    }
    CDRAVEKDoc::SetCompositionThreads(0);
}

// One mouse move while a selected rectangle is being moved: DragTo, then the paint of the
// rectangle the view invalidates, clipped to it, onto a window that already shows the
// drawing.
// Of a drawing without rectangles, a circle is moved.
void DragFrame(benchmark::State& state, DrawingKind kind)
{
    CDRAVEKDoc& doc = Drawing(int(state.range(0)), kind);
    const CGraphObj* pSel = kind == DrawingKind::Unoccluded
                                ? MiddleOf(doc, RUNTIME_CLASS(CCircleObj))
                                : MiddleRect(doc);
    QImage screen(kClientSide, kClientSide, QImage::Format_RGB32);
    Repaint(screen, doc, pSel);
    CRect r;
    pSel->GetBoundRect(r);
    const CPoint press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    CEdit<CGraphObj> drag = doc.BeginDrag(pSel, press, FALSE);
    if (!drag) {
        state.SkipWithError("the object did not take the drag");
        return;
    }
    const CRect client(0, 0, kClientSide, kClientSide);
    int step = 0;
    for (auto _ : state) {
        // Back and forth along a short diagonal, a few units a frame like a hand.
        const int t = step++ % 20;
        const int d = t < 10 ? 4 * t : 4 * (20 - t);
        CRect invalid;
        drag->DragTo(press + CPoint(d, d / 2), &invalid);
        CRect area;
        if (area.IntersectRect(invalid, client)) {
            Repaint(screen, doc, pSel, &area);
        }
        benchmark::ClobberMemory();
    }
    CRect ignored;
    drag->EndDrag(press, FALSE, &ignored);
    drag.End();
}

// The start of a drag, which the frames after it do not show: the press repaints the
// object's extent and the first mouse move repaints its old and new places, composing what
// lies beneath it for the first time.
void DragStart(benchmark::State& state, DrawingKind kind)
{
    CDRAVEKDoc& doc = Drawing(int(state.range(0)), kind);
    const CGraphObj* pSel = kind == DrawingKind::Unoccluded
                                ? MiddleOf(doc, RUNTIME_CLASS(CCircleObj))
                                : MiddleRect(doc);
    QImage screen(kClientSide, kClientSide, QImage::Format_RGB32);
    Repaint(screen, doc, pSel);
    const CRect client(0, 0, kClientSide, kClientSide);
    const auto paint = [&](const CRect& invalid) {
        CRect area;
        if (area.IntersectRect(invalid, client)) {
            Repaint(screen, doc, pSel, &area);
        }
    };
    CRect r;
    pSel->GetBoundRect(r);
    const CPoint press((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (auto _ : state) {
        CEdit<CGraphObj> drag = doc.BeginDrag(pSel, press, FALSE);
        pSel->GetBoundRect(r);
        paint(r);
        CRect invalid;
        drag->DragTo(press + CPoint(4, 2), &invalid);
        paint(invalid);
        benchmark::ClobberMemory();
        // Back where it began, untimed, so that every iteration starts alike.
        state.PauseTiming();
        drag->EndDrag(press, FALSE, &invalid);
        drag.End();
        state.ResumeTiming();
    }
}

void BM_DragStart(benchmark::State& state)
{
    DragStart(state, DrawingKind::Typical);
}

void BM_DragStartUnoccluded(benchmark::State& state)
{
    DragStart(state, DrawingKind::Unoccluded);
}

void BM_DragFrame(benchmark::State& state)
{
    DragFrame(state, DrawingKind::Typical);
}

void BM_DragFrameUnoccluded(benchmark::State& state)
{
    DragFrame(state, DrawingKind::Unoccluded);
}

// The editor's window for scrolling: narrower than the canvas in height, so that it scrolls.
constexpr int kScrollWindowHeight = 700;

// Moves what the window shows by dy, as the window system does for a scroll.
void MoveRows(QImage& screen, int dy)
{
    const qsizetype bpl = screen.bytesPerLine();
    const int h = screen.height();
    uchar* bits = screen.bits();
    if (dy > 0) {
        std::memmove(bits + bpl * dy, bits, size_t(bpl * (h - dy)));
    } else {
        std::memmove(bits, bits - bpl * dy, size_t(bpl * (h + dy)));
    }
}

// One scroll step of state.range(1) units, down then back up: the pixels shown move and
// only the strip that comes into view is composed.
void ScrollStep(benchmark::State& state, DrawingKind kind)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)), kind);
    const int stepSize = int(state.range(1));
    QImage screen(kClientSide, kScrollWindowHeight, QImage::Format_RGB32);
    int scroll = 0;
    Repaint(screen, doc, nullptr);
    int direction = 1;
    for (auto _ : state) {
        if (scroll + direction * stepSize < 0 ||
            scroll + direction * stepSize > 1000 - kScrollWindowHeight) {
            direction = -direction;
        }
        scroll += direction * stepSize;
        const int dy = -direction * stepSize; // the content moves against the scroll
        MoveRows(screen, dy);
        const CRect strip =
            dy < 0 ? CRect(0, kScrollWindowHeight + dy, kClientSide, kScrollWindowHeight)
                   : CRect(0, 0, kClientSide, dy);
        Repaint(screen, doc, nullptr, &strip, CPoint(0, -scroll));
        benchmark::ClobberMemory();
    }
}

void BM_ScrollStep(benchmark::State& state)
{
    ScrollStep(state, DrawingKind::Typical);
}

void BM_ScrollStepUnoccluded(benchmark::State& state)
{
    ScrollStep(state, DrawingKind::Unoccluded);
}

// The window grown by 10 units each way, then shrunk back: growing composes the two
// strips it gained, shrinking composes nothing.
void ResizeStep(benchmark::State& state, DrawingKind kind)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)), kind);
    constexpr int kGrow = 10;
    QImage screen(kClientSide, kScrollWindowHeight + kGrow, QImage::Format_RGB32);
    Repaint(screen, doc, nullptr);
    const int w = kClientSide - kGrow;
    const int h = kScrollWindowHeight;
    for (auto _ : state) {
        const CRect gained[] = {CRect(w, 0, w + kGrow, h + kGrow), CRect(0, h, w, h + kGrow)};
        for (const CRect& r : gained) {
            Repaint(screen, doc, nullptr, &r);
        }
        benchmark::ClobberMemory();
    }
}

void BM_ResizeStep(benchmark::State& state)
{
    ResizeStep(state, DrawingKind::Typical);
}

void BM_ResizeStepUnoccluded(benchmark::State& state)
{
    ResizeStep(state, DrawingKind::Unoccluded);
}

void ObjectAt(benchmark::State& state, DrawingKind kind)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)), kind);
    const std::vector<CPoint> points = RandomPoints(1024);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ObjectAt(points[i++ % points.size()]));
    }
}

void BM_ObjectAt(benchmark::State& state)
{
    ObjectAt(state, DrawingKind::Typical);
}

// Random canvas points over objects moved off it: each point's cells are empty.
void BM_ObjectAtFarAway(benchmark::State& state)
{
    ObjectAt(state, DrawingKind::FarAway);
}

void BM_ObjectAtUnoccluded(benchmark::State& state)
{
    ObjectAt(state, DrawingKind::Unoccluded);
}

// The longest walk: a point no object covers.
void BM_ObjectAtEmptyPoint(benchmark::State& state)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ObjectAt(CPoint(5000, 5000)));
    }
}

// The hardest canvas point out of a thousand random ones: the one whose answer lies
// deepest in the stack, or that no object covers.
void BM_ObjectAtDeepestPoint(benchmark::State& state)
{
    const CDRAVEKDoc& doc = Drawing(int(state.range(0)));
    CPoint worst;
    long worstDepth = -1;
    for (const CPoint& pt : RandomPoints(1000)) {
        long depth = 0;
        for (const CGraphObj* obj : doc.Stack()) {
            if (obj->HitTest(pt) & HIT_BODY) {
                break;
            }
            ++depth;
        }
        if (depth > worstDepth) {
            worstDepth = depth;
            worst = pt;
        }
    }
    state.counters["depth"] = double(worstDepth);
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.ObjectAt(worst));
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
#define DRAVEK_LARGE_SIZES Arg(100000)->Arg(1000000)

BENCHMARK(BM_FullPaint)->DRAVEK_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaintFarAway)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaintUnoccluded)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaintThreads)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 2, 4, 8}})
    ->ArgNames({"objects", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DragStart)->DRAVEK_LARGE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStartUnoccluded)->DRAVEK_LARGE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrame)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragFrameUnoccluded)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep)
    ->ArgsProduct({{100000, 1000000}, {10, 100}})
    ->ArgNames({"objects", "step"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepUnoccluded)
    ->ArgsProduct({{100000, 1000000}, {10, 100}})
    ->ArgNames({"objects", "step"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeStep)->DRAVEK_LARGE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeStepUnoccluded)->DRAVEK_LARGE_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectAt)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectAtFarAway)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectAtUnoccluded)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectAtEmptyPoint)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectAtDeepestPoint)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorTest)->DRAVEK_SIZES->Arg(1000000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
