#include "QtImages.h"
#include "raster/Clipping.h"
#include "raster/EllipseSpans.h"
#include "raster/Extent.h"
#include "raster/LineStepper.h"
#include "raster/RasterPen.h"
#include "raster/SpanSurface.h"
#include "raster/Strokes.h"

#include "Pen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace raster;

namespace {
constexpr int kSize = 120;

// Draws into a white image through a direct surface, once per band, each band given as
// the paint area; bands are rows [from, to) or, when byColumns, columns.
using Draw = std::function<void(const SpanSurface&, const Extent&)>;

QImage DrawInBands(const Draw& draw, const std::vector<int>& cuts, bool byColumns)
{
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    raster::Image rows = ViewOf(image);
    const SpanSurface surface(rows);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Extent band = byColumns ? Extent{cuts[i], 0, cuts[i + 1], kSize}
                                      : Extent{0, cuts[i], kSize, cuts[i + 1]};
        draw(surface, band);
    }
    return image;
}

std::string FirstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                // Appended, not "(" + std::string, which GCC 12 warns on at -O3 (-Wrestrict).
                std::string at = "(";
                at += std::to_string(x);
                at += ", ";
                at += std::to_string(y);
                return at += ")";
            }
        }
    }
    return {};
}

bool PaintsSomething(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != 0xFFFFFFFF) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

// Each primitive depends only on the area it is handed, so painting an image band by band
// gives the pixels of one pass: dash phases, an ellipse outline's neighbouring rows and the
// stepper's start inside a band must not depend on where the band begins.
TEST(RasterTest, PrimitivesPaintedBandByBandMatchOnePass)
{
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);
    const PenInfo dashDot = MakePenInfo(PS_DASHDOT, 0, RGB(255, 0, 0), true, RGB(0, 255, 0));
    const PenInfo dot = MakePenInfo(PS_DOT, 1, RGB(0, 0, 0), false, 0);
    const PenInfo solid = MakePenInfo(PS_SOLID, 0, RGB(255, 0, 0), true, 0);
    const PenInfo none = MakePenInfo(PS_NULL, 0, 0, true, 0);
    const PenInfo wide = MakePenInfo(PS_SOLID, 5, RGB(255, 0, 0), true, 0);

    struct Case
    {
        const char* name;
        Draw draw;
    };
    const Case cases[] = {
        {"steep dashed line leaving the image",
         [&](const SpanSurface& s, const Extent& area) {
             i64 phase = 7;
             CosmeticLine(s, dashDot, 3, -40, 101, 250, area, phase);
         }},
        {"solid line leaving the image at both ends",
         [&](const SpanSurface& s, const Extent& area) {
             i64 phase = 0;
             CosmeticLine(s, solid, -35, 100, 150, 21, area, phase);
         }},
        {"shallow dotted line",
         [&](const SpanSurface& s, const Extent& area) {
             i64 phase = 0;
             CosmeticLine(s, dot, 118, 5, -30, 77, area, phase);
         }},
        {"dashed polygon outline",
         [&](const SpanSurface& s, const Extent& area) {
             const std::vector<i64> xs{10, 110, 60, 2};
             const std::vector<i64> ys{4, 50, 117, 70};
             StrokePolygon(s, dashDot, xs, ys, area);
         }},
        {"dashed rectangle outline",
         [&](const SpanSurface& s, const Extent& area) {
             StrokeRectangle(s, dot, Extent{5, 9, 97, 111}, area);
         }},
        {"ellipse with a one-pixel pen",
         [&](const SpanSurface& s, const Extent& area) {
             DrawEllipse(s, area, Extent{7, 3, 112, 90}, solid, &blue);
         }},
        {"ellipse with a wide pen reaching past the image",
         [&](const SpanSurface& s, const Extent& area) {
             DrawEllipse(s, area, Extent{-20, 30, 100, 140}, wide, &blue);
         }},
        {"ellipse without a pen",
         [&](const SpanSurface& s, const Extent& area) {
             DrawEllipse(s, area, Extent{40, 11, 74, 76}, none, &red);
         }},
        {"wide line leaving the image",
         [&](const SpanSurface& s, const Extent& area) {
             StrokeLine(s, wide, -30, 100, 140, 7, area);
         }},
        {"wide polygon outline with sharp corners",
         [&](const SpanSurface& s, const Extent& area) {
             const std::vector<i64> xs{10, 110, 60, 2, 100};
             const std::vector<i64> ys{4, 50, 117, 70, 3};
             StrokePolygon(s, wide, xs, ys, area);
         }},
        {"wide rectangle outline",
         [&](const SpanSurface& s, const Extent& area) {
             StrokeRectangle(s, MakePenInfo(PS_SOLID, 8, RGB(0, 0, 0), false, 0),
                             Extent{5, 9, 97, 111}, area);
         }},
    };
    // Cuts one row or column either side of shapes' edges and a band one pixel high.
    const std::vector<int> whole{0, kSize};
    const std::vector<int> bands{0, 2, 3, 4, 31, 32, 59, 60, 61, 89, 90, 111, 112, kSize};
    for (const Case& c : cases) {
        for (bool byColumns : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byColumns ? ", column bands" : ", row bands"));
            const QImage once = ToQImage(DrawInBands(c.draw, whole, byColumns));
            const QImage banded = ToQImage(DrawInBands(c.draw, bands, byColumns));
            ASSERT_TRUE(PaintsSomething(once));
            EXPECT_EQ(FirstDifference(once, banded), "");
        }
    }
}

namespace {
// The pixels a stroke paints, as a set of (x, y), drawn on a white image of kSize.
using Pixels = std::vector<std::pair<int, int>>;

Pixels Painted(const std::function<void(const SpanSurface&, const Extent&)>& draw,
               const Extent& area = Extent{0, 0, kSize, kSize})
{
    const QImage image =
        DrawInBands([&](const SpanSurface& s, const Extent&) { draw(s, area); }, {0, kSize}, false);
    Pixels pixels;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (image.pixel(x, y) != 0xFFFFFFFF) {
                pixels.emplace_back(x, y);
            }
        }
    }
    return pixels;
}

PenInfo WidePen(int width)
{
    return MakePenInfo(PS_SOLID, width, RGB(255, 0, 0), false, 0);
}
} // namespace

// An upright segment of width w covers w rows (columns) across: centred on the points for
// an odd width, half a pixel below (right of) them for an even one; beyond its ends the
// round caps reach half the width, and nothing else is painted.
TEST(RasterTest, WideLinesCoverTheirWidthAcrossWithRoundEnds)
{
    for (int w = 2; w <= 9; ++w) {
        SCOPED_TRACE("width " + std::to_string(w));
        const int low = -(w - 1) / 2; // offsets across covered: [low, low + w)
        const Pixels across = Painted([&](const SpanSurface& s, const Extent& area) {
            StrokeLine(s, WidePen(w), 30, 50, 90, 50, area);
        });
        const Pixels upright = Painted([&](const SpanSurface& s, const Extent& area) {
            StrokeLine(s, WidePen(w), 50, 90, 50, 30, area);
        });
        for (int x = 30; x <= 90; ++x) {
            for (int d = low - 2; d < low + w + 2; ++d) {
                const bool want = d >= low && d < low + w;
                const auto has = [](const Pixels& p, int px, int py) {
                    return std::find(p.begin(), p.end(), std::make_pair(px, py)) != p.end();
                };
                EXPECT_EQ(has(across, x, 50 + d), want) << "x " << x << " offset " << d;
                EXPECT_EQ(has(upright, 50 + d, x), want) << "y " << x << " offset " << d;
            }
        }
        // The caps: on the centre row (or the row just below it) the stroke reaches half
        // the width beyond each end, rounded to whole pixels, and no row is wider.
        int minX = INT_MAX;
        int maxX = INT_MIN;
        for (const auto& [x, y] : across) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        EXPECT_EQ(minX, 30 + low) << "left cap";
        EXPECT_EQ(maxX, 90 + low + w - 1) << "right cap";
        // Round, not square (from a width of 4, below which the disc fills its square):
        // the corners of the caps' boxes stay clear.
        if (w >= 4) {
            EXPECT_EQ(std::count(across.begin(), across.end(), std::make_pair(30 + low, 50 + low)),
                      0);
            EXPECT_EQ(std::count(across.begin(), across.end(),
                                 std::make_pair(90 + low + w - 1, 50 + low + w - 1)),
                      0);
        }
        // Turned a quarter, the same pixels: the geometry favours neither axis.
        Pixels turned;
        for (const auto& [x, y] : across) {
            turned.emplace_back(y, x);
        }
        std::sort(turned.begin(), turned.end());
        Pixels sortedUpright = upright;
        std::sort(sortedUpright.begin(), sortedUpright.end());
        EXPECT_EQ(turned, sortedUpright);
    }
}

// A dot is the disc of the pen's width, symmetric about its centre (a pixel's centre for
// odd widths, a pixel's corner for even ones) and a square's worth of area near pi/4 w^2.
TEST(RasterTest, WideDotsAreSymmetricDiscs)
{
    for (int w = 2; w <= 40; ++w) {
        SCOPED_TRACE("width " + std::to_string(w));
        const Pixels dot = Painted([&](const SpanSurface& s, const Extent& area) {
            StrokeLine(s, WidePen(w), 60, 60, 60, 60, area);
        });
        // Mirror about x = 60 + c for odd (c = 0) and even (c = 1/2) widths.
        const int twice = w % 2 == 1 ? 120 : 121;
        for (const auto& [x, y] : dot) {
            for (const auto& m : {std::make_pair(twice - x, y), std::make_pair(x, twice - y),
                                  std::make_pair(y, x)}) {
                ASSERT_NE(std::find(dot.begin(), dot.end(), m), dot.end())
                    << "(" << x << ", " << y << ") has no mirror (" << m.first << ", " << m.second
                    << ")";
            }
        }
        const double area = 3.14159265358979 * w * w / 4;
        EXPECT_NEAR(double(dot.size()), area, 2.0 * w) << "pixels in the disc";
    }
}

// An outline is the union of its sides' strokes: joins overlap but show no seams, and
// every pixel the pieces cover is painted; drawn cut to a small area it is the same pixels
// cut to it, and far-off points are cut without losing what is in view.
TEST(RasterTest, WideOutlinesAreTheUnionOfTheirSidesAndKeepToTheArea)
{
    const PenInfo pen = WidePen(7);
    const std::vector<i64> xs{10, 110, 60, 20};
    const std::vector<i64> ys{4, 50, 117, 60};
    const Pixels outline = Painted(
        [&](const SpanSurface& s, const Extent& area) { StrokePolygon(s, pen, xs, ys, area); });
    const QImage sides = DrawInBands(
        [&](const SpanSurface& s, const Extent& area) {
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const std::size_t j = (i + 1) % xs.size();
                StrokeLine(s, pen, xs[i], ys[i], xs[j], ys[j], area);
            }
        },
        {0, kSize}, false);
    std::size_t sidePixels = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            sidePixels += sides.pixel(x, y) != 0xFFFFFFFF ? 1 : 0;
        }
    }
    EXPECT_EQ(outline.size(), sidePixels);

    const Extent small{33, 20, 70, 71};
    const Pixels cut = Painted(
        [&](const SpanSurface& s, const Extent& area) { StrokePolygon(s, pen, xs, ys, area); },
        small);
    Pixels want;
    for (const auto& [x, y] : outline) {
        if (x >= small.left && x < small.right && y >= small.top && y < small.bottom) {
            want.emplace_back(x, y);
        }
    }
    EXPECT_EQ(cut, want);

    // A rectangle's outline is the closed outline through its outermost pixels' centres.
    const Pixels box = Painted([&](const SpanSurface& s, const Extent& area) {
        StrokeRectangle(s, pen, Extent{20, 30, 91, 80}, area);
    });
    EXPECT_EQ(box, Painted([&](const SpanSurface& s, const Extent& area) {
                  StrokePolygon(s, pen, {20, 90, 90, 20}, {30, 30, 79, 79}, area);
              }));

    // A diagonal from far outside: pixels whose centres lie within half the width of it.
    const i64 far = i64(1) << 40;
    const Pixels diagonal = Painted([&](const SpanSurface& s, const Extent& area) {
        StrokeLine(s, WidePen(5), -far, -far, far, far, area);
    });
    std::size_t expected = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool within = 2 * (x - y) * (x - y) <= 25; // at most 2.5 from x = y
            expected += within ? 1 : 0;
            const bool got =
                std::find(diagonal.begin(), diagonal.end(), std::make_pair(x, y)) != diagonal.end();
            ASSERT_EQ(got, within) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(diagonal.size(), expected);
}

namespace {
// Walks rows [start, to) of box with EllipseRows and compares every answer with
// EllipseSpan's; the first row that differs, described, or empty.
std::string FirstRowApart(const Box& box, i64 start, i64 to)
{
    EllipseRows rows(box);
    for (i64 row = start; row < to; ++row) {
        i64 wantLeft = 0;
        i64 wantRight = 0;
        i64 gotLeft = 0;
        i64 gotRight = 0;
        const bool want = EllipseSpan(box.x0, box.y0, box.x1, box.y1, row, wantLeft, wantRight);
        const bool got = rows.Span(row, gotLeft, gotRight);
        if (got != want || (want && (gotLeft != wantLeft || gotRight != wantRight))) {
            std::ostringstream out;
            out.precision(17);
            out << "box (" << box.x0 << ", " << box.y0 << ") - (" << box.x1 << ", " << box.y1
                << "), walked from row " << start << ": row " << row << " gives " << got << " ["
                << gotLeft << ", " << gotRight << "], wants " << want << " [" << wantLeft << ", "
                << wantRight << "]";
            return out.str();
        }
    }
    return {};
}
} // namespace

// The incremental spans must be EllipseSpan's to the pixel, however the rows are taken:
// every small box whole (exact ties of pixel centres on the ellipse among them, where
// rounding decides), random boxes from a pixel to beyond what integers follow, from random
// first rows as bands start, and boxes at the extremes.
TEST(RasterTest, EllipseRowsGiveEllipseSpanForEveryRow)
{
    for (i64 w = 1; w <= 72; ++w) {
        for (i64 h = 1; h <= 72; ++h) {
            for (i64 shift : {0, 1, -7}) {
                const Box box{double(shift), double(-shift), double(shift + w), double(h - shift)};
                const std::string apart = FirstRowApart(box, -shift - 2, h - shift + 2);
                ASSERT_EQ(apart, "");
            }
        }
    }

    const double big = double(i64(1) << 62);
    const double far = double(i64(1) << 30);
    const Box extremes[] = {
        {0, 0, 1, 1},
        {5, 5, 7, 7},
        {3, 0, 4, 9},
        {0, 3, 9, 4},
        {-26, -26, 0, 0}, // radius 13: (5, 12) from the centre lies on the circle
        {0, 0, 32768, 32768},
        {0, 0, 32769, 32769}, // one beyond the integers' largest side
        {far - 40, far - 40, far, far},
        // Rows 1385 and 2481 end a pixel narrower each side than the exact ellipse, as
        // EllipseSpan rounds so far out.
        {far - 3434, 420, far, 3447},
        {far - 40, far - 40, far + 1, far + 1},
        {-far, -far, -far + 33, -far + 51},
        {-far - 1, 0, -far + 33, 51},
        {big - 64, big - 64, big, big},
        {-big, -big, -big + 17, -big + 17},
        {-big, -big, big, big},
        {0.5, 0.25, 40.5, 30.75},
        {-1e15, -3, 1e15, 20},
        {10, 10, 10, 20}, // empty
        {10, 10, 4, 20},  // inside out, as a wide pen's inner box
    };
    for (const Box& box : extremes) {
        const i64 top = FloorToInt(box.y0) - 2;
        const i64 bottom = CeilToInt(std::min(box.y1, big)) + 2;
        // The whole of small boxes; the top, the middle and the bottom of the others.
        if (box.y1 - box.y0 <= 70000) {
            ASSERT_EQ(FirstRowApart(box, top, bottom), "");
        } else {
            const i64 middle = top / 2 + bottom / 2; // without overflowing
            for (i64 start : {top, middle - 500, bottom - 1000}) {
                ASSERT_EQ(FirstRowApart(box, start, start + 1000), "");
            }
        }
    }

    std::mt19937_64 random(20261225);
    auto uniform = [&](i64 lo, i64 hi) { return lo + i64(random() % std::uint64_t(hi - lo + 1)); };
    for (int i = 0; i < 4000; ++i) {
        // Sides spread over the scales, up to four times the largest the integers follow.
        const i64 w = uniform(1, i64(1) << uniform(1, 17));
        const i64 h = uniform(1, i64(1) << uniform(1, 17));
        const i64 reach = i64(1) << uniform(4, 31);
        const i64 x0 = uniform(-reach, reach);
        const i64 y0 = uniform(-reach, reach);
        const Box box{double(x0), double(y0), double(x0 + w), double(y0 + h)};
        const i64 start = y0 - 1 + uniform(0, h);
        ASSERT_EQ(FirstRowApart(box, start, std::min(start + 600, y0 + h + 2)), "");
    }
}

namespace {
// The scan converter as it was before rows were followed incrementally: every row's spans
// from EllipseSpan on their own, a one-pixel outline from the rows above and below. The
// reference the incremental one must match.
void RowByRowEllipse(QImage& image, const Extent& area, const Extent& box, const PenInfo& pen,
                     const QRgb* brushColor)
{
    const double grow = pen.visible ? double((pen.width - 1) / 2) : 0;
    const double shrink = pen.visible ? 0 : 1;
    const Box region{double(box.left) - grow, double(box.top) - grow,
                     double(box.right) + grow - shrink, double(box.bottom) + grow - shrink};
    const QRgb* penColor = pen.visible ? &pen.color : nullptr;
    const int width = pen.visible ? pen.width : 1;
    struct Span
    {
        bool any = false;
        i64 left = 0;
        i64 right = -1;
    };
    auto spanOf = [](const Box& b, i64 row) {
        Span s;
        s.any = EllipseSpan(b.x0, b.y0, b.x1, b.y1, row, s.left, s.right);
        return s;
    };
    auto fill = [&](i64 row, i64 left, i64 right, const QRgb* color) {
        for (i64 x = std::max(left, area.left); color != nullptr && x <= right && x < area.right;
             ++x) {
            image.setPixel(int(x), int(row), *color);
        }
    };
    const Box inner{region.x0 + width, region.y0 + width, region.x1 - width, region.y1 - width};
    for (i64 row = std::max(area.top, FloorToInt(region.y0));
         row < std::min(area.bottom, CeilToInt(region.y1)); ++row) {
        const Span cur = spanOf(region, row);
        if (!cur.any) {
            continue;
        }
        if (penColor == nullptr) {
            fill(row, cur.left, cur.right, brushColor);
            continue;
        }
        Span in;
        if (width == 1) {
            const Span up = spanOf(region, row - 1);
            const Span down = spanOf(region, row + 1);
            if (up.any && down.any) {
                in.left = std::max({cur.left + 1, up.left, down.left});
                in.right = std::min({cur.right - 1, up.right, down.right});
                in.any = in.left <= in.right;
            }
        } else {
            in = spanOf(inner, row);
        }
        if (!in.any) {
            fill(row, cur.left, cur.right, penColor);
            continue;
        }
        fill(row, cur.left, in.left - 1, penColor);
        fill(row, in.right + 1, cur.right, penColor);
        fill(row, in.left, in.right, brushColor);
    }
}
} // namespace

// Random ellipses in and around the image, with no pen, a one-pixel pen (solid or dashed,
// drawn solid) and wide pens, hollow or filled, drawn in random row and column bands: the
// pixels of the row-by-row converter drawn in one pass.
TEST(RasterTest, EllipsesInBandsMatchTheRowByRowConverter)
{
    std::mt19937 random(7);
    auto uniform = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    const QRgb blue = qRgb(0, 0, 255);
    for (int i = 0; i < 1500; ++i) {
        const int kind = uniform(0, 3);
        const PenInfo pen = kind == 0   ? MakePenInfo(PS_NULL, 0, 0, true, 0)
                            : kind == 1 ? MakePenInfo(PS_SOLID, 0, RGB(255, 0, 0), true, 0)
                            : kind == 2
                                ? MakePenInfo(PS_DASH, 0, RGB(255, 0, 0), true, 0)
                                : MakePenInfo(PS_SOLID, uniform(2, 9), RGB(255, 0, 0), true, 0);
        const QRgb* brush = uniform(0, 3) == 0 ? nullptr : &blue;
        // Mostly small boxes, down to a pixel or two, some reaching well past the image.
        const int side = uniform(0, 2) == 0 ? 3 : uniform(0, 3) == 0 ? 400 : 60;
        const i64 l = uniform(-side, kSize);
        const i64 t = uniform(-side, kSize);
        const Extent box{l, t, l + uniform(1, side), t + uniform(1, side)};
        SCOPED_TRACE(::testing::Message()
                     << "box (" << box.left << ", " << box.top << ") - (" << box.right << ", "
                     << box.bottom << "), pen kind " << kind << " width " << pen.width);
        QImage want(kSize, kSize, QImage::Format_RGB32);
        want.fill(0xFFFFFFFF);
        RowByRowEllipse(want, Extent{0, 0, kSize, kSize}, box, pen, brush);

        std::vector<int> cuts{0};
        while (cuts.back() < kSize) {
            cuts.push_back(std::min(kSize, cuts.back() + uniform(1, 40)));
        }
        const bool byColumns = uniform(0, 1) == 1;
        const QImage got =
            DrawInBands([&](const SpanSurface& s,
                            const Extent& area) { DrawEllipse(s, area, box, pen, brush); },
                        cuts, byColumns);
        ASSERT_EQ(FirstDifference(got, want), "");
    }
}

TEST(RasterTest, ClipSegmentCutsToTheWindowOrReportsNothingLeft)
{
    const Extent window{0, 0, 100, 50};
    struct Case
    {
        PointD a, b;
        bool kept;
        PointD wantA, wantB;
    };
    const Case cases[] = {
        {{10, 10}, {90, 40}, true, {10, 10}, {90, 40}},     // inside
        {{-50, 25}, {150, 25}, true, {0, 25}, {100, 25}},   // across, both ends cut
        {{50, -10}, {50, 60}, true, {50, 0}, {50, 50}},     // vertical across
        {{100, 10}, {100, 40}, true, {100, 10}, {100, 40}}, // on the right edge
        {{101, 10}, {101, 40}, false, {}, {}},              // just beyond it
        {{-10, -10}, {-1, 80}, false, {}, {}},              // left of it
        {{-10, 60}, {60, -10}, true, {0, 50}, {50, 0}},     // diagonal, corner to corner
        {{200, 200}, {150, 51}, false, {}, {}},             // below, never crossing
    };
    for (const Case& c : cases) {
        PointD a = c.a;
        PointD b = c.b;
        SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " - " +
                     std::to_string(c.b.x) + "," + std::to_string(c.b.y));
        ASSERT_EQ(ClipSegment(a, b, window), c.kept);
        if (c.kept) {
            EXPECT_DOUBLE_EQ(a.x, c.wantA.x);
            EXPECT_DOUBLE_EQ(a.y, c.wantA.y);
            EXPECT_DOUBLE_EQ(b.x, c.wantB.x);
            EXPECT_DOUBLE_EQ(b.y, c.wantB.y);
        }
    }
}

// A polygon inside the window is handed on as it is; one reaching out is cut to the window
// with the part inside unchanged.
TEST(RasterTest, PolygonInWindowKeepsWhatFitsAndCutsWhatReachesOut)
{
    const Extent window{0, 0, 100, 100};
    const auto same = [](const std::vector<raster::PointD>& got,
                         const std::vector<std::pair<double, double>>& want) {
        if (got.size() != want.size()) {
            return false;
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].x != want[i].first || got[i].y != want[i].second) {
                return false;
            }
        }
        return true;
    };
    const auto holds = [](const std::vector<raster::PointD>& got, double x, double y) {
        for (const raster::PointD& p : got) {
            if (p.x == x && p.y == y) {
                return true;
            }
        }
        return false;
    };
    const std::vector<raster::PointD> inside = PolygonInWindow({0, 100, 50}, {0, 0, 100}, window);
    EXPECT_TRUE(same(inside, {{0, 0}, {100, 0}, {50, 100}}));

    const std::vector<raster::PointD> cut = PolygonInWindow({-100, 50, 50}, {50, 20, 80}, window);
    ASSERT_FALSE(cut.empty());
    for (const raster::PointD& p : cut) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100) << p.x << ", " << p.y;
    }
    EXPECT_TRUE(holds(cut, 50, 20));
    EXPECT_TRUE(holds(cut, 50, 80));
    EXPECT_TRUE(holds(cut, 0, 30));
    EXPECT_TRUE(holds(cut, 0, 70));
}
