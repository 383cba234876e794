// Blits onto a 1000 x 1000 RGB32 image, composed straight into its rows (a context on the
// image) against the same blits drawn by QPainter (unsmoothed drawImage, with the raster
// operation as composition mode), in one run so the two can be set against each other.
//   BM_Blit/D/K: D 1 direct, 0 QPainter; K the kind of blit, each a fixed set of 200:
//     0 unscaled copies of a 400 x 300 image (a composed scene onto the window),
//     1 a 300 x 200 picture stretched up and down with SRCAND (picture objects),
//     2 a 40 x 30 picture at its size or doubled with SRCAND (small pictures).
#include "DC.h"
#include "QtImages.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {
constexpr int kSide = 1000;
constexpr int kBlits = 200;

struct Placement
{
    int x, y, w, h;
};

QImage Source(int w, int h)
{
    std::mt19937 random(7);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x] = 0xff000000u | (random() & 0xffffffu);
        }
    }
    return image;
}

std::vector<Placement> Placements(int kind, const QImage& source)
{
    std::mt19937 random(20261225);
    std::vector<Placement> out;
    for (int i = 0; i < kBlits; ++i) {
        int w = source.width();
        int h = source.height();
        if (kind == 1) {
            const int percent = 25 + int(random() % 275);
            w = w * percent / 100;
            h = h * percent / 100;
        } else if (kind == 2 && random() % 2 == 0) {
            w *= 2;
            h *= 2;
        }
        out.push_back(Placement{int(random() % (kSide + 100)) - 100,
                                int(random() % (kSide + 100)) - 100, w, h});
    }
    return out;
}

void BM_Blit(benchmark::State& state)
{
    const bool direct = state.range(0) != 0;
    const int kind = int(state.range(1));
    const QImage source = kind == 0   ? Source(400, 300)
                          : kind == 1 ? Source(300, 200)
                                      : Source(40, 30);
    const std::vector<Placement> placements = Placements(kind, source);
    const DWORD rop = kind == 0 ? SRCCOPY : SRCAND;
    const raster::Image ours = ToImage(source);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(0xffffffffu);
    for (auto _ : state) {
        if (direct) {
            CQImageDC dc(&image);
            for (const Placement& p : placements) {
                dc.StretchBlt(p.x, p.y, p.w, p.h, ours, 0, 0, ours.width(), ours.height(), rop);
            }
        } else {
            QPainter painter(&image);
            painter.setCompositionMode(rop == SRCCOPY ? QPainter::CompositionMode_Source
                                                      : QPainter::RasterOp_SourceAndDestination);
            for (const Placement& p : placements) {
                painter.drawImage(QRect(p.x, p.y, p.w, p.h), source);
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
} // namespace

BENCHMARK(BM_Blit)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
