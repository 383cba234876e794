/*
 * Fills documents with pseudo-random objects that a seed determines. Every random choice goes
 * through Uniform and the one engine behind it, so adding, removing or reordering a draw changes
 * everything generated afterwards, including later drawings from the same generator. The fill
 * methods start a new document and then add objects one by one; the Make methods return a raw
 * pointer that the caller owns and wraps at once. Pictures are prepared in the constructor and
 * picked from there by MakePicture.
 */
#include "DrawingGenerator.h"
#include "QtImages.h"

#include "BitmapObj.h"
#include "BuiltInPictureBytes.h"
#include "CircleObj.h"
#include "DRAVEKDoc.h"
#include "LineObj.h"
#include "Pen.h"
#include "Picture.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <QImage>
#include <QString>

#include <array>
#include <memory>

namespace {
// The colour bar's nine colours.
constexpr std::array<COLORREF, 9> kNineColors = {
    RGB(255, 255, 255), RGB(128, 128, 128), RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(0, 0, 255),     RGB(255, 255, 0),   RGB(255, 0, 255), RGB(0, 255, 255),
};

// A 32 x 32 picture of stripes and a diagonal, different for every variant.
QImage PatternPicture(int variant)
{
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Stripes are variant + 2 pixels wide, which also keeps the divisor above zero for
            // variant 0. For variant 1, x = 0 to 2 gives 1 (no stripe) and x = 3 to 5 gives 2
            // (stripe).
            const bool stripe = ((x + variant * 3) / (variant + 2)) % 2 == 0;
            const bool diagonal = (x + y * variant) % 32 < 3;
            const int r = stripe ? 40 * variant : 255 - 30 * variant;
            const int g = diagonal ? 0 : (8 * x) % 256;
            const int b = (8 * y + 50 * variant) % 256;
            image.setPixel(x, y, qRgb(r % 256, g, b));
        }
    }
    return image;
}
} // namespace

CDrawingGenerator::CDrawingGenerator(std::uint32_t seed) : m_engine(seed)
{
    // An image that fails to decode is null, and pattern 0 then takes its place. Slot 0 is thus
    // filled either way, and the loop from 1 completes the kPictureVariants entries that
    // MakePicture indexes. No random number is drawn here, so the pictures do not depend on the
    // seed.
    const QImage builtIn = QImage::fromData(kBuiltInPictureBytes, int(kBuiltInPictureSize), "BMP");
    m_pictures.push_back(
        CPicture::FromImage(ToImage(builtIn.isNull() ? PatternPicture(0) : builtIn)));
    for (int i = 1; i < kPictureVariants; ++i) {
        m_pictures.push_back(CPicture::FromImage(ToImage(PatternPicture(i))));
    }
}

// Both ends are included, and hi must not be below lo: hi = lo - 1 would make the span zero and
// divide by it. Uniform(-20, 20) has a span of 41, so remainders 0 to 40 give -20 to 20.
int CDrawingGenerator::Uniform(int lo, int hi)
{
    // Plain modulo rather than a standard distribution: the same drawing on every library.
    const std::uint32_t span = std::uint32_t(hi - lo) + 1;
    return lo + int(m_engine() % span);
}

CPoint CDrawingGenerator::RandomPoint(int margin)
{
    return CPoint(Uniform(-margin, kCanvasSide - 1 + margin),
                  Uniform(-margin, kCanvasSide - 1 + margin));
}

COLORREF CDrawingGenerator::RandomColor()
{
    // Three draws in four take a colour of the bar; the rest mix any RGB value.
    if (Uniform(0, 3) != 0) {
        return kNineColors[size_t(Uniform(0, int(kNineColors.size()) - 1))];
    }
    return RGB(Uniform(0, 255), Uniform(0, 255), Uniform(0, 255));
}

void CDrawingGenerator::Fill(CDRAVEKDoc& doc, int nObjects)
{
    doc.OnNewDocument();
    doc.m_background = Uniform(0, 4) == 0 ? RandomColor() : RGB(255, 255, 255);
    for (int i = 0; i < nObjects; ++i) {
        doc.AddUnindexed(std::unique_ptr<CGraphObj>(MakeObject()));
    }
}

void CDrawingGenerator::FillUnoccluded(CDRAVEKDoc& doc, int nObjects)
{
    doc.OnNewDocument();
    doc.m_background = Uniform(0, 4) == 0 ? RandomColor() : RGB(255, 255, 255);
    for (int i = 0; i < nObjects; ++i) {
        doc.AddUnindexed(
            std::unique_ptr<CGraphObj>(Uniform(0, 1) == 0 ? MakeCircle() : MakeLine()));
    }
}

// Places shapes by their own coordinates and leaves m_origin alone, unlike the Make methods. It
// also draws no background, so the document keeps the one OnNewDocument gives it.
void CDrawingGenerator::FillSmallUnoccluded(CDRAVEKDoc& doc, int nObjects)
{
    doc.OnNewDocument();
    for (int i = 0; i < nObjects; ++i) {
        if (Uniform(0, 1) == 0) {
            auto obj = std::make_unique<CCircleObj>();
            obj->m_radius = Uniform(2, 12);
            obj->m_center = RandomPoint(0);
            obj->m_color = RandomColor();
            doc.AddUnindexed(std::move(obj));
        } else {
            auto obj = std::make_unique<CLineObj>();
            obj->m_pt1 = RandomPoint(0);
            obj->m_pt2 = obj->m_pt1 + CPoint(Uniform(-20, 20), Uniform(-20, 20));
            obj->m_color = RandomColor();
            obj->Normalize();
            doc.AddUnindexed(std::move(obj));
        }
    }
}

// Stack gives const objects, so each change goes through Edit. Only the origin moves; points,
// rectangles and radii are relative to it and stay as they are.
void CDrawingGenerator::Offset(CDRAVEKDoc& doc, const CPoint& offset)
{
    for (const CGraphObj* obj : doc.Stack()) {
        doc.Edit(obj)->m_origin += offset;
    }
}

CGraphObj* CDrawingGenerator::MakeObject()
{
    // A roll of 0 to 99 below kPicturePercent gives exactly that percentage of pictures; the other
    // four kinds share the rest equally.
    if (Uniform(0, 99) < kPicturePercent) {
        return MakePicture();
    }
    switch (Uniform(0, 3)) {
    case 0:
        return MakeRect();
    case 1:
        return MakeCircle();
    case 2:
        return MakeLine();
    default:
        return MakeTriangle();
    }
}

// Each kind is placed as an added object that was then dragged: top-left corner at a
// random canvas point, shapes of about the prototypes' 100-unit size.
CGraphObj* CDrawingGenerator::MakeRect()
{
    auto obj = std::make_unique<CRectObj>();
    obj->m_origin = RandomPoint(40);
    obj->m_rect = CRect(0, 0, Uniform(30, 170), Uniform(30, 170));
    obj->m_color = RandomColor();
    return obj.release();
}

CGraphObj* CDrawingGenerator::MakeCircle()
{
    auto obj = std::make_unique<CCircleObj>();
    obj->m_radius = Uniform(10, 60);
    // Puts the top-left of the circle's bounding square at local (0, 0), so m_origin is that
    // corner.
    obj->m_center = CPoint(obj->m_radius, obj->m_radius);
    obj->m_origin = RandomPoint(40);
    obj->m_color = RandomColor();
    return obj.release();
}

CGraphObj* CDrawingGenerator::MakeLine()
{
    auto obj = std::make_unique<CLineObj>();
    obj->m_origin = RandomPoint(40);
    obj->m_pt1 = CPoint(Uniform(0, 40), Uniform(0, 40));
    obj->m_pt2 = obj->m_pt1 + CPoint(Uniform(-150, 150), Uniform(-150, 150));
    const int style = Uniform(0, 19);
    // Of 20 values, 0 to 11 are solid and 19 is the null pen, which draws nothing. The seven
    // between map to styles 1 to 4: 12 gives 1, 15 gives 4 and 16 gives 1 again.
    obj->m_penStyle = style < 12 ? PS_SOLID : style < 19 ? LONG(style % 4 + 1) : PS_NULL;
    obj->m_color = RandomColor();
    obj->Normalize();
    return obj.release();
}

CGraphObj* CDrawingGenerator::MakeTriangle()
{
    auto obj = std::make_unique<CTriangObj>();
    obj->m_origin = RandomPoint(40);
    // Drawn once so that all three vertices fall in the same square. They may still coincide or
    // lie on one line.
    const int side = Uniform(40, 160);
    for (CPoint& v : obj->m_vertex) {
        v = CPoint(Uniform(0, side), Uniform(0, side));
    }
    obj->m_color = RandomColor();
    return obj.release();
}

CGraphObj* CDrawingGenerator::MakePicture()
{
    auto obj = std::make_unique<CBitmapObj>();
    obj->m_picture = m_pictures[size_t(Uniform(0, kPictureVariants - 1))];
    obj->m_origin = RandomPoint(16);
    // Mostly the picture's own size, sometimes stretched by a handle.
    const bool stretched = Uniform(0, 3) == 0;
    // Width and height are drawn separately, so stretching can change the proportions; 16 to 96
    // runs from half to three times the usual 32.
    obj->m_rect = stretched ? CRect(0, 0, Uniform(16, 96), Uniform(16, 96)) : CRect(0, 0, 32, 32);
    obj->m_color = Uniform(0, 4) == 0 ? RandomColor() : RGB(255, 255, 255);
    return obj.release();
}
