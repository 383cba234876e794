// Encoding a rendered 1000 x 1000 image as PNG: Qt's writer at a few quality settings
// against our encoder (on one thread and on the machine's cores), on an empty drawing and a
// rendered one of 10,000 objects.
#include "BenchDrawing.h"
#include "DC.h"
#include "PngEncoder.h"
#include "QtImages.h"

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <map>

namespace {
const QImage& Rendered(int nObjects)
{
    static std::map<int, QImage> s_images;
    QImage& image = s_images[nObjects];
    if (image.isNull()) {
        image = QImage(1000, 1000, QImage::Format_RGB32);
        CDRAVEKDoc empty;
        empty.OnNewDocument();
        CQImageDC dc(&image);
        (nObjects > 0 ? Drawing(nObjects) : empty).DrawScene(&dc, nullptr);
    }
    return image;
}

void BM_QtWriter(benchmark::State& state)
{
    const QImage& image = Rendered(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", int(state.range(1)));
        bytes = png.size();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_PngEncoder(benchmark::State& state)
{
    const raster::Image image = ToImage(Rendered(int(state.range(0))));
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = CPngEncoder::Encode(image, int(state.range(1))).size();
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_QtWriter)
    ->ArgsProduct({{0, 10000}, {75, 90, 100}})
    ->ArgNames({"objects", "quality"})
    ->Unit(benchmark::kMillisecond);
// threads 0 takes the machine's cores.
BENCHMARK(BM_PngEncoder)
    ->ArgsProduct({{0, 10000}, {1, 0}})
    ->ArgNames({"objects", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
