/*
 * Checks the drawing context against exact pixel rules: shapes, lines, pen styles, selection of
 * pens, brushes and bitmaps, copying, viewport origin and clipping. A typical test builds an
 * image, puts a context on it, selects tools, draws, and then compares every pixel with a rule
 * given as a function of x and y. Memory contexts work the same way on a selected bitmap, which is
 * handed back afterwards through the placeholder the first selection returned. The last part draws
 * seeded random scenes, comparing contexts with each other and comparing lines and ellipses with
 * slow, exact reference versions written here.
 */
#include "DC.h"
#include "QtImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
// Qt pixels hold alpha, red, green and blue from the high byte down, while a COLORREF has red in
// the lowest byte. Each colour used for both pens or brushes and pixel checks therefore needs two
// constants.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGrey = 0xFF808080;
constexpr COLORREF kRedRef = RGB(255, 0, 0);
constexpr COLORREF kBlueRef = RGB(0, 0, 255);

QImage MakeImage(int w = 200, int h = 200, QRgb fill = kWhite)
{
    // A new QImage has undefined contents, so it is filled before anything compares its pixels.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Compares every pixel with what the rule says, reporting the first difference.
::testing::AssertionResult ImageIs(const QImage& image, const std::function<QRgb(int, int)>& rule)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The rule may itself read the image under test, as the symmetry checks do when they
            // expect a pixel to equal its mirror image.
            const QRgb want = rule(x, y);
            const QRgb got = image.pixel(x, y);
            if (got != want) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << std::hex << got << ", expected " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

int CountNot(const QImage& image, QRgb background)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) != background;
        }
    }
    return n;
}

// Grows from a null rectangle by one pixel at a time, so an untouched image gives a null
// rectangle, for which contains() answers false. QRect's right and bottom are the last painted
// column and row.
QRect PaintedBounds(const QImage& image, QRgb background = kWhite)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                r |= QRect(x, y, 1, 1);
            }
        }
    }
    return r;
}

bool Inside(int x, int y, int l, int t, int r, int b) // inclusive
{
    return x >= l && x <= r && y >= t && y <= b;
}

// An image with a context on it, a red one-pixel pen and a blue brush selected.
struct Canvas
{
    // The image is declared before the context because the context is built on its address. The
    // pens and brush come after the context and are destroyed before it, so they may still be
    // selected at that time.
    QImage image = ToQImage(MakeImage());
    CQImageDC dc{&image};
    CPen redPen{PS_SOLID, 0, kRedRef};
    CBrush blueBrush{kBlueRef};
    CPen nullPen{PS_NULL, 0, 0};

    // Selection happens when one of these is called. Until then the context draws with its
    // defaults, a black pen and a white brush.
    void UseRedPen() { dc.SelectObject(&redPen); }
    void UseNullPen() { dc.SelectObject(&nullPen); }
    void UseBlueBrush() { dc.SelectObject(&blueBrush); }
};
} // namespace

// A rectangle from 20 to 120 covers pixels 20 to 119 when outlined. With a null pen it ends one
// earlier, at 118, on the right and at the bottom. Both hold when the corners are given in the
// opposite order.
TEST(DCTest, RectangleCoversLeftToRightMinusOneAndNullPenFillsOneLess)
{
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed corners" : "ordered corners");
        Canvas c;
        c.UseRedPen();
        c.UseBlueBrush();
        if (reversed) {
            c.dc.Rectangle(120, 90, 20, 30);
        } else {
            c.dc.Rectangle(CRect(20, 30, 120, 90));
        }
        EXPECT_TRUE(ImageIs(c.image, [](int x, int y) {
            if (!Inside(x, y, 20, 30, 119, 89)) {
                return kWhite;
            }
            // The border belongs to the pen even where the brush would reach, so it is tested
            // first and the brush gets what is left.
            return (x == 20 || x == 119 || y == 30 || y == 89) ? kRed : kBlue;
        }));

        Canvas n;
        n.UseNullPen();
        n.UseBlueBrush();
        if (reversed) {
            n.dc.Rectangle(120, 120, 20, 20);
        } else {
            n.dc.Rectangle(20, 20, 120, 120);
        }
        EXPECT_TRUE(ImageIs(
            n.image, [](int x, int y) { return Inside(x, y, 20, 20, 118, 118) ? kBlue : kWhite; }));
    }
}

TEST(DCTest, StockBlackPenAndNullBrushPaintOnlyTheHandleBorder)
{
    QImage image = ToQImage(MakeImage(40, 40, kGrey));
    CQImageDC dc(&image);
    const int x = 20;
    const int y = 15;
    // Selecting returns the previous object, which is kept so that the context can be put back as
    // it was.
    CGdiObject* pOldPen = dc.SelectStockObject(BLACK_PEN);
    CGdiObject* pOldBrush = dc.SelectStockObject(NULL_BRUSH);
    // From x-3 to x+3 with the far edge excluded gives a box of 6 by 6 pixels around the point,
    // reaching one pixel further to the left and top than to the right and bottom.
    dc.Rectangle(x - 3, y - 3, x + 3, y + 3);
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBrush);
    EXPECT_TRUE(ImageIs(image, [&](int px, int py) {
        if (!Inside(px, py, x - 3, y - 3, x + 2, y + 2)) {
            return kGrey;
        }
        const bool border = px == x - 3 || px == x + 2 || py == y - 3 || py == y + 2;
        return border ? kBlack : kGrey;
    }));
}

TEST(DCTest, EllipseFollowsTheRectangleBoundsAndIsSymmetric)
{
    Canvas n;
    n.UseNullPen();
    n.UseBlueBrush();
    n.dc.Ellipse(20, 20, 120, 120);
    // Without a pen it fits in 20..118 and reaches each side.
    EXPECT_EQ(PaintedBounds(n.image), QRect(QPoint(20, 20), QPoint(118, 118)));
    // Expects the picture to look the same after half a turn about its middle. The sum is the
    // first plus the last painted coordinate: 20 + 118 = 138 without a pen and 20 + 119 = 139 with
    // one. Points that would map to a negative coordinate must be white, which also keeps the
    // reads inside the image.
    auto mirrored = [](const QImage& image, int sum) {
        return ImageIs(image, [&](int x, int y) {
            return (x <= sum && y <= sum) ? image.pixel(sum - x, sum - y) : kWhite;
        });
    };
    EXPECT_TRUE(mirrored(n.image, 138));
    // Width and height are equal, so exchanging x and y must change nothing either.
    EXPECT_TRUE(ImageIs(n.image, [&](int x, int y) { return n.image.pixel(y, x); }));

    Canvas p;
    p.UseRedPen();
    p.UseBlueBrush();
    p.dc.Ellipse(CRect(20, 20, 120, 120));
    EXPECT_EQ(PaintedBounds(p.image), QRect(QPoint(20, 20), QPoint(119, 119)));
    EXPECT_EQ(p.image.pixel(20, 70), kRed);
    EXPECT_EQ(p.image.pixel(119, 70), kRed);
    EXPECT_EQ(p.image.pixel(70, 20), kRed);
    EXPECT_EQ(p.image.pixel(70, 119), kRed);
    EXPECT_EQ(p.image.pixel(70, 70), kBlue);
    EXPECT_EQ(p.image.pixel(22, 22), kWhite);
    EXPECT_TRUE(mirrored(p.image, 139));
    // The outline is one pixel thick: no interior pixel touches the outside.
    EXPECT_TRUE(ImageIs(p.image, [&](int x, int y) {
        const QRgb got = p.image.pixel(x, y);
        if (got != kBlue) {
            return got;
        }
        // A blue pixel with a white neighbour to the side, above or below makes the rule expect
        // white and so fails. Reading the neighbours stays inside the image because the shape
        // begins at 20.
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            if (p.image.pixel(x + dx, y + dy) == kWhite) {
                return kWhite;
            }
        }
        return kBlue;
    }));
}

TEST(DCTest, PolygonFillsTheTriangleAndOutlinesOnlyWithAPen)
{
    const CPoint triangle[3] = {CPoint(20, 20), CPoint(120, 20), CPoint(20, 120)};

    Canvas n;
    n.UseNullPen();
    n.UseBlueBrush();
    EXPECT_TRUE(n.dc.Polygon(triangle, 3));
    EXPECT_EQ(n.image.pixel(30, 30), kBlue);
    EXPECT_EQ(n.image.pixel(20, 20), kBlue);
    EXPECT_EQ(n.image.pixel(60, 50), kBlue);
    // The long side runs along x + y = 140. This point has 160, while (60,50) above has 110.
    EXPECT_EQ(n.image.pixel(80, 80), kWhite); // beyond the hypotenuse
    EXPECT_EQ(n.image.pixel(19, 50), kWhite);
    EXPECT_TRUE(ImageIs(n.image, [&](int x, int y) {
        const QRgb got = n.image.pixel(x, y);
        return got == kBlue ? kBlue : kWhite; // no outline colour anywhere
    }));
    // The fill must not spill to the left of the triangle's vertical side at column 20.
    EXPECT_TRUE(PaintedBounds(n.image).intersected(QRect(0, 0, 20, 200)).isEmpty());

    Canvas p;
    p.UseRedPen();
    p.UseBlueBrush();
    p.dc.Polygon(triangle, 3);
    // With a pen the outline is closed, so all three corners are drawn, although a single line
    // leaves out its end.
    for (const CPoint& v : triangle) {
        EXPECT_EQ(p.image.pixel(v.x, v.y), kRed) << v.x << "," << v.y;
    }
    EXPECT_EQ(p.image.pixel(30, 30), kBlue);
    EXPECT_EQ(p.image.pixel(70, 20), kRed);

    // One point or a null array cannot make a polygon and is refused.
    EXPECT_FALSE(p.dc.Polygon(triangle, 1));
    EXPECT_FALSE(p.dc.Polygon(nullptr, 3));
}

TEST(DCTest, LineToLeavesOutItsEndPointInEveryDirection)
{
    struct Case
    {
        CPoint from, to;
    };
    // Both axes and both diagonals, then a shallow and a steep line, each drawn forwards and
    // backwards, since rounding and the choice of the longer axis may depend on direction.
    const Case cases[] = {
        {{10, 50}, {60, 50}}, {{60, 50}, {10, 50}}, {{50, 10}, {50, 60}},  {{50, 60}, {50, 10}},
        {{10, 10}, {60, 60}}, {{60, 60}, {10, 10}}, {{10, 60}, {60, 10}},  {{60, 10}, {10, 60}},
        {{10, 20}, {90, 47}}, {{90, 47}, {10, 20}}, {{30, 10}, {41, 120}}, {{41, 120}, {30, 10}},
    };
    // Pen widths 0 and 1 both mean a line one pixel wide.
    for (int width : {0, 1}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "width " << width << " from (" << k.from.x << "," << k.from.y
                         << ") to (" << k.to.x << "," << k.to.y << ")");
            QImage image = ToQImage(MakeImage());
            CQImageDC dc(&image);
            CPen pen(PS_SOLID, width, kRedRef);
            dc.SelectObject(&pen);
            EXPECT_EQ(dc.MoveTo(k.from), CPoint(0, 0));
            EXPECT_TRUE(dc.LineTo(k.to));
            // The position moves to the end point although that pixel is not painted. A following
            // LineTo starts there and paints it, so joined lines draw each joint once.
            EXPECT_EQ(dc.GetCurrentPosition(), k.to);
            EXPECT_EQ(image.pixel(k.from.x, k.from.y), kRed);
            EXPECT_EQ(image.pixel(k.to.x, k.to.y), kWhite);
            // One pixel per step of the longer axis: one pixel wide, nothing doubled.
            const int steps = std::max(std::abs(k.to.x - k.from.x), std::abs(k.to.y - k.from.y));
            EXPECT_EQ(CountNot(image, kWhite), steps);
            const QRect box(QPoint(std::min(k.from.x, k.to.x), std::min(k.from.y, k.to.y)),
                            QPoint(std::max(k.from.x, k.to.x), std::max(k.from.y, k.to.y)));
            EXPECT_TRUE(box.contains(PaintedBounds(image)));
        }
    }
}

TEST(DCTest, PenStylesDrawTheOnePixelDashPatternsFromTheStart)
{
    struct Case
    {
        int style;
        const char* pattern; // one period: '#' drawn, '.' not
    };
    const Case cases[] = {
        {PS_SOLID, "#"},
        {PS_DASH, "##################......"},
        {PS_DOT, "###..."},
        {PS_DASHDOT, "#########......###......"},
        {PS_DASHDOTDOT, "#########...###...###..."},
        {PS_NULL, "."},
        {77, "#"}, // unknown styles draw solid
        {-1, "#"},
    };
    for (const Case& k : cases) {
        for (bool upwards : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "style " << k.style << (upwards ? " up" : " right"));
            QImage image = ToQImage(MakeImage());
            CQImageDC dc(&image);
            CPen pen(k.style, 0, kRedRef);
            EXPECT_EQ(pen.GetStyle(), k.style);
            // Selecting a pen of an unknown style must succeed too, since it draws as a solid one.
            ASSERT_NE(dc.SelectObject(&pen), nullptr);
            std::string got;
            if (upwards) {
                dc.MoveTo(100, 190);
                dc.LineTo(100, 10);
                // 96 pixels hold four whole periods of 24, so a pattern that drifts would show.
                // Reading goes from the line's start, which is at the bottom when it runs upwards.
                for (int i = 0; i < 96; ++i) {
                    got += image.pixel(100, 190 - i) == kRed ? '#' : '.';
                }
            } else {
                dc.MoveTo(5, 100);
                dc.LineTo(195, 100);
                for (int i = 0; i < 96; ++i) {
                    got += image.pixel(5 + i, 100) == kRed ? '#' : '.';
                }
            }
            std::string want;
            // Repeats whole periods until long enough, then cuts to the length compared. This
            // works for a period of one character as well.
            while (want.size() < got.size()) {
                want += k.pattern;
            }
            want.resize(got.size());
            EXPECT_EQ(got, want);
        }
    }
}

TEST(DCTest, DashedRectangleOutlineStaysOnTheBorder)
{
    Canvas c;
    CPen dashed(PS_DOT, 0, kRedRef);
    // A new context fills gaps with white, and the image is white as well, so a gap reads as white
    // here in either background mode.
    c.dc.SelectObject(&dashed);
    c.UseBlueBrush();
    c.dc.Rectangle(20, 20, 60, 50);
    EXPECT_TRUE(ImageIs(c.image, [&](int x, int y) {
        if (!Inside(x, y, 20, 20, 59, 49)) {
            return kWhite;
        }
        const bool border = x == 20 || x == 59 || y == 20 || y == 49;
        // Blue is required right up to the border and not allowed on it, so the fill must not show
        // through the gaps.
        if (!border) {
            return kBlue;
        }
        const QRgb got = c.image.pixel(x, y);
        return got == kRed ? kRed : kWhite; // gaps show what was there
    }));
    // The outline starts at the top left corner and runs to the right: three pixels at 20 to 22
    // are drawn and 23 begins the first gap.
    EXPECT_EQ(c.image.pixel(20, 20), kRed);
    EXPECT_EQ(c.image.pixel(23, 20), kWhite);
}

TEST(DCTest, DashGapsTakeTheBackgroundColourOnlyWhenOpaque)
{
    // A new context is opaque with a white background: the gaps of a dashed line show
    // white over whatever lay beneath; a transparent one leaves them alone.
    const struct
    {
        int mode;
        QRgb gap;
    } cases[] = {{OPAQUE, kWhite}, {TRANSPARENT, kBlue}};
    for (const auto& c : cases) {
        // Blue underneath, so a gap filled with white and one left alone look different.
        QImage image = ToQImage(MakeImage(60, 5, kBlue));
        CQImageDC dc(&image);
        EXPECT_EQ(dc.GetBkMode(), OPAQUE);
        dc.SetBkMode(c.mode);
        CPen dashed(PS_DASH, 0, kRedRef);
        dc.SelectObject(&dashed);
        dc.MoveTo(0, 2);
        dc.LineTo(50, 2);
        for (int x = 0; x < 60; ++x) {
            // The end point 50 and what follows stay untouched in both modes. Before it, 18 pixels
            // are drawn in each period of 24, so the gaps are 18 to 23 and 42 to 47.
            const QRgb want = x >= 50 ? kBlue : (x % 24 < 18 ? kRed : c.gap);
            ASSERT_EQ(image.pixel(x, 2), want) << "mode " << c.mode << " x " << x;
        }
    }
}

TEST(DCTest, SelectObjectReturnsWhatItReplacedStartingWithTheStockDefaults)
{
    QImage image = ToQImage(MakeImage());
    CQImageDC dc(&image);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentBrush(), GetStockObject(WHITE_BRUSH));

    CPen pen(PS_DASH, 0, kRedRef);
    CBrush brush(kBlueRef);
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    EXPECT_EQ(pOldPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(pOldBrush, GetStockObject(WHITE_BRUSH));
    // The overload for the common base class finds out which kind of tool it got and returns the
    // one it replaced, the pen for a pen and the brush for a brush.
    EXPECT_EQ(dc.SelectObject(static_cast<CGdiObject*>(pOldPen)), &pen);
    EXPECT_EQ(dc.SelectObject(static_cast<CGdiObject*>(pOldBrush)), &brush);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentBrush(), GetStockObject(WHITE_BRUSH));

    // What cannot be selected leaves the selection alone.
    CPen empty;
    CBrush emptyBrush;
    CBitmap bitmap;
    // The bitmap is properly created, so the kind of context is the reason for refusing it below.
    // The pen and brush above it are refused because they were never created.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 4));
    EXPECT_EQ(dc.SelectObject(&empty), nullptr);
    EXPECT_EQ(dc.SelectObject(&emptyBrush), nullptr);
    EXPECT_EQ(dc.SelectObject(&bitmap), nullptr) << "only a memory context takes a bitmap";
    EXPECT_EQ(dc.SelectStockObject(99), nullptr);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));

    // The defaults draw a black outline with a white inside.
    QImage grey = ToQImage(MakeImage(20, 20, kGrey));
    CQImageDC greyDC(&grey);
    greyDC.Rectangle(2, 2, 10, 10);
    EXPECT_EQ(grey.pixel(2, 2), kBlack);
    EXPECT_EQ(grey.pixel(5, 5), kWhite);
    // The far corner is excluded, so the rectangle from 2 to 10 ends at 9.
    EXPECT_EQ(grey.pixel(10, 10), kGrey);
}

TEST(DCTest, StockObjectsAreSharedAndNeverDeleted)
{
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                      WHITE_PEN, BLACK_PEN, NULL_PEN}) {
        CGdiObject* pObject = GetStockObject(index);
        ASSERT_NE(pObject, nullptr) << index;
        // Asking twice must give the same address. Callers compare a selected object with the
        // stock one by pointer.
        EXPECT_EQ(pObject, GetStockObject(index));
        EXPECT_TRUE(pObject->IsStockObject());
        // Deleting is refused and the object stays usable, since other contexts may have it
        // selected.
        EXPECT_FALSE(pObject->DeleteObject());
        EXPECT_TRUE(pObject->IsCreated());
    }
    auto* pBlack = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    // Making a stock pen into another would change it for everyone who shares it, so this is
    // refused and style and colour stay the same.
    EXPECT_FALSE(pBlack->CreatePen(PS_DASH, 3, kRedRef));
    EXPECT_EQ(pBlack->GetStyle(), PS_SOLID);
    EXPECT_EQ(pBlack->GetColor(), RGB(0, 0, 0));
    EXPECT_TRUE(static_cast<CBrush*>(GetStockObject(NULL_BRUSH))->IsHollow());
    // The nine objects above have the indexes 0 to 8, so -1 and 9 are the first ones outside on
    // either side.
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9), nullptr);
}

TEST(DCTest, DestroyingASelectedObjectLeavesTheContextUsable)
{
    QImage image = ToQImage(MakeImage());
    CQImageDC dc(&image);
    {
        // Both die at the end of this block while still selected. The context must drop its
        // pointers to them and go back to the stock pen and brush, or the next drawing call would
        // use destroyed objects.
        CPen pen(PS_SOLID, 0, kRedRef);
        CBrush brush(kBlueRef);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
    }
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentBrush(), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(dc.Rectangle(10, 10, 20, 20));

    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(&dc));
    CBitmap* pPlaceholder = nullptr;
    {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 50, 50));
        // The first selection hands out the context's own placeholder bitmap. It is kept outside
        // the block because it is selected again and compared with after the bitmap is gone.
        pPlaceholder = memDC.SelectObject(&bitmap);
        ASSERT_NE(pPlaceholder, nullptr);
        EXPECT_FALSE(bitmap.DeleteObject()) << "a selected bitmap is still being painted";
        // Creating it anew is refused for the same reason as deleting: the context still paints on
        // its pixels.
        EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&dc, 10, 10));
        EXPECT_EQ(memDC.SelectObject(pPlaceholder), &bitmap);
        EXPECT_TRUE(bitmap.DeleteObject());
        // Nothing is left to delete after the first time. The object itself can be given a new
        // image, as the next step does.
        EXPECT_FALSE(bitmap.DeleteObject());
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 50, 50));
        // Left selected on purpose, so that its destruction has to return the context to the
        // placeholder.
        memDC.SelectObject(&bitmap);
    }
    EXPECT_EQ(memDC.GetCurrentBitmap(), pPlaceholder);
    EXPECT_TRUE(memDC.Rectangle(0, 0, 40, 40));
    EXPECT_TRUE(dc.BitBlt(0, 0, 10, 10, &memDC, 0, 0, SRCCOPY));
}

TEST(DCTest, BitmapsAreRgb32AndReportTheirSize)
{
    CBitmap empty;
    BITMAP bm{};
    // A bitmap without an image reports 0 and not the size of the structure.
    EXPECT_EQ(empty.GetBitmap(&bm), 0);

    CBitmap bitmap;
    // No context is needed to create one, because the format is the same for all of them.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 30, 20));
    ASSERT_EQ(bitmap.GetBitmap(&bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 30);
    EXPECT_EQ(bm.bmHeight, 20);
    // 30 pixels of 4 bytes each, without padding.
    EXPECT_EQ(bm.bmWidthBytes, 120);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bitmap.GetImage().format(), raster::Image::Format_RGB32);
    // A new bitmap starts out black, which later tests rely on when they look for what was
    // painted.
    EXPECT_TRUE(ImageIs(ToQImage(bitmap.GetImage()), [](int, int) { return kBlack; }));

    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, -1, 5));
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, 5, CBitmap::kMaxDimension + 1));
    // A width of zero is accepted and gives a single pixel, whatever the height, while a negative
    // size or one above the limit is refused.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 0, 7));
    EXPECT_EQ(ToQImage(bitmap.GetImage()).size(), QSize(1, 1));

    // A decoded RGB32 image is taken as it is; another format is refused.
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 255));
    CBitmap attached;
    EXPECT_FALSE(attached.Attach(raster::Image()));
    // Refused although its pixels are opaque: the format decides, not the contents. The converted
    // copy is accepted.
    EXPECT_FALSE(attached.Attach(ToImage(argb)));
    ASSERT_TRUE(attached.Attach(ToImage(argb.convertToFormat(QImage::Format_RGB32))));
    EXPECT_EQ(attached.GetImage().format(), raster::Image::Format_RGB32);
    EXPECT_EQ(attached.GetImage().pixel(2, 1), qRgb(10, 20, 30));
    EXPECT_TRUE(attached.DeleteObject());
    EXPECT_EQ(attached.GetBitmap(&bm), 0);
}

TEST(DCTest, OffScreenSceneWithCopiedViewportOriginLandsInPlace)
{
    // The scene rendering: memory context and bitmap at client size, the scroll origin
    // copied, background filled over the visible logical rectangle, one copy to the window.
    QImage window = ToQImage(MakeImage(300, 200, kGrey));
    CQImageDC dc(&window);
    dc.SetViewportOrg(-50, -30); // scrolled by (50, 30)

    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(&dc));
    CRect client = memDC.GetClientRect();
    // Before a bitmap is selected, the memory context already reports the size of the context it
    // was made for.
    EXPECT_EQ(client, CRect(0, 0, 300, 200));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    ASSERT_NE(pOld, nullptr);
    EXPECT_EQ(memDC.SetViewportOrg(dc.GetViewportOrg()), CPoint(0, 0));
    // Device to logical takes the origin away: 0 - (-50) = 50 and 0 - (-30) = 30. From here on the
    // rectangle is in scene coordinates.
    memDC.DPtoLP(&client);
    EXPECT_EQ(client, CRect(50, 30, 350, 230));
    CBrush background(RGB(255, 255, 255));
    memDC.FillRect(client, &background);
    CPen pen(PS_SOLID, 0, kRedRef);
    CPen* pOldPen = memDC.SelectObject(&pen);
    memDC.MoveTo(60, 40);
    memDC.LineTo(70, 40);
    memDC.SelectObject(pOldPen);
    // Both contexts have the same origin, so the same logical corner serves as source and
    // destination and the picture lands at device (0,0).
    EXPECT_TRUE(dc.BitBlt(client.left, client.top, client.Width(), client.Height(), &memDC,
                          client.left, client.top, SRCCOPY));
    // The bitmap is taken out of the context before it goes out of scope.
    EXPECT_EQ(memDC.SelectObject(pOld), &bitmap);

    // The line from (60,40) to (70,40) shows at (10,10) after the shift, ten pixels long without
    // its end point.
    EXPECT_TRUE(ImageIs(
        window, [](int x, int y) { return (y == 10 && x >= 10 && x < 20) ? kRed : kWhite; }));
}

TEST(DCTest, MemoryContextDrawsIntoTheSelectedBitmapOnly)
{
    CDC memDC;
    EXPECT_FALSE(memDC.Rectangle(0, 0, 5, 5)) << "an empty context paints nothing";
    ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
    // A context that already exists refuses to be created a second time.
    EXPECT_FALSE(memDC.CreateCompatibleDC(nullptr));
    EXPECT_TRUE(memDC.Rectangle(0, 0, 5, 5)) << "the placeholder takes it harmlessly";

    CBitmap a;
    CBitmap b;
    ASSERT_TRUE(a.CreateCompatibleBitmap(nullptr, 10, 10));
    ASSERT_TRUE(b.CreateCompatibleBitmap(nullptr, 10, 10));
    CBitmap* pPlaceholder = memDC.SelectObject(&a);
    EXPECT_EQ(memDC.GetClientRect(), CRect(0, 0, 10, 10));
    CBrush white(RGB(255, 255, 255));
    memDC.FillRect(CRect(0, 0, 4, 4), &white);
    // Selecting the second bitmap releases the first, whose pixels must stay as they were while
    // painting goes on elsewhere.
    EXPECT_EQ(memDC.SelectObject(&b), &a);
    memDC.FillRect(CRect(6, 6, 10, 10), &white);

    CDC other;
    ASSERT_TRUE(other.CreateCompatibleDC(nullptr));
    // A bitmap belongs to one context at a time. A refused selection gives null and changes
    // nothing in the first context.
    EXPECT_EQ(other.SelectObject(&b), nullptr) << "already selected elsewhere";
    EXPECT_EQ(memDC.SelectObject(pPlaceholder), &b);
    EXPECT_TRUE(memDC.DeleteDC());
    EXPECT_FALSE(memDC.DeleteDC());

    // Each bitmap shows the white square filled while it was selected, on the black it was created
    // with.
    EXPECT_TRUE(ImageIs(ToQImage(a.GetImage()),
                        [](int x, int y) { return x < 4 && y < 4 ? kWhite : kBlack; }));
    EXPECT_TRUE(ImageIs(ToQImage(b.GetImage()),
                        [](int x, int y) { return x >= 6 && y >= 6 ? kWhite : kBlack; }));
}

TEST(DCTest, StretchBltWithSrcAndKeepsOnlyTheCommonBitsNearestNeighbour)
{
    CBitmap source;
    QImage pattern(2, 2, QImage::Format_RGB32);
    pattern.setPixel(0, 0, qRgb(255, 255, 255));
    pattern.setPixel(1, 0, qRgb(128, 128, 128));
    pattern.setPixel(0, 1, qRgb(0, 255, 0));
    pattern.setPixel(1, 1, qRgb(0xF0, 0x0F, 0xFF));
    ASSERT_TRUE(source.Attach(ToImage(pattern)));
    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
    CBitmap* pOld = memDC.SelectObject(&source);

    QImage dest = ToQImage(MakeImage(20, 20, kRed));
    CQImageDC dc(&dest);
    // Each source pixel becomes a block of 2 by 2. The destination is plain red, so the bitwise
    // AND keeps at most the red part of the source.
    EXPECT_TRUE(dc.StretchBlt(4, 6, 4, 4, &memDC, 0, 0, 2, 2, SRCAND));
    // White leaves the red at 255, grey leaves 128, green has no red and gives black, and the last
    // one keeps its 0xF0.
    const QRgb anded[2][2] = {{qRgb(255, 0, 0), qRgb(128, 0, 0)},
                              {qRgb(0, 0, 0), qRgb(0xF0, 0, 0)}};
    EXPECT_TRUE(ImageIs(dest, [&](int x, int y) {
        if (!Inside(x, y, 4, 6, 7, 9)) {
            return kRed;
        }
        return anded[(y - 6) / 2][(x - 4) / 2];
    }));

    // Scaling picks whole source pixels: no blends of neighbours appear.
    QImage strip(3, 1, QImage::Format_RGB32);
    const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        strip.setPixel(i, 0, colours[i]);
    }
    CBitmap stripBitmap;
    ASSERT_TRUE(stripBitmap.Attach(ToImage(strip)));
    // Replaces the first bitmap in the same memory context. The placeholder remembered above is
    // still the one to restore at the end.
    memDC.SelectObject(&stripBitmap);
    QImage wide = ToQImage(MakeImage(7, 1));
    CQImageDC wideDC(&wide);
    EXPECT_TRUE(wideDC.StretchBlt(0, 0, 7, 1, &memDC, 0, 0, 3, 1, SRCCOPY));
    // A destination pixel takes the source pixel under its centre, (2x + 1) * 3 / 14 rounded down:
    // x = 1 gives 9/14, so 0, and x = 2 gives 15/14, so 1. The middle colour gets three pixels and
    // the outer ones two each.
    const int expected[7] = {0, 0, 1, 1, 1, 2, 2};
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(wide.pixel(x, 0), colours[expected[x]]) << x;
    }
    memDC.SelectObject(pOld);

    EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, &memDC, 0, 0, 2, 2, 0x12345678)) << "unknown code";
    EXPECT_FALSE(dc.StretchBlt(0, 0, -4, 4, &memDC, 0, 0, 2, 2, SRCCOPY));
}

TEST(DCTest, BitBltCopiesExactlyAndOnlyWhatTheSourceHas)
{
    QImage src = ToQImage(MakeImage(30, 30));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The colour tells the position: 8 per step reaches 232 at 29, still within a byte. A
            // copy that is off by one pixel therefore shows.
            src.setPixel(x, y, qRgb(x * 8, y * 8, 77));
        }
    }
    CQImageDC srcDC(&src);
    QImage dest = ToQImage(MakeImage(40, 40, kGrey));
    CQImageDC dc(&dest);
    // The source rectangle runs 5 pixels past the source's right and bottom edges.
    EXPECT_TRUE(dc.BitBlt(2, 3, 20, 20, &srcDC, 15, 15, SRCCOPY));
    EXPECT_TRUE(ImageIs(dest, [](int x, int y) {
        if (Inside(x, y, 2, 3, 16, 17)) {
            return qRgb((x - 2 + 15) * 8, (y - 3 + 15) * 8, 77);
        }
        return kGrey;
    }));

    // A copy within one image that overlaps itself.
    QImage self = ToQImage(src.copy());
    CQImageDC selfDC(&self);
    // Source and destination share columns 5 to 19. Copying in place from the left would read
    // columns already overwritten, so the result is compared with the untouched original.
    EXPECT_TRUE(selfDC.BitBlt(5, 0, 20, 30, &selfDC, 0, 0, SRCCOPY));
    EXPECT_TRUE(ImageIs(self, [&](int x, int y) {
        return (x >= 5 && x < 25) ? src.pixel(x - 5, y) : src.pixel(x, y);
    }));

    CDC empty;
    EXPECT_FALSE(dc.BitBlt(0, 0, 5, 5, &empty, 0, 0, SRCCOPY));
    EXPECT_FALSE(dc.BitBlt(0, 0, 5, 5, nullptr, 0, 0, SRCCOPY));
}

TEST(DCTest, ViewportOriginMapsLogicalToDeviceInSixtyFourBits)
{
    Canvas c;
    EXPECT_EQ(c.dc.SetViewportOrg(-40, 25), CPoint(0, 0));
    // Setting returns the previous origin, which is the same one here because it was just set.
    EXPECT_EQ(c.dc.SetViewportOrg(CPoint(-40, 25)), CPoint(-40, 25));
    EXPECT_EQ(c.dc.GetViewportOrg(), CPoint(-40, 25));

    CPoint pts[2] = {CPoint(0, 0), CPoint(100, 100)};
    c.dc.LPtoDP(pts, 2);
    EXPECT_EQ(pts[0], CPoint(-40, 25));
    EXPECT_EQ(pts[1], CPoint(60, 125));
    c.dc.DPtoLP(pts, 2);
    EXPECT_EQ(pts[1], CPoint(100, 100));
    CRect r(0, 0, 10, 10);
    c.dc.DPtoLP(&r);
    // Device to logical subtracts the origin (-40, 25), so the corner (0,0) becomes (40,-25). The
    // next conversion adds it back.
    EXPECT_EQ(r, CRect(40, -25, 50, -15));
    c.dc.LPtoDP(&r);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));

    // Conversions of values at the ends of the range wrap as 32-bit integers did.
    c.dc.SetViewportOrg(1, -1);
    CPoint edge(INT_MAX, INT_MIN);
    c.dc.LPtoDP(&edge);
    // INT_MAX + 1 and INT_MIN - 1 each come out at the other end of the range.
    EXPECT_EQ(edge, CPoint(INT_MIN, INT_MAX));

    // Drawing does not wrap: with the origin at (-1000, -1000) these edges lie beyond the
    // 32-bit range on the device, so the rectangle covers everything.
    c.dc.SetViewportOrg(-1000, -1000);
    c.UseNullPen();
    c.UseBlueBrush();
    // The left edge ends up at -2147484000 on the device, below the smallest 32-bit integer.
    // Wrapped, it would be a large positive number and the rectangle would turn inside out.
    c.dc.Rectangle(-2147483000, -2147483000, 2147483000, 2147483000);
    EXPECT_TRUE(ImageIs(c.image, [](int, int) { return kBlue; }));

    Canvas d;
    d.dc.SetViewportOrg(-2000000000, 5);
    d.UseRedPen();
    // 2000000010 - 2000000000 = 10, so a short line far out in logical units lands within view at
    // full precision.
    d.dc.MoveTo(2000000010, 0);
    d.dc.LineTo(2000000015, 0);
    EXPECT_TRUE(ImageIs(
        d.image, [](int x, int y) { return (y == 5 && x >= 10 && x < 15) ? kRed : kWhite; }));
}

TEST(DCTest, ClipKeepsEveryOperationInsideAndReportsItsBox)
{
    QImage picture = ToQImage(MakeImage(8, 8, kRed));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.Attach(ToImage(picture)));
    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
    CBitmap* pOld = memDC.SelectObject(&bitmap);

    // One entry for each kind of drawing, all reaching well past the device. The last one reads
    // from memDC, so the picture stays selected there until the loop is over.
    const std::function<void(CDC&)> draws[] = {
        [](CDC& dc) { dc.Rectangle(-10, -10, 300, 300); },
        [](CDC& dc) { dc.Ellipse(-10, -10, 230, 230); },
        [](CDC& dc) {
            const CPoint tri[3] = {CPoint(-5, -5), CPoint(400, 0), CPoint(0, 400)};
            dc.Polygon(tri, 3);
        },
        [](CDC& dc) {
            for (int y = -5; y < 220; y += 3) {
                dc.MoveTo(-5, y);
                dc.LineTo(260, y + 40);
            }
        },
        [](CDC& dc) {
            CBrush brush(RGB(0, 255, 0));
            dc.FillRect(CRect(-5, -5, 300, 300), &brush);
        },
        [&](CDC& dc) { dc.StretchBlt(-5, -5, 300, 300, &memDC, 0, 0, 8, 8, SRCCOPY); },
    };
    for (std::size_t i = 0; i < std::size(draws); ++i) {
        SCOPED_TRACE(::testing::Message() << "operation " << i);
        Canvas c;
        c.UseRedPen();
        c.UseBlueBrush();
        c.dc.SetViewportOrg(5, 5);
        CRect box;
        EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
        // With the origin at (5,5) the device pixels 0 to 200 are logical -5 to 195.
        EXPECT_EQ(box, CRect(-5, -5, 195, 195)) << "the whole device, in logical units";
        EXPECT_EQ(c.dc.IntersectClipRect(CRect(10, 10, 100, 60)), SIMPLEREGION);
        // Each call cuts the clip further and never widens it: 10 to 100 with 40 to 200 leaves 40
        // to 100, and 10 to 60 with 0 to 200 stays 10 to 60.
        EXPECT_EQ(c.dc.IntersectClipRect(40, 0, 200, 200), SIMPLEREGION);
        EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(box, CRect(40, 10, 100, 60));
        draws[i](c.dc);
        // The logical box from (40,10) to (100,60) shifted by the origin, as position and size.
        const QRect clip(45, 15, 60, 50); // device
        EXPECT_TRUE(clip.contains(PaintedBounds(c.image))) << "painted outside the clip";
        // Without this an operation that painted nothing at all would pass the test above.
        EXPECT_GT(CountNot(c.image, kWhite), 0);

        Canvas e;
        EXPECT_EQ(e.dc.IntersectClipRect(CRect(10, 10, 20, 20)), SIMPLEREGION);
        // The two rectangles do not meet, so the clip is empty, and from then on no operation may
        // change a pixel.
        EXPECT_EQ(e.dc.IntersectClipRect(CRect(30, 30, 40, 40)), NULLREGION);
        EXPECT_EQ(e.dc.GetClipBox(&box), NULLREGION);
        draws[i](e.dc);
        EXPECT_EQ(CountNot(e.image, kWhite), 0);
    }
    memDC.SelectObject(pOld);
    CDC none;
    CRect box;
    EXPECT_EQ(none.GetClipBox(&box), RGN_ERROR);
}

TEST(DCTest, HugeCoordinatesKeepTheVisiblePixelsRight)
{
    constexpr int kBig = 2000000000;
    struct Case
    {
        const char* name;
        std::function<void(Canvas&)> draw;
        std::function<QRgb(int, int)> expected;
    };
    // The shapes are so large that what is in view can be written down exactly. The half axes of
    // the ellipses are about 10^9, so over 200 rows the left edge strays from column 50 by less
    // than a thousandth of a pixel and looks straight. On the line of slope one third, y is x/3
    // rounded to nearest: x = 1 gives 5/6, so 0, and x = 2 gives 7/6, so 1. The wide pen covers
    // two pixels on either side of row 10.
    const Case cases[] = {
        {"null-pen rectangle over everything",
         [](Canvas& c) {
             c.UseNullPen();
             c.dc.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
         },
         [](int, int) { return kBlue; }},
        {"rectangle with two edges in view",
         [](Canvas& c) { c.dc.Rectangle(50, INT_MIN, INT_MAX, 100); },
         [](int x, int y) {
             if (x < 50 || y > 99) {
                 return kWhite;
             }
             return (x == 50 || y == 99) ? kRed : kBlue;
         }},
        {"ellipse around the device",
         [](Canvas& c) {
             c.UseNullPen();
             c.dc.Ellipse(-kBig, -kBig, kBig, kBig);
         },
         [](int, int) { return kBlue; }},
        {"ellipse whose leftmost point is in view",
         [](Canvas& c) {
             c.UseNullPen();
             c.dc.Ellipse(50, -1000000000, 50 + kBig, 1000000001);
         },
         [](int x, int) { return x >= 50 ? kBlue : kWhite; }},
        {"outlined ellipse whose leftmost point is in view",
         [](Canvas& c) { c.dc.Ellipse(50, -1000000000, 50 + kBig, 1000000001); },
         [](int x, int) { return x < 50 ? kWhite : (x == 50 ? kRed : kBlue); }},
        {"line across the whole range",
         [](Canvas& c) {
             c.dc.MoveTo(INT_MIN, 10);
             c.dc.LineTo(INT_MAX, 10);
         },
         [](int, int y) { return y == 10 ? kRed : kWhite; }},
        {"wide pen across the whole range, solid whatever its style",
         [](Canvas& c) {
             CPen wide(PS_DASH, 5, kRedRef);
             CPen* pOld = c.dc.SelectObject(&wide);
             c.dc.MoveTo(INT_MIN, 10);
             c.dc.LineTo(INT_MAX, 10);
             c.dc.SelectObject(pOld);
         },
         [](int, int y) { return (y >= 8 && y <= 12) ? kRed : kWhite; }},
        {"diagonal through the device",
         [](Canvas& c) {
             c.dc.MoveTo(-1000000000, -1000000000);
             c.dc.LineTo(1000000000, 1000000000);
         },
         [](int x, int y) { return x == y ? kRed : kWhite; }},
        {"shallow line through the origin, slope one third",
         [](Canvas& c) {
             c.dc.MoveTo(-1500000000, -500000000);
             c.dc.LineTo(1500000000, 500000000);
         },
         [](int x, int y) { return y == (2 * x + 3) / 6 ? kRed : kWhite; }},
        {"stretched picture centred on the origin",
         [](Canvas&) {}, // drawn below, it needs a memory context
         [](int, int) { return kGrey; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c;
        c.UseRedPen();
        c.UseBlueBrush();
        // True for names that begin with this word. That case has an empty draw function and is
        // painted here, where its bitmap and memory context can live long enough.
        if (std::string(k.name).rfind("stretched", 0) == 0) {
            QImage quad(2, 2, QImage::Format_RGB32);
            quad.fill(kBlack);
            // The picture is centred on the origin, so of its four pixels just the lower right one
            // reaches the device. The other three are black and would show up if the scaling were
            // off.
            quad.setPixel(1, 1, kGrey);
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.Attach(ToImage(quad)));
            CDC memDC;
            ASSERT_TRUE(memDC.CreateCompatibleDC(&c.dc));
            CBitmap* pOld = memDC.SelectObject(&bitmap);
            EXPECT_TRUE(
                c.dc.StretchBlt(-1000000000, -1000000000, kBig, kBig, &memDC, 0, 0, 2, 2, SRCCOPY));
            memDC.SelectObject(pOld);
        } else {
            k.draw(c);
        }
        EXPECT_TRUE(ImageIs(c.image, k.expected));
    }

    // A triangle with far-away corners whose long side x + y = 200 crosses the device.
    Canvas t;
    t.UseNullPen();
    t.UseBlueBrush();
    const CPoint tri[3] = {CPoint(-kBig, -kBig), CPoint(kBig + 200, -kBig),
                           CPoint(-kBig, kBig + 200)};
    t.dc.Polygon(tri, 3);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The pixels with x + y from 198 to 200 lie on or beside the edge and are left open.
            // Up to 197 must be filled and from 201 on must be untouched.
            if (x + y <= 197) {
                ASSERT_EQ(t.image.pixel(x, y), kBlue) << x << "," << y;
            } else if (x + y >= 201) {
                ASSERT_EQ(t.image.pixel(x, y), kWhite) << x << "," << y;
            }
        }
    }

    // Shapes wholly outside are skipped.
    Canvas far;
    far.UseRedPen();
    far.UseBlueBrush();
    far.dc.Rectangle(INT_MAX - 10, 0, INT_MAX, 10);
    far.dc.Ellipse(INT_MIN, INT_MIN, INT_MIN + 5, INT_MIN + 5);
    far.dc.MoveTo(INT_MIN, INT_MIN);
    // A line through the entire height of the range, but in a column far to the left of the
    // device.
    far.dc.LineTo(INT_MIN, INT_MAX);
    EXPECT_EQ(CountNot(far.image, kWhite), 0);
}

TEST(DCTest, ContextOnAnUnsupportedImagePaintsNothing)
{
    QImage mono(20, 20, QImage::Format_Mono);
    mono.fill(1);
    // A copy of the image before any drawing, to show that the refused calls leave its pixels
    // alone.
    const QImage before = ToQImage(mono.copy());
    CQImageDC dc(&mono);
    EXPECT_FALSE(dc.Rectangle(0, 0, 10, 10));
    EXPECT_FALSE(dc.LineTo(10, 10));
    // Without a format it can draw on, the context also reports an empty area.
    EXPECT_EQ(dc.GetClientRect(), CRect());
    EXPECT_EQ(mono, before);

    QImage premultiplied(10, 10, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(kWhite);
    // The premultiplied format is accepted too. For opaque colours its pixel words are the same as
    // those of RGB32, so the same checks apply.
    CQImageDC ok(&premultiplied);
    EXPECT_TRUE(ok.Rectangle(0, 0, 4, 4));
    EXPECT_EQ(premultiplied.pixel(0, 0), kBlack);
}

namespace {
using i64 = std::int64_t;

// Plain modulo over a fixed engine: the same shapes with every standard library.
struct Random
{
    // The standard fixes the numbers this engine produces for a seed, but not how its
    // distributions turn them into ranges, which is why the helpers below do that themselves.
    std::mt19937_64 engine;

    explicit Random(std::uint64_t seed) : engine(seed) {}
    // Both ends are included, so the span is hi - lo + 1. In 64 bits even INT_MIN to INT_MAX has a
    // valid span of 2^32.
    i64 Uniform(i64 lo, i64 hi) { return lo + i64(engine() % std::uint64_t(hi - lo + 1)); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
    COLORREF Color() { return RGB(Uniform(0, 255), Uniform(0, 255), Uniform(0, 255)); }
    // Mostly near a canvas of the given size, now and then far off or at the ends of the range.
    int Coord(int size)
    {
        // Of 20 equal chances, one gives any 32-bit value, one gives either end of the range and
        // one a value up to three million off. The other 17 stay within 40 of the canvas, so most
        // shapes are at least partly in view.
        switch (Uniform(0, 19)) {
        case 0:
            return int(Uniform(INT_MIN, INT_MAX));
        case 1:
            return Chance(50) ? INT_MIN : INT_MAX;
        case 2:
            return int(Uniform(-3000000, 3000000));
        default:
            return int(Uniform(-40, size + 40));
        }
    }
};

// Compares the stored 32-bit words, alpha byte included, reporting the first difference.
::testing::AssertionResult SameBits(const QImage& got, const QImage& want)
{
    // Must come first, since the loops below use the size of one image to read both.
    if (got.size() != want.size() || got.format() != want.format()) {
        return ::testing::AssertionFailure() << "images differ in size or format";
    }
    for (int y = 0; y < got.height(); ++y) {
        // The raw words are read because pixel() reports RGB32 pixels as opaque whatever their top
        // byte holds, which would hide a difference in that byte.
        const auto* g = reinterpret_cast<const QRgb*>(got.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
        for (int x = 0; x < got.width(); ++x) {
            if (g[x] != w[x]) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                     << std::hex << g[x] << ", expected " << w[x];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A random origin and clip, then random shapes with random pens, brushes and background
// modes. The same seed paints the same on any context; share, when given, is asked now and
// then to take a copy of the image being painted and to detach it or not.
void PaintRandomScene(CDC& dc, std::uint64_t seed, int w, int h,
                      const std::function<void(bool)>& share, CDC* pSource)
{
    // The generator is created here from the seed, so the choices depend on the seed and the size
    // alone and two calls with equal arguments issue the same drawing calls.
    Random r(seed);
    const int size = std::max(w, h);
    const bool farOrigin = r.Chance(15);
    const int orgX = farOrigin ? int(r.Uniform(INT_MIN, INT_MAX)) : int(r.Uniform(-60, 60));
    const int orgY = farOrigin ? int(r.Uniform(INT_MIN, INT_MAX)) : int(r.Uniform(-60, 60));
    dc.SetViewportOrg(orgX, orgY);
    // Up to two clips. They are chosen near the canvas in device pixels and then have the origin
    // subtracted, because the context expects logical coordinates. They may miss each other and
    // leave nothing to paint.
    for (int i = int(r.Uniform(0, 2)); i > 0; --i) {
        const int x = int(r.Uniform(-20, w + 20) - orgX);
        const int y = int(r.Uniform(-20, h + 20) - orgY);
        dc.IntersectClipRect(x, y, x + int(r.Uniform(0, w + 10)), y + int(r.Uniform(0, h + 10)));
    }
    for (int k = int(r.Uniform(1, 25)); k > 0; --k) {
        const int style = int(r.Uniform(PS_SOLID, PS_NULL + 1)); // one past: unknown, solid
        const int width = r.Chance(70) ? int(r.Uniform(0, 1)) : int(r.Uniform(2, 9));
        // The pen and brush live for one round of the loop. The stock objects are selected again
        // at its end, before these two are destroyed.
        CPen pen(style, width, r.Color());
        CBrush brush(r.Color());
        dc.SelectObject(&pen);
        if (r.Chance(25)) {
            dc.SelectStockObject(NULL_BRUSH);
        } else {
            dc.SelectObject(&brush);
        }
        dc.SetBkMode(r.Chance(50) ? TRANSPARENT : OPAQUE);
        dc.SetBkColor(r.Color());
        switch (r.Uniform(0, 9)) {
        case 0:
        case 1:
            dc.Rectangle(r.Coord(size), r.Coord(size), r.Coord(size), r.Coord(size));
            break;
        case 2:
        case 3: {
            const int x = r.Coord(size);
            const int y = r.Coord(size);
            if (r.Chance(60)) {
                // Mostly small ones, whole or partly in view.
                dc.Ellipse(x, y, int(std::min<i64>(INT_MAX, x + r.Uniform(0, 80))),
                           int(std::min<i64>(INT_MAX, y + r.Uniform(0, 80))));
            } else {
                dc.Ellipse(x, y, r.Coord(size), r.Coord(size));
            }
            break;
        }
        case 4:
        case 5: {
            CPoint points[8];
            // Counts from 0 to 8, so those too small to form a polygon are tried as well.
            const int n = int(r.Uniform(0, 8));
            for (int i = 0; i < n; ++i) {
                points[i] = CPoint(r.Coord(size), r.Coord(size));
            }
            dc.Polygon(points, n);
            break;
        }
        case 6:
        case 7:
            dc.MoveTo(r.Coord(size), r.Coord(size));
            for (int i = int(r.Uniform(1, 4)); i > 0; --i) {
                dc.LineTo(r.Coord(size), r.Coord(size));
            }
            break;
        case 8: {
            CBrush fill(r.Color());
            dc.FillRect(CRect(r.Coord(size), r.Coord(size), r.Coord(size), r.Coord(size)), &fill);
            break;
        }
        default:
            if (r.Chance(50)) {
                // Painter work in between the spans written directly.
                dc.StretchBlt(int(r.Uniform(-20, w)) - orgX, int(r.Uniform(-20, h)) - orgY,
                              int(r.Uniform(0, 60)), int(r.Uniform(0, 60)), pSource,
                              int(r.Uniform(-5, 10)), int(r.Uniform(-5, 10)), int(r.Uniform(0, 20)),
                              int(r.Uniform(0, 20)), r.Chance(50) ? SRCCOPY : SRCINVERT);
            } else {
                // Drawn even when no share function is given. Otherwise the random sequence would
                // differ between calls with and without one, and so would the shapes that follow.
                const bool detach = r.Chance(50);
                if (share) {
                    share(detach);
                }
            }
            break;
        }
        dc.SelectStockObject(BLACK_PEN);
        dc.SelectStockObject(WHITE_BRUSH);
    }
}
} // namespace

TEST(DCTest, ImageAndMemoryContextsPaintAlikeAndCopiesKeepWhatTheyHeldOnRandomScenes)
{
    // An image context and a memory context on the same pixels write the same words; copies
    // taken of an image while a context paints it keep what it held then, whether or not
    // the image was written to through another hand in between.
    QImage picture(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            picture.setPixel(x, y, qRgb(x * 16, y * 16, (x ^ y) * 16));
        }
    }
    CQImageDC source(&picture);
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        // A different seed from the one the scene uses, so the canvas size is not tied to the
        // scene's first choices.
        Random r(seed * 7919);
        const int w = int(r.Uniform(1, 140));
        const int h = int(r.Uniform(1, 140));
        const bool premultiplied = r.Chance(30);
        const QImage::Format format =
            premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        QImage start(w, h, format);
        start.fill(r.Chance(50) ? kWhite : QRgb(0xFF000000 | r.Uniform(0, 0xFFFFFF)));

        // Each image with the copies taken of it while it was painted: snapshots of the
        // pixels for one, shared copies for the other.
        raster::Image want = ToImage(start);
        std::vector<QImage> wantCopies;
        {
            CDC dc(&want);
            PaintRandomScene(
                dc, seed, w, h,
                [&want, &wantCopies](bool detach) {
                    wantCopies.push_back(ToQImage(want));
                    if (detach) {
                        // Writes to the image directly while the context is in use. If the pixels
                        // are shared with a copy at that time, the image gets storage of its own,
                        // and the context must go on painting there and not on the old pixels.
                        want.setPixel(0, 0, qRgb(1, 2, 3));
                    }
                },
                &source);
        }
        raster::Image got = ToImage(start);
        std::vector<raster::Image> gotCopies;
        {
            CDC dc(&got);
            PaintRandomScene(
                dc, seed, w, h,
                [&got, &gotCopies](bool detach) {
                    // Shares the pixels with the image and copies nothing yet. Painting that
                    // skipped the separation would change this copy as well.
                    gotCopies.push_back(got);
                    if (detach) {
                        got.setPixel(0, 0, qRgb(1, 2, 3));
                    }
                },
                &source);
        }
        // Compared after both contexts are gone, so nothing is still being painted.
        ASSERT_TRUE(SameBits(ToQImage(got), ToQImage(want)));
        ASSERT_EQ(gotCopies.size(), wantCopies.size());
        for (std::size_t i = 0; i < gotCopies.size(); ++i) {
            ASSERT_TRUE(SameBits(ToQImage(gotCopies[i]), wantCopies[i])) << "copy " << i;
        }

        // Bitmaps take RGB32 images alone, so the premultiplied ones are left out of this part.
        if (!premultiplied) {
            // Without sharing, through a memory context on a bitmap of the same pixels.
            raster::Image bare = ToImage(start);
            {
                CDC dc(&bare);
                PaintRandomScene(dc, seed, w, h, nullptr, &source);
            }
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.Attach(ToImage(start)));
            CDC memDC;
            ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
            CBitmap* pOld = memDC.SelectObject(&bitmap);
            PaintRandomScene(memDC, seed, w, h, nullptr, &source);
            // The bitmap is released by the context before its pixels are compared.
            memDC.SelectObject(pOld);
            ASSERT_TRUE(SameBits(ToQImage(bitmap.GetImage()), ToQImage(bare)));
        }
    }
}

namespace {
// One period of each pen style's pattern; '#' drawn, '.' a gap.
std::string DashPattern(int style)
{
    // Solid and unknown styles share a pattern of one drawn pixel, so any position in the line
    // finds a '#'.
    switch (style) {
    case PS_DASH:
        return std::string(18, '#') + std::string(6, '.');
    case PS_DOT:
        return "###...";
    case PS_DASHDOT:
        return "#########......###......";
    case PS_DASHDOTDOT:
        return "#########...###...###...";
    default:
        return "#";
    }
}

// Division rounding down, for a positive divisor. C++ rounds towards zero: -7 / 2 gives -3 with
// remainder -1, and the correction makes it -4. Without it, lines with a falling minor coordinate
// would round the other way.
i64 FloorDiv(__int128 a, __int128 d)
{
    __int128 q = a / d;
    if (a % d < 0) {
        --q;
    }
    return i64(q);
}

// What LineTo plots, a pixel at a time: at step i of n along the longer axis, the minor
// coordinate nearest the true line, halves rounded up, by exact division; the dash
// pattern by position from the start.
void ReferenceLine(QImage& image, const QRect& area, i64 x0, i64 y0, i64 x1, i64 y1, int style,
                   QRgb color, const QRgb* gap)
{
    const i64 dx = x1 - x0;
    const i64 dy = y1 - y0;
    // Lines at exactly 45 degrees count x as the longer axis.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Zero when both ends are the same. The loop below then has no steps, so the division by 2 * n
    // is not reached.
    const i64 n = std::max(std::abs(dx), std::abs(dy));
    const i64 major0 = xMajor ? x0 : y0;
    const i64 minor0 = xMajor ? y0 : x0;
    const i64 dMinor = xMajor ? dy : dx;
    const i64 step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const i64 lo = xMajor ? area.left() : area.top();
    const i64 hi = xMajor ? area.right() : area.bottom(); // inclusive
    const std::string pattern = DashPattern(style);
    // Only the steps whose major coordinate is in view; the others cannot show.
    const i64 first = std::max<i64>(0, step > 0 ? lo - major0 : major0 - hi);
    // One past the last step in view. Capping it at n leaves out the end point, as LineTo does.
    // For a line from -10 to the right over columns 0 to 99, the steps are 10 to 109, or fewer if
    // the line ends sooner.
    const i64 last = std::min(n, step > 0 ? hi - major0 + 1 : major0 - lo + 1);
    for (i64 i = first; i < last; ++i) {
        const i64 major = major0 + step * i;
        // Adding n before dividing by 2n adds one half, so halves go up: with n = 80, a minor
        // distance of 27 and i = 40 the true value is 13.5, and 2240 / 160 gives 14. The factors i
        // and dMinor can each be near 2^32, so their doubled product needs more than 64 bits.
        const i64 minor = minor0 + FloorDiv(__int128(2) * i * dMinor + n, __int128(2) * n);
        const i64 x = xMajor ? major : minor;
        const i64 y = xMajor ? minor : major;
        if (x < area.left() || x > area.right() || y < area.top() || y > area.bottom()) {
            continue;
        }
        // The position counts from the start of the line and not from the first visible step, so
        // clipping does not shift the dashes.
        if (pattern[std::size_t(i % i64(pattern.size()))] == '#') {
            image.setPixel(int(x), int(y), color);
        } else if (gap != nullptr) {
            image.setPixel(int(x), int(y), *gap);
        }
    }
}

// The columns [left, right] of a row whose pixel centres lie inside the ellipse inscribed
// in the box, as std::floor and std::ceil round them.
bool ReferenceEllipseRow(double x0, double y0, double x1, double y1, i64 row, i64& left, i64& right)
{
    const double rx = (x1 - x0) / 2;
    const double ry = (y1 - y0) / 2;
    // A box without width or height holds no pixels. This also catches a box that a wide pen has
    // shrunk past nothing.
    if (rx <= 0 || ry <= 0) {
        return false;
    }
    // The row's centre measured from the middle in units of the half height. Rows at or beyond 1
    // miss the ellipse, and the root below would have nothing to work on.
    const double ny = (double(row) + 0.5 - (y0 + ry)) / ry;
    if (ny <= -1 || ny >= 1) {
        return false;
    }
    const double half = rx * std::sqrt(1 - ny * ny);
    // Floor plus one and ceiling minus one make the bounds strict, so a centre exactly on the rim
    // is outside. For a box from 0 to 10 and row 4 the half width is 4.975, so left is
    // floor(-0.475) + 1 = 0 and right is ceil(9.475) - 1 = 9.
    left = i64(std::floor(x0 + rx - half - 0.5)) + 1;
    right = i64(std::ceil(x0 + rx + half - 0.5)) - 1;
    return left <= right;
}

// What Ellipse covers, a pixel at a time: without a pen, the centres inside the ellipse
// of the box one pixel smaller; with one, those of the box grown by half the pen, the
// outline being its edge pixels (one-pixel pen) or the ring down to the box shrunk by the
// width (wider pens).
void ReferenceEllipse(QImage& image, const QRect& area, i64 l, i64 t, i64 r, i64 b, int penWidth,
                      const QRgb* pen, const QRgb* brush)
{
    // Whole-number division before the conversion: widths 1 and 2 grow by 0 and width 5 by 2.
    const double grow = pen != nullptr ? double((penWidth - 1) / 2) : 0;
    const double x0 = double(l) - grow;
    const double y0 = double(t) - grow;
    // Without a pen the box ends one earlier, so a box from 20 to 120 fills 20 to 118. With a
    // one-pixel pen the full box gives 20 to 119.
    const double x1 = pen != nullptr ? double(r) + grow : double(r - 1);
    const double y1 = pen != nullptr ? double(b) + grow : double(b - 1);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        i64 left = 0;
        i64 right = 0;
        if (!ReferenceEllipseRow(x0, y0, x1, y1, y, left, right)) {
            continue;
        }
        bool inAny = false;
        i64 inLeft = 0;
        i64 inRight = 0;
        if (pen != nullptr && penWidth == 1) {
            i64 ul = 0, ur = 0, dl = 0, dr = 0;
            // A pixel belongs to the inside if its neighbours to the left, right, above and below
            // are all in the shape. The first and last rows lack a neighbouring row and are
            // therefore all outline.
            if (ReferenceEllipseRow(x0, y0, x1, y1, y - 1, ul, ur) &&
                ReferenceEllipseRow(x0, y0, x1, y1, y + 1, dl, dr)) {
                inLeft = std::max({left + 1, ul, dl});
                inRight = std::min({right - 1, ur, dr});
                inAny = inLeft <= inRight;
            }
        } else if (pen != nullptr) {
            // For wider pens the inside is an ellipse of its own. If the pen leaves no room for
            // it, or the row misses it, the whole row is outline.
            inAny = ReferenceEllipseRow(x0 + penWidth, y0 + penWidth, x1 - penWidth, y1 - penWidth,
                                        y, inLeft, inRight);
        }
        for (int x = area.left(); x <= area.right(); ++x) {
            if (x < left || x > right) {
                continue;
            }
            // With no pen the whole row counts as inside. A null colour then means nothing is
            // painted there, which is how the hollow brush and the missing pen are expressed.
            const bool inside = pen == nullptr || (inAny && x >= inLeft && x <= inRight);
            const QRgb* color = inside ? brush : pen;
            if (color != nullptr) {
                image.setPixel(x, y, *color);
            }
        }
    }
}

// A random device origin and clip on dc, returning the device area left to paint.
QRect RandomOriginAndClip(CDC& dc, Random& r, int w, int h)
{
    // Now and then the origin lies far out, so that device coordinates leave the 32-bit range.
    const bool far = r.Chance(20);
    const int orgX = far ? int(r.Uniform(-2000000000, 2000000000)) : int(r.Uniform(-50, 50));
    const int orgY = far ? int(r.Uniform(-2000000000, 2000000000)) : int(r.Uniform(-50, 50));
    dc.SetViewportOrg(orgX, orgY);
    QRect area(0, 0, w, h);
    if (r.Chance(50)) {
        const QRect clip(int(r.Uniform(-10, w)), int(r.Uniform(-10, h)), int(r.Uniform(1, w)),
                         int(r.Uniform(1, h)));
        // The clip is chosen in device pixels and handed over in logical ones, formed in 64 bits
        // because the origin may be large.
        dc.IntersectClipRect(i64(clip.left()) - orgX, i64(clip.top()) - orgY,
                             i64(clip.left()) + clip.width() - orgX,
                             i64(clip.top()) + clip.height() - orgY);
        // Kept in device pixels for the reference functions. It may end up empty, as when the clip
        // lies left of the image, so callers check before using it.
        area &= clip;
    }
    return area;
}
} // namespace

TEST(DCTest, LinesPlotTheNearestPixelOfEveryStepOnRandomLines)
{
    for (std::uint64_t seed = 1; seed <= 4000; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Random r(seed);
        const int w = int(r.Uniform(1, 120));
        const int h = int(r.Uniform(1, 120));
        QImage got = ToQImage(MakeImage(w, h, kGrey));
        // A separate copy of the same grey image, so painting one does not show in the other.
        QImage want = ToQImage(got.copy());
        CQImageDC dc(&got);
        const QRect area = RandomOriginAndClip(dc, r, w, h);
        const CPoint org = dc.GetViewportOrg();
        const int style = int(r.Uniform(PS_SOLID, PS_DASHDOTDOT));
        const bool opaque = r.Chance(50);
        CPen pen(style, 0, kRedRef);
        dc.SelectObject(&pen);
        dc.SetBkMode(opaque ? OPAQUE : TRANSPARENT);
        dc.SetBkColor(kBlueRef);
        // Device end points near the image, or anywhere the 32-bit logical range reaches.
        auto end = [&](int origin, int size) {
            // Usually a device position within 30 pixels of the image, turned into a logical one
            // by taking off the origin. Otherwise it is a logical coordinate as it comes, which
            // with a far origin may be anywhere on the device.
            return r.Chance(70) ? int(r.Uniform(-30, size + 30) - origin) : r.Coord(size);
        };
        const int x0 = end(org.x, w);
        const int y0 = end(org.y, h);
        const int x1 = end(org.x, w);
        const int y1 = end(org.y, h);
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
        const QRgb gap = kBlue;
        if (!area.isEmpty()) {
            // The reference works in device pixels, and the origin is added in 64 bits so that far
            // ends do not wrap. The lines use a pen of width 0 and a blue background, which the
            // gap colour repeats.
            ReferenceLine(want, area, i64(x0) + org.x, i64(y0) + org.y, i64(x1) + org.x,
                          i64(y1) + org.y, style, kRed, opaque ? &gap : nullptr);
        }
        // The message names the logical ends and the origin, and the trace names the seed, so a
        // failing line can be drawn again by itself.
        ASSERT_TRUE(SameBits(got, want)) << "from (" << x0 << ", " << y0 << ") to (" << x1 << ", "
                                         << y1 << "), origin (" << org.x << ", " << org.y << ")";
    }
}

TEST(DCTest, EllipsesCoverTheCentresInsideOnRandomEllipses)
{
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Random r(seed);
        const int w = int(r.Uniform(1, 120));
        const int h = int(r.Uniform(1, 120));
        QImage got = ToQImage(MakeImage(w, h, kGrey));
        QImage want = ToQImage(got.copy());
        CQImageDC dc(&got);
        const QRect area = RandomOriginAndClip(dc, r, w, h);
        const CPoint org = dc.GetViewportOrg();
        const int penKind = int(r.Uniform(0, 2)); // none, one pixel, wide
        // Stays 1 for both the missing and the one-pixel pen. The reference tells them apart by
        // its pen colour, which is null when there is no pen.
        const int penWidth = penKind == 2 ? int(r.Uniform(2, 9)) : 1;
        CPen pen(penKind == 0 ? PS_NULL : PS_SOLID, penKind == 2 ? penWidth : 0, kRedRef);
        CBrush brush(kBlueRef);
        dc.SelectObject(&pen);
        const bool hollow = r.Chance(25);
        if (hollow) {
            dc.SelectStockObject(NULL_BRUSH);
        } else {
            dc.SelectObject(&brush);
        }
        // Corners near the image, some boxes huge, some with reversed corners.
        auto corner = [&](int origin, int size) {
            // Each corner is chosen on its own, so about half of the boxes come with left and
            // right or top and bottom exchanged.
            return r.Chance(85) ? int(r.Uniform(-40, size + 40) - origin) : r.Coord(size);
        };
        const int x1 = corner(org.x, w);
        const int y1 = corner(org.y, h);
        const int x2 = corner(org.x, w);
        const int y2 = corner(org.y, h);
        dc.Ellipse(x1, y1, x2, y2);
        // The corners are put in order first and the origin is added in 64 bits, giving the box as
        // the reference expects it: left before right and top before bottom.
        const i64 l = i64(std::min(x1, x2)) + org.x;
        const i64 rr = i64(std::max(x1, x2)) + org.x;
        const i64 t = i64(std::min(y1, y2)) + org.y;
        const i64 b = i64(std::max(y1, y2)) + org.y;
        const QRgb red = kRed;
        const QRgb blue = kBlue;
        // A box with no width or no height must leave the image as it was, so the reference is not
        // asked to paint one.
        if (!area.isEmpty() && rr != l && b != t) {
            ReferenceEllipse(want, area, l, t, rr, b, penWidth, penKind == 0 ? nullptr : &red,
                             hollow ? nullptr : &blue);
        }
        ASSERT_TRUE(SameBits(got, want)) << "box (" << x1 << ", " << y1 << ") - (" << x2 << ", "
                                         << y2 << "), origin (" << org.x << ", " << org.y << ")";
    }
}
