#include "DC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

namespace {
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGrey = 0xFF808080;
constexpr COLORREF kRedRef = RGB(255, 0, 0);
constexpr COLORREF kBlueRef = RGB(0, 0, 255);

QImage MakeImage(int w = 200, int h = 200, QRgb fill = kWhite)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// Compares every pixel with what the rule says, reporting the first difference.
::testing::AssertionResult ImageIs(const QImage& image, const std::function<QRgb(int, int)>& rule)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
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
    QImage image = MakeImage();
    CDC dc{&image};
    CPen redPen{PS_SOLID, 0, kRedRef};
    CBrush blueBrush{kBlueRef};
    CPen nullPen{PS_NULL, 0, 0};

    void UseRedPen() { dc.SelectObject(&redPen); }
    void UseNullPen() { dc.SelectObject(&nullPen); }
    void UseBlueBrush() { dc.SelectObject(&blueBrush); }
};
} // namespace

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
    QImage image = MakeImage(40, 40, kGrey);
    CDC dc(&image);
    const int x = 20;
    const int y = 15;
    CGdiObject* pOldPen = dc.SelectStockObject(BLACK_PEN);
    CGdiObject* pOldBrush = dc.SelectStockObject(NULL_BRUSH);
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
    auto mirrored = [](const QImage& image, int sum) {
        return ImageIs(image, [&](int x, int y) {
            return (x <= sum && y <= sum) ? image.pixel(sum - x, sum - y) : kWhite;
        });
    };
    EXPECT_TRUE(mirrored(n.image, 138));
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
    EXPECT_EQ(n.image.pixel(80, 80), kWhite); // beyond the hypotenuse
    EXPECT_EQ(n.image.pixel(19, 50), kWhite);
    EXPECT_TRUE(ImageIs(n.image, [&](int x, int y) {
        const QRgb got = n.image.pixel(x, y);
        return got == kBlue ? kBlue : kWhite; // no outline colour anywhere
    }));
    EXPECT_TRUE(PaintedBounds(n.image).intersected(QRect(0, 0, 20, 200)).isEmpty());

    Canvas p;
    p.UseRedPen();
    p.UseBlueBrush();
    p.dc.Polygon(triangle, 3);
    for (const CPoint& v : triangle) {
        EXPECT_EQ(p.image.pixel(v.x, v.y), kRed) << v.x << "," << v.y;
    }
    EXPECT_EQ(p.image.pixel(30, 30), kBlue);
    EXPECT_EQ(p.image.pixel(70, 20), kRed);

    EXPECT_FALSE(p.dc.Polygon(triangle, 1));
    EXPECT_FALSE(p.dc.Polygon(nullptr, 3));
}

TEST(DCTest, LineToLeavesOutItsEndPointInEveryDirection)
{
    struct Case
    {
        CPoint from, to;
    };
    const Case cases[] = {
        {{10, 50}, {60, 50}}, {{60, 50}, {10, 50}}, {{50, 10}, {50, 60}},  {{50, 60}, {50, 10}},
        {{10, 10}, {60, 60}}, {{60, 60}, {10, 10}}, {{10, 60}, {60, 10}},  {{60, 10}, {10, 60}},
        {{10, 20}, {90, 47}}, {{90, 47}, {10, 20}}, {{30, 10}, {41, 120}}, {{41, 120}, {30, 10}},
    };
    for (int width : {0, 1}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "width " << width << " from (" << k.from.x << "," << k.from.y
                         << ") to (" << k.to.x << "," << k.to.y << ")");
            QImage image = MakeImage();
            CDC dc(&image);
            CPen pen(PS_SOLID, width, kRedRef);
            dc.SelectObject(&pen);
            EXPECT_EQ(dc.MoveTo(k.from), CPoint(0, 0));
            EXPECT_TRUE(dc.LineTo(k.to));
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
            QImage image = MakeImage();
            CDC dc(&image);
            CPen pen(k.style, 0, kRedRef);
            EXPECT_EQ(pen.GetStyle(), k.style);
            ASSERT_NE(dc.SelectObject(&pen), nullptr);
            std::string got;
            if (upwards) {
                dc.MoveTo(100, 190);
                dc.LineTo(100, 10);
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
    c.dc.SelectObject(&dashed);
    c.UseBlueBrush();
    c.dc.Rectangle(20, 20, 60, 50);
    EXPECT_TRUE(ImageIs(c.image, [&](int x, int y) {
        if (!Inside(x, y, 20, 20, 59, 49)) {
            return kWhite;
        }
        const bool border = x == 20 || x == 59 || y == 20 || y == 49;
        if (!border) {
            return kBlue;
        }
        const QRgb got = c.image.pixel(x, y);
        return got == kRed ? kRed : kWhite; // gaps show what was there
    }));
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
        QImage image = MakeImage(60, 5, kBlue);
        CDC dc(&image);
        EXPECT_EQ(dc.GetBkMode(), OPAQUE);
        dc.SetBkMode(c.mode);
        CPen dashed(PS_DASH, 0, kRedRef);
        dc.SelectObject(&dashed);
        dc.MoveTo(0, 2);
        dc.LineTo(50, 2);
        for (int x = 0; x < 60; ++x) {
            const QRgb want = x >= 50 ? kBlue : (x % 24 < 18 ? kRed : c.gap);
            ASSERT_EQ(image.pixel(x, 2), want) << "mode " << c.mode << " x " << x;
        }
    }
}

TEST(DCTest, SelectObjectReturnsWhatItReplacedStartingWithTheStockDefaults)
{
    QImage image = MakeImage();
    CDC dc(&image);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentBrush(), GetStockObject(WHITE_BRUSH));

    CPen pen(PS_DASH, 0, kRedRef);
    CBrush brush(kBlueRef);
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    EXPECT_EQ(pOldPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(pOldBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(dc.SelectObject(static_cast<CGdiObject*>(pOldPen)), &pen);
    EXPECT_EQ(dc.SelectObject(static_cast<CGdiObject*>(pOldBrush)), &brush);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));
    EXPECT_EQ(dc.GetCurrentBrush(), GetStockObject(WHITE_BRUSH));

    // What cannot be selected leaves the selection alone.
    CPen empty;
    CBrush emptyBrush;
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 4));
    EXPECT_EQ(dc.SelectObject(&empty), nullptr);
    EXPECT_EQ(dc.SelectObject(&emptyBrush), nullptr);
    EXPECT_EQ(dc.SelectObject(&bitmap), nullptr) << "only a memory context takes a bitmap";
    EXPECT_EQ(dc.SelectStockObject(99), nullptr);
    EXPECT_EQ(dc.GetCurrentPen(), GetStockObject(BLACK_PEN));

    // The defaults draw a black outline with a white inside.
    QImage grey = MakeImage(20, 20, kGrey);
    CDC greyDC(&grey);
    greyDC.Rectangle(2, 2, 10, 10);
    EXPECT_EQ(grey.pixel(2, 2), kBlack);
    EXPECT_EQ(grey.pixel(5, 5), kWhite);
    EXPECT_EQ(grey.pixel(10, 10), kGrey);
}

TEST(DCTest, StockObjectsAreSharedAndNeverDeleted)
{
    for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                      WHITE_PEN, BLACK_PEN, NULL_PEN}) {
        CGdiObject* pObject = GetStockObject(index);
        ASSERT_NE(pObject, nullptr) << index;
        EXPECT_EQ(pObject, GetStockObject(index));
        EXPECT_TRUE(pObject->IsStockObject());
        EXPECT_FALSE(pObject->DeleteObject());
        EXPECT_TRUE(pObject->IsCreated());
    }
    auto* pBlack = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    EXPECT_FALSE(pBlack->CreatePen(PS_DASH, 3, kRedRef));
    EXPECT_EQ(pBlack->GetStyle(), PS_SOLID);
    EXPECT_EQ(pBlack->GetColor(), RGB(0, 0, 0));
    EXPECT_TRUE(static_cast<CBrush*>(GetStockObject(NULL_BRUSH))->IsHollow());
    EXPECT_EQ(GetStockObject(-1), nullptr);
    EXPECT_EQ(GetStockObject(9), nullptr);
}

TEST(DCTest, DestroyingASelectedObjectLeavesTheContextUsable)
{
    QImage image = MakeImage();
    CDC dc(&image);
    {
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
        pPlaceholder = memDC.SelectObject(&bitmap);
        ASSERT_NE(pPlaceholder, nullptr);
        EXPECT_FALSE(bitmap.DeleteObject()) << "a selected bitmap is still being painted";
        EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&dc, 10, 10));
        EXPECT_EQ(memDC.SelectObject(pPlaceholder), &bitmap);
        EXPECT_TRUE(bitmap.DeleteObject());
        EXPECT_FALSE(bitmap.DeleteObject());
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 50, 50));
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
    EXPECT_EQ(empty.GetBitmap(&bm), 0);

    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 30, 20));
    ASSERT_EQ(bitmap.GetBitmap(&bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 30);
    EXPECT_EQ(bm.bmHeight, 20);
    EXPECT_EQ(bm.bmWidthBytes, 120);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bitmap.GetImage().format(), QImage::Format_RGB32);
    EXPECT_TRUE(ImageIs(bitmap.GetImage(), [](int, int) { return kBlack; }));

    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, -1, 5));
    EXPECT_FALSE(bitmap.CreateCompatibleBitmap(nullptr, 5, CBitmap::kMaxDimension + 1));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(nullptr, 0, 7));
    EXPECT_EQ(bitmap.GetImage().size(), QSize(1, 1));

    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(qRgba(10, 20, 30, 255));
    CBitmap attached;
    EXPECT_FALSE(attached.Attach(QImage()));
    ASSERT_TRUE(attached.Attach(argb));
    EXPECT_EQ(attached.GetImage().format(), QImage::Format_RGB32);
    EXPECT_EQ(attached.GetImage().pixel(2, 1), qRgb(10, 20, 30));
    EXPECT_TRUE(attached.DeleteObject());
    EXPECT_EQ(attached.GetBitmap(&bm), 0);
}

TEST(DCTest, OffScreenSceneWithCopiedViewportOriginLandsInPlace)
{
    // The scene rendering: memory context and bitmap at client size, the scroll origin
    // copied, background filled over the visible logical rectangle, one copy to the window.
    QImage window = MakeImage(300, 200, kGrey);
    CDC dc(&window);
    dc.SetViewportOrg(-50, -30); // scrolled by (50, 30)

    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(&dc));
    CRect client = memDC.GetClientRect();
    EXPECT_EQ(client, CRect(0, 0, 300, 200));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()));
    CBitmap* pOld = memDC.SelectObject(&bitmap);
    ASSERT_NE(pOld, nullptr);
    EXPECT_EQ(memDC.SetViewportOrg(dc.GetViewportOrg()), CPoint(0, 0));
    memDC.DPtoLP(&client);
    EXPECT_EQ(client, CRect(50, 30, 350, 230));
    CBrush background(RGB(255, 255, 255));
    memDC.FillRect(client, &background);
    CPen pen(PS_SOLID, 0, kRedRef);
    CPen* pOldPen = memDC.SelectObject(&pen);
    memDC.MoveTo(60, 40);
    memDC.LineTo(70, 40);
    memDC.SelectObject(pOldPen);
    EXPECT_TRUE(dc.BitBlt(client.left, client.top, client.Width(), client.Height(), &memDC,
                          client.left, client.top, SRCCOPY));
    EXPECT_EQ(memDC.SelectObject(pOld), &bitmap);

    EXPECT_TRUE(ImageIs(
        window, [](int x, int y) { return (y == 10 && x >= 10 && x < 20) ? kRed : kWhite; }));
}

TEST(DCTest, MemoryContextDrawsIntoTheSelectedBitmapOnly)
{
    CDC memDC;
    EXPECT_FALSE(memDC.Rectangle(0, 0, 5, 5)) << "an empty context paints nothing";
    ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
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
    EXPECT_EQ(memDC.SelectObject(&b), &a);
    memDC.FillRect(CRect(6, 6, 10, 10), &white);

    CDC other;
    ASSERT_TRUE(other.CreateCompatibleDC(nullptr));
    EXPECT_EQ(other.SelectObject(&b), nullptr) << "already selected elsewhere";
    EXPECT_EQ(memDC.SelectObject(pPlaceholder), &b);
    EXPECT_TRUE(memDC.DeleteDC());
    EXPECT_FALSE(memDC.DeleteDC());

    EXPECT_TRUE(
        ImageIs(a.GetImage(), [](int x, int y) { return x < 4 && y < 4 ? kWhite : kBlack; }));
    EXPECT_TRUE(
        ImageIs(b.GetImage(), [](int x, int y) { return x >= 6 && y >= 6 ? kWhite : kBlack; }));
}

TEST(DCTest, StretchBltWithSrcAndKeepsOnlyTheCommonBitsNearestNeighbour)
{
    CBitmap source;
    QImage pattern(2, 2, QImage::Format_RGB32);
    pattern.setPixel(0, 0, qRgb(255, 255, 255));
    pattern.setPixel(1, 0, qRgb(128, 128, 128));
    pattern.setPixel(0, 1, qRgb(0, 255, 0));
    pattern.setPixel(1, 1, qRgb(0xF0, 0x0F, 0xFF));
    ASSERT_TRUE(source.Attach(pattern));
    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
    CBitmap* pOld = memDC.SelectObject(&source);

    QImage dest = MakeImage(20, 20, kRed);
    CDC dc(&dest);
    EXPECT_TRUE(dc.StretchBlt(4, 6, 4, 4, &memDC, 0, 0, 2, 2, SRCAND));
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
    ASSERT_TRUE(stripBitmap.Attach(strip));
    memDC.SelectObject(&stripBitmap);
    QImage wide = MakeImage(7, 1);
    CDC wideDC(&wide);
    EXPECT_TRUE(wideDC.StretchBlt(0, 0, 7, 1, &memDC, 0, 0, 3, 1, SRCCOPY));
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
    QImage src = MakeImage(30, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            src.setPixel(x, y, qRgb(x * 8, y * 8, 77));
        }
    }
    CDC srcDC(&src);
    QImage dest = MakeImage(40, 40, kGrey);
    CDC dc(&dest);
    // The source rectangle runs 5 pixels past the source's right and bottom edges.
    EXPECT_TRUE(dc.BitBlt(2, 3, 20, 20, &srcDC, 15, 15, SRCCOPY));
    EXPECT_TRUE(ImageIs(dest, [](int x, int y) {
        if (Inside(x, y, 2, 3, 16, 17)) {
            return qRgb((x - 2 + 15) * 8, (y - 3 + 15) * 8, 77);
        }
        return kGrey;
    }));

    // A copy within one image that overlaps itself.
    QImage self = src.copy();
    CDC selfDC(&self);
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
    EXPECT_EQ(r, CRect(40, -25, 50, -15));
    c.dc.LPtoDP(&r);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));

    // Conversions of values at the ends of the range wrap as 32-bit integers did.
    c.dc.SetViewportOrg(1, -1);
    CPoint edge(INT_MAX, INT_MIN);
    c.dc.LPtoDP(&edge);
    EXPECT_EQ(edge, CPoint(INT_MIN, INT_MAX));

    // Drawing does not wrap: with the origin at (-1000, -1000) these edges lie beyond the
    // 32-bit range on the device, so the rectangle covers everything.
    c.dc.SetViewportOrg(-1000, -1000);
    c.UseNullPen();
    c.UseBlueBrush();
    c.dc.Rectangle(-2147483000, -2147483000, 2147483000, 2147483000);
    EXPECT_TRUE(ImageIs(c.image, [](int, int) { return kBlue; }));

    Canvas d;
    d.dc.SetViewportOrg(-2000000000, 5);
    d.UseRedPen();
    d.dc.MoveTo(2000000010, 0);
    d.dc.LineTo(2000000015, 0);
    EXPECT_TRUE(ImageIs(
        d.image, [](int x, int y) { return (y == 5 && x >= 10 && x < 15) ? kRed : kWhite; }));
}

TEST(DCTest, ClipKeepsEveryOperationInsideAndReportsItsBox)
{
    QImage picture = MakeImage(8, 8, kRed);
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.Attach(picture));
    CDC memDC;
    ASSERT_TRUE(memDC.CreateCompatibleDC(nullptr));
    CBitmap* pOld = memDC.SelectObject(&bitmap);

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
        EXPECT_EQ(box, CRect(-5, -5, 195, 195)) << "the whole device, in logical units";
        EXPECT_EQ(c.dc.IntersectClipRect(CRect(10, 10, 100, 60)), SIMPLEREGION);
        EXPECT_EQ(c.dc.IntersectClipRect(40, 0, 200, 200), SIMPLEREGION);
        EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
        EXPECT_EQ(box, CRect(40, 10, 100, 60));
        draws[i](c.dc);
        const QRect clip(45, 15, 60, 50); // device
        EXPECT_TRUE(clip.contains(PaintedBounds(c.image))) << "painted outside the clip";
        EXPECT_GT(CountNot(c.image, kWhite), 0);

        Canvas e;
        EXPECT_EQ(e.dc.IntersectClipRect(CRect(10, 10, 20, 20)), SIMPLEREGION);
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
        if (std::string(k.name).rfind("stretched", 0) == 0) {
            QImage quad(2, 2, QImage::Format_RGB32);
            quad.fill(kBlack);
            quad.setPixel(1, 1, kGrey);
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.Attach(quad));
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
    far.dc.LineTo(INT_MIN, INT_MAX);
    EXPECT_EQ(CountNot(far.image, kWhite), 0);
}

TEST(DCTest, PainterContextPaintsThroughAndRestoresTheBorrowedPainter)
{
    QImage image = MakeImage(100, 80);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 3));
    painter.setRenderHint(QPainter::Antialiasing, true);
    {
        CDC dc(&painter, CRect(0, 0, 100, 80));
        EXPECT_EQ(dc.GetClientRect(), CRect(0, 0, 100, 80));
        CPen pen(PS_SOLID, 0, kRedRef);
        CBrush brush(kBlueRef);
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        dc.Ellipse(10, 10, 50, 50);
        dc.Rectangle(60, 10, 70, 20);
        dc.SelectStockObject(BLACK_PEN);
        dc.SelectStockObject(WHITE_BRUSH);
        CDC memDC;
        ASSERT_TRUE(memDC.CreateCompatibleDC(&dc));
        EXPECT_EQ(memDC.GetClientRect(), CRect(0, 0, 100, 80));
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::green));
    EXPECT_EQ(painter.pen().width(), 3);
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
    painter.end();
    EXPECT_EQ(image.pixel(10, 30), kRed);
    EXPECT_EQ(image.pixel(30, 30), kBlue);
    EXPECT_EQ(image.pixel(60, 10), kRed);
    EXPECT_EQ(image.pixel(70, 20), kWhite);
    // Antialiasing stayed off: only the three colours appear.
    EXPECT_TRUE(ImageIs(image, [&](int x, int y) {
        const QRgb got = image.pixel(x, y);
        return (got == kRed || got == kBlue) ? got : kWhite;
    }));
}

TEST(DCTest, ContextOnAnUnsupportedImagePaintsNothing)
{
    QImage mono(20, 20, QImage::Format_Mono);
    mono.fill(1);
    const QImage before = mono.copy();
    CDC dc(&mono);
    EXPECT_FALSE(dc.Rectangle(0, 0, 10, 10));
    EXPECT_FALSE(dc.LineTo(10, 10));
    EXPECT_EQ(dc.GetClientRect(), CRect());
    EXPECT_EQ(mono, before);

    QImage premultiplied(10, 10, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(kWhite);
    CDC ok(&premultiplied);
    EXPECT_TRUE(ok.Rectangle(0, 0, 4, 4));
    EXPECT_EQ(premultiplied.pixel(0, 0), kBlack);
}
