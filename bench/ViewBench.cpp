// The editor's own paint path through the real widget on the offscreen platform: one
// scroll step (a line and a page) and a resize by 10 units, each followed by the paint Qt
// asks for, over drawings of 100,000 and 1,000,000 objects.
#include "BenchDrawing.h"
#include "DRAVEKView.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {
// A window narrower than the canvas both ways, so that it scrolls.
constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 700;

class CBenchWindow
{
public:
    explicit CBenchWindow(int nObjects)
    {
        m_view.SetDocument(&Drawing(nObjects));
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

void Step(benchmark::State& state, QAbstractSlider::SliderAction add,
          QAbstractSlider::SliderAction sub)
{
    CBenchWindow window(int(state.range(0)));
    QScrollBar* bar = window.m_view.verticalScrollBar();
    for (auto _ : state) {
        // Down to the end, then back up.
        if (bar->value() == bar->maximum()) {
            bar->setValue(0);
            window.Settle();
        }
        bar->triggerAction(bar->value() == bar->maximum() ? sub : add);
        QCoreApplication::processEvents();
    }
}

void BM_ViewScrollLine(benchmark::State& state)
{
    Step(state, QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub);
}

void BM_ViewScrollPage(benchmark::State& state)
{
    Step(state, QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub);
}

// Grown by 10 units each way, then shrunk back; each resize is followed by its paint.
void BM_ViewResize(benchmark::State& state)
{
    CBenchWindow window(int(state.range(0)));
    bool grow = true;
    for (auto _ : state) {
        const int d = grow ? 10 : 0;
        window.m_view.resize(kWindowWidth + d, kWindowHeight + d);
        QCoreApplication::processEvents();
        grow = !grow;
    }
}

BENCHMARK(BM_ViewScrollLine)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewScrollPage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewResize)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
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
