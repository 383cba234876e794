// The editor's own paint path through the real widget on the offscreen platform: one
// scroll step (a line, a page and a wheel step) and a resize by 10 units, each followed by
// the paint Qt asks for, over drawings of 100,000 and 1,000,000 objects: the typical drawing
// and circles and lines that hide little beneath them (Unoccluded), or nothing (Small).
#include "BenchDrawing.h"
#include "DRAVEKView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
// A window narrower than the canvas both ways, so that it scrolls.
constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 700;

class CBenchWindow
{
public:
    explicit CBenchWindow(int nObjects, DrawingKind kind = DrawingKind::Typical)
    {
        m_view.SetDocument(&Drawing(nObjects, kind));
        m_view.resize(kWindowWidth, kWindowHeight);
        m_view.show();
        m_view.OnInitialUpdate();
        Settle();
    }
    ~CBenchWindow() { m_view.SetDocument(nullptr); }

    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    CDRAVEKView m_view;
};

// How many pixels each step composed (the rest were moved or copied): a step that
// composes the whole window shows here, whatever the time.
class CComposedPixels
{
public:
    explicit CComposedPixels(benchmark::State& state)
        : m_state(state), m_before(CDRAVEKDoc::GetComposedPixels())
    {
    }
    ~CComposedPixels()
    {
        m_state.counters["px/step"] = benchmark::Counter(
            double(CDRAVEKDoc::GetComposedPixels() - m_before), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& m_state;
    std::uint64_t m_before;
};

void Step(benchmark::State& state, QAbstractSlider::SliderAction add,
          QAbstractSlider::SliderAction sub, DrawingKind kind = DrawingKind::Typical)
{
    CBenchWindow window(int(state.range(0)), kind);
    QScrollBar* bar = window.m_view.verticalScrollBar();
    // Down to the end, then back up, step by step: a jump back to the top would repaint
    // the whole window and be counted as part of the steps.
    bool down = true;
    const CComposedPixels composed(state);
    for (auto _ : state) {
        if (bar->value() == bar->maximum()) {
            down = false;
        } else if (bar->value() == bar->minimum()) {
            down = true;
        }
        bar->triggerAction(down ? add : sub);
        QCoreApplication::processEvents();
    }
}

void BM_ViewScrollLine(benchmark::State& state, DrawingKind kind)
{
    Step(state, QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub, kind);
}

void BM_ViewScrollPage(benchmark::State& state, DrawingKind kind)
{
    Step(state, QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub, kind);
}

// One notch of the mouse wheel over the viewport, down to the end and back up.
void BM_ViewWheel(benchmark::State& state, DrawingKind kind)
{
    CBenchWindow window(int(state.range(0)), kind);
    QScrollBar* bar = window.m_view.verticalScrollBar();
    QWidget* viewport = window.m_view.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    int notch = -120; // down
    const CComposedPixels composed(state);
    for (auto _ : state) {
        if (bar->value() == bar->maximum()) {
            notch = 120;
        } else if (bar->value() == bar->minimum()) {
            notch = -120;
        }
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        QCoreApplication::processEvents();
    }
}

// Grown by 10 units each way, then shrunk back; each resize is followed by its paint.
void BM_ViewResize(benchmark::State& state, DrawingKind kind)
{
    CBenchWindow window(int(state.range(0)), kind);
    bool grow = true;
    const CComposedPixels composed(state);
    for (auto _ : state) {
        const int d = grow ? 10 : 0;
        window.m_view.resize(kWindowWidth + d, kWindowHeight + d);
        QCoreApplication::processEvents();
        grow = !grow;
    }
}

// Each step over the typical drawing, over circles and lines (Unoccluded) and over small
// ones (Small), at 100,000 and a million objects.
#define DRAVEK_VIEW_STEP(step)                                                                     \
    BENCHMARK_CAPTURE(step, Typical, DrawingKind::Typical)                                         \
        ->Arg(100000)                                                                              \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(step, Unoccluded, DrawingKind::Unoccluded)                                   \
        ->Arg(100000)                                                                              \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(step, Small, DrawingKind::SmallUnoccluded)                                   \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMillisecond)
DRAVEK_VIEW_STEP(BM_ViewScrollLine);
DRAVEK_VIEW_STEP(BM_ViewScrollPage);
DRAVEK_VIEW_STEP(BM_ViewResize);
DRAVEK_VIEW_STEP(BM_ViewWheel);
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
