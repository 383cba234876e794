#include "raster/PolygonFill.h"
#include "QtImages.h"
#include "raster/Clipping.h"
#include "raster/Extent.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace raster;

namespace {
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;

// The painter as a context sets its own up for a fill: aliased, clipped to the paint area,
// no pen, a solid brush, even-odd.
QImage PainterFill(const std::vector<PointD>& pts, int w, int h, const Extent& clip)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(QRect(int(clip.left), int(clip.top), int(clip.right - clip.left),
                              int(clip.bottom - clip.top)),
                        Qt::IntersectClip);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kBlue));
    QPolygonF shape;
    for (const PointD& p : pts) {
        shape.append(QPointF(p.x, p.y));
    }
    painter.drawPolygon(shape, Qt::OddEvenFill);
    return image;
}

// The runs painted, each pixel once: a pixel painted twice or outside clip is marked red.
QImage RunFill(const std::vector<PointD>& pts, int w, int h, const Extent& clip)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    std::vector<Run> runs;
    PolygonRuns(pts.data(), pts.size(), Extent{0, 0, w, h}, clip, runs);
    const Run* previous = nullptr;
    for (const Run& run : runs) {
        const bool ordered = previous == nullptr || previous->y < run.y ||
                             (previous->y == run.y && previous->right < run.left);
        for (i64 x = run.left; x < run.right; ++x) {
            const bool inside =
                run.y >= clip.top && run.y < clip.bottom && x >= clip.left && x < clip.right;
            if (run.y >= 0 && run.y < h && x >= 0 && x < w) {
                image.setPixel(int(x), int(run.y), inside && ordered ? kBlue : 0xFFFF0000);
            }
        }
        previous = &run;
    }
    return image;
}

std::string Describe(const std::vector<PointD>& pts, const Extent& clip)
{
    std::ostringstream out;
    out.precision(17);
    out << "clip " << clip.left << "," << clip.top << "-" << clip.right << "," << clip.bottom
        << " polygon";
    for (const PointD& p : pts) {
        out << " (" << p.x << ", " << p.y << ")";
    }
    return out.str();
}

::testing::AssertionResult SameFill(const std::vector<PointD>& pts, int w, int h,
                                    const Extent& clip)
{
    const QImage want = ToQImage(PainterFill(pts, w, h, clip));
    const QImage got = ToQImage(RunFill(pts, w, h, clip));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (got.pixel(x, y) != want.pixel(x, y)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << got.pixel(x, y)
                       << ", painter gives " << want.pixel(x, y) << std::dec << "; "
                       << Describe(pts, clip);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

struct Random
{
    std::mt19937_64 engine;

    explicit Random(std::uint64_t seed) : engine(seed) {}
    i64 Uniform(i64 lo, i64 hi) { return lo + i64(engine() % std::uint64_t(hi - lo + 1)); }
    double Real(double lo, double hi)
    {
        return lo + (hi - lo) * double(engine() >> 11) * (1.0 / double(std::uint64_t(1) << 53));
    }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
};

// A coordinate near [0, size): whole pixels, pixel centres, halves and quarters of the
// 1/64 grid the painter snaps to, or anything.
double Coord(Random& r, int size)
{
    const double base = double(r.Uniform(-8, size + 8));
    switch (r.Uniform(0, 6)) {
    case 0:
        return base;
    case 1:
        return base + 0.5;
    case 2:
        return base + double(r.Uniform(0, 127)) / 128.0; // on and between grid points
    case 3:
        return base + double(r.Uniform(-2, 2)) / 4096.0; // just either side of a pixel edge
    case 4:
        return base + 0.5 + double(r.Uniform(-2, 2)) / 4096.0; // either side of a centre
    default:
        return r.Real(-8.0, double(size) + 8.0);
    }
}

Extent RandomClip(Random& r, int w, int h)
{
    if (r.Chance(30)) {
        return Extent{0, 0, w, h};
    }
    const i64 l = r.Uniform(0, w - 1);
    const i64 t = r.Uniform(0, h - 1);
    return Extent{l, t, r.Uniform(l + 1, w), r.Uniform(t + 1, h)};
}
} // namespace

// Random polygons of each kind, over random clips of random devices, against the painter.
TEST(PolygonFillTest, MatchesThePainterOnRandomPolygons)
{
    enum Kind
    {
        kGeneratorTriangle, // whole pixels, the sizes drawings are made with
        kTriangle,          // any coordinates
        kSliver,            // long and thin, down to zero width
        kCollinear,
        kRepeatedPoints,
        kSelfIntersecting,
        kRectangle, // four corners clockwise from the top left, or another order
        kKinds
    };
    Random r(20261225);
    for (int iteration = 0; iteration < 6000; ++iteration) {
        const int w = int(r.Uniform(1, 200));
        const int h = int(r.Uniform(1, 200));
        const int size = std::max(w, h);
        const Extent clip = RandomClip(r, w, h);
        std::vector<PointD> pts;
        switch (Kind(iteration % kKinds)) {
        case kGeneratorTriangle: {
            const i64 side = r.Uniform(40, 160);
            const i64 ox = r.Uniform(-side, size);
            const i64 oy = r.Uniform(-side, size);
            for (int i = 0; i < 3; ++i) {
                pts.push_back(
                    PointD{double(ox + r.Uniform(0, side)), double(oy + r.Uniform(0, side))});
            }
            break;
        }
        case kTriangle:
            for (int i = 0; i < 3; ++i) {
                pts.push_back(PointD{Coord(r, size), Coord(r, size)});
            }
            break;
        case kSliver: {
            const PointD a{Coord(r, size), Coord(r, size)};
            const PointD b{Coord(r, size), Coord(r, size)};
            const double t = r.Real(0, 1);
            const double off = r.Chance(30) ? 0.0 : r.Real(-1.5, 1.5);
            pts = {a, b,
                   PointD{a.x + t * (b.x - a.x) + (r.Chance(50) ? off : 0),
                          a.y + t * (b.y - a.y) + off}};
            break;
        }
        case kCollinear: {
            const PointD a{Coord(r, size), Coord(r, size)};
            const double dx = double(r.Uniform(-20, 20));
            const double dy = double(r.Uniform(-20, 20));
            for (int i = int(r.Uniform(3, 5)); i > 0; --i) {
                const double t = double(r.Uniform(-4, 4));
                pts.push_back(PointD{a.x + t * dx, a.y + t * dy});
            }
            break;
        }
        case kRepeatedPoints:
            for (int i = int(r.Uniform(3, 6)); i > 0; --i) {
                const PointD p{Coord(r, size), Coord(r, size)};
                pts.push_back(p);
                if (r.Chance(50)) {
                    pts.push_back(p);
                }
            }
            if (r.Chance(50)) {
                pts.push_back(pts.front()); // closed explicitly
            }
            break;
        case kSelfIntersecting:
            for (int i = int(r.Uniform(4, 12)); i > 0; --i) {
                pts.push_back(PointD{Coord(r, size), Coord(r, size)});
            }
            break;
        case kRectangle: {
            // On whole pixels, as cutting a context's polygons leaves them: the painter
            // takes its own way for these, whose rounding of fractions is not followed.
            const double x0 = double(r.Uniform(-8, size + 8));
            const double y0 = double(r.Uniform(-8, size + 8));
            const double x1 = x0 + double(r.Uniform(0, size));
            const double y1 = y0 + double(r.Uniform(0, size));
            pts = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            if (r.Chance(30)) {
                pts = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; // anticlockwise
            }
            if (r.Chance(30)) {
                pts.push_back(pts.front());
            }
            break;
        }
        case kKinds:
            break;
        }
        ASSERT_TRUE(SameFill(pts, w, h, clip)) << "iteration " << iteration;
    }
}

// Shapes reaching far off the device, cut down as a context cuts them before filling: the
// cut edges lie far outside, and what is left must still fill as the painter fills it.
TEST(PolygonFillTest, MatchesThePainterOnPolygonsCutFromHugeOnes)
{
    Random r(77);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const int w = int(r.Uniform(1, 160));
        const int h = int(r.Uniform(1, 160));
        const Extent clip = RandomClip(r, w, h);
        std::vector<i64> xs;
        std::vector<i64> ys;
        for (int i = int(r.Uniform(3, 6)); i > 0; --i) {
            auto far = [&](int size) -> i64 {
                switch (r.Uniform(0, 4)) {
                case 0:
                    return r.Chance(50) ? i64(INT_MIN) : i64(INT_MAX);
                case 1:
                    return r.Uniform(i64(INT_MIN) * 2, i64(INT_MAX) * 2);
                case 2:
                    return r.Uniform(-5000, 5000);
                default:
                    return r.Uniform(-10, size + 10);
                }
            };
            xs.push_back(far(w));
            ys.push_back(far(h));
        }
        const std::vector<PointD> pts = PolygonInWindow(xs, ys, Inflate(clip, kSafeMargin));
        if (pts.size() >= 3) {
            ASSERT_TRUE(SameFill(pts, w, h, clip)) << "iteration " << iteration;
        }
    }
}

// Hand-picked cases where the rules decide a pixel: edges through pixel centres, rows
// whose centre an end of an edge lies on, and the rectangle shortcut's rounding.
TEST(PolygonFillTest, MatchesThePainterWhereTheRulesDecide)
{
    const std::vector<std::vector<PointD>> cases = {
        {{2, 2}, {10, 2}, {2, 10}},                                   // whole pixels
        {{2.5, 2.5}, {10.5, 2.5}, {2.5, 10.5}},                       // on centres
        {{0.5, 0.5}, {0.5, 8.5}, {8.5, 0.5}},                         // along the first centres
        {{3, 1}, {3, 1}, {3, 1}},                                     // a point
        {{1, 1}, {9, 9}, {5, 5}},                                     // a line
        {{1, 1}, {9, 9}, {1, 9}, {9, 1}},                             // a bow tie
        {{0.49, 0.49}, {0.49, 4.5}, {5.51, 4.5}, {5.51, 0.49}},       // anticlockwise rectangle
        {{-2, -2}, {4, -2}, {4, 3}, {-2, 3}, {-2, -2}},               // clockwise, closed
        {{1.0 / 128, 0}, {7, 1.0 / 128}, {3.0 / 128, 7 + 1.0 / 128}}, // grid ties
        {{-1.0 / 128, -1.0 / 128}, {7, -3.0 / 128}, {3, 7}},
        {{0, 0}, {12, 0.02}, {0, 0.04}}, // thinner than any row
        {{0, 0.49}, {12, 0.5}, {0, 0.51}},
    };
    for (const auto& pts : cases) {
        for (const Extent& clip : {Extent{0, 0, 12, 12}, Extent{3, 2, 4, 9}, Extent{0, 5, 12, 6}}) {
            EXPECT_TRUE(SameFill(pts, 12, 12, clip));
        }
    }
}
