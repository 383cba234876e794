// The scan converters on their own and in a full paint, over drawings that hide nothing:
// small filled circles and solid one-pixel lines, and the generator's unoccluded drawings.
//   BM_Circles, BM_Lines: a fixed set of 100,000 shapes drawn straight into a 1000 x 1000
//   image on one thread, each shape in the whole image (no culling, no bands).
//   BM_FullPaintLinesAndCircles/N/T: DrawScene of such a drawing of N objects on T threads.
#include "DC.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "QtImages.h"
#include "raster/EllipseSpans.h"
#include "raster/LineStepper.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"

#include "Pen.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int kSide = 1000;
constexpr int kShapes = 100000;

struct Shape
{
    raster::i64 x0, y0, x1, y1;
    QRgb color;
};

// Circles of radius 1 to 12 and lines of up to 60 each way, over the image and a little
// beyond it, the same every run.
std::vector<Shape> Shapes(bool circles)
{
    std::mt19937 random(20261225);
    auto uniform = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    std::vector<Shape> shapes;
    for (int i = 0; i < kShapes; ++i) {
        const raster::i64 x = uniform(-12, kSide + 12);
        const raster::i64 y = uniform(-12, kSide + 12);
        const QRgb color = qRgb(uniform(0, 255), uniform(0, 255), uniform(0, 255));
        if (circles) {
            const int r = uniform(1, 12);
            shapes.push_back({x - r, y - r, x + r, y + r, color});
        } else {
            shapes.push_back({x, y, x + uniform(-60, 60), y + uniform(-60, 60), color});
        }
    }
    return shapes;
}

void BM_Circles(benchmark::State& state)
{
    const std::vector<Shape> shapes = Shapes(true);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    raster::Image target = ViewOf(image);
    const raster::SpanSurface surface(target);
    const raster::PenInfo none = raster::MakePenInfo(PS_NULL, 0, 0, false, 0);
    const raster::Extent area{0, 0, kSide, kSide};
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            raster::DrawEllipse(surface, area, raster::Extent{s.x0, s.y0, s.x1, s.y1}, none,
                                &s.color);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void BM_Lines(benchmark::State& state)
{
    const std::vector<Shape> shapes = Shapes(false);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    raster::Image target = ViewOf(image);
    const raster::SpanSurface surface(target);
    const raster::Extent area{0, 0, kSide, kSide};
    std::vector<raster::PenInfo> pens;
    for (const Shape& s : shapes) {
        pens.push_back(raster::MakePenInfo(
            PS_SOLID, 0, RGB(qRed(s.color), qGreen(s.color), qBlue(s.color)), false, 0));
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const Shape& s = shapes[i];
            raster::i64 phase = 0;
            raster::CosmeticLine(surface, pens[i], s.x0, s.y0, s.x1, s.y1, area, phase);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}

void BM_FullPaintLinesAndCircles(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<CDRAVEKDoc>> s_drawings;
    std::unique_ptr<CDRAVEKDoc>& doc = s_drawings[int(state.range(0))];
    if (!doc) {
        doc = std::make_unique<CDRAVEKDoc>();
        CDrawingGenerator(20240611).FillUnoccluded(*doc, int(state.range(0)));
    }
    CDRAVEKDoc::SetCompositionThreads(int(state.range(1)));
    QImage screen(kSide, kSide, QImage::Format_RGB32);
    for (auto _ : state) {
        CQImageDC dc(&screen);
        doc->DrawScene(&dc, nullptr);
        dc.DeleteDC();
        benchmark::ClobberMemory();
    }
    CDRAVEKDoc::SetCompositionThreads(0);
}

BENCHMARK(BM_Circles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaintLinesAndCircles)
    ->ArgsProduct({{100000, 1000000}, {1, 8}})
    ->ArgNames({"objects", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
