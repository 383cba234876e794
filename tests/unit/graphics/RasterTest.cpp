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

#include <cstdint>
#include <functional>
#include <string>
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
    QPainter painter(&image);
    const SpanSurface surface(painter, &image);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const Extent band = byColumns ? Extent{cuts[i], 0, cuts[i + 1], kSize}
                                      : Extent{0, cuts[i], kSize, cuts[i + 1]};
        draw(surface, band);
    }
    painter.end();
    return image;
}

std::string FirstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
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
        {"shallow dotted line",
         [&](const SpanSurface& s, const Extent& area) {
             i64 phase = 0;
             CosmeticLine(s, dot, 118, 5, -30, 77, area, phase);
         }},
        {"dashed polygon outline",
         [&](const SpanSurface& s, const Extent& area) {
             const std::vector<i64> xs{10, 110, 60, 2};
             const std::vector<i64> ys{4, 50, 117, 70};
             StrokePolygon(s, dashDot, xs, ys, QPolygonF(), area);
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
    };
    // Cuts one row or column either side of shapes' edges and a band one pixel high.
    const std::vector<int> whole{0, kSize};
    const std::vector<int> bands{0, 2, 3, 4, 31, 32, 59, 60, 61, 89, 90, 111, 112, kSize};
    for (const Case& c : cases) {
        for (bool byColumns : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byColumns ? ", column bands" : ", row bands"));
            const QImage once = DrawInBands(c.draw, whole, byColumns);
            const QImage banded = DrawInBands(c.draw, bands, byColumns);
            ASSERT_TRUE(PaintsSomething(once));
            EXPECT_EQ(FirstDifference(once, banded), "");
        }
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
    const QPolygonF inside = PolygonInWindow({0, 100, 50}, {0, 0, 100}, window);
    EXPECT_EQ(inside, QPolygonF({QPointF(0, 0), QPointF(100, 0), QPointF(50, 100)}));

    const QPolygonF cut = PolygonInWindow({-100, 50, 50}, {50, 20, 80}, window);
    ASSERT_FALSE(cut.isEmpty());
    for (const QPointF& p : cut) {
        EXPECT_TRUE(p.x() >= 0 && p.x() <= 100 && p.y() >= 0 && p.y() <= 100)
            << p.x() << ", " << p.y();
    }
    EXPECT_TRUE(cut.contains(QPointF(50, 20)));
    EXPECT_TRUE(cut.contains(QPointF(50, 80)));
    EXPECT_TRUE(cut.contains(QPointF(0, 30)));
    EXPECT_TRUE(cut.contains(QPointF(0, 70)));
}
