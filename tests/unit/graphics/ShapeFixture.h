#pragma once
// Helpers shared by the shape tests: hand-built record bytes, storing and loading through
// the archive, white test images, and the outline of a handle square.
#include "Archive.h"
#include "DC.h"
#include "GraphObj.h"
#include "MemFile.h"
#include "Point.h"
#include "QtImages.h"
#include "Rect.h"
#include "Types.h"

#include <QImage>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace shapefixture {

constexpr LONG kMin = std::numeric_limits<LONG>::min();
constexpr LONG kMax = std::numeric_limits<LONG>::max();

using Bytes = std::vector<BYTE>;

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes W(WORD w)
{
    return {BYTE(w), BYTE(w >> 8)};
}
inline Bytes D(DWORD d)
{
    return {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
}
inline Bytes L(LONG v)
{
    return D(DWORD(v));
}
inline Bytes P(CPoint p)
{
    return L(p.x) + L(p.y);
}
// The archive's description of a new class: tag, schema 1, name length, name.
inline Bytes ClassTag(const std::string& name)
{
    return W(0xFFFF) + W(1) + W(WORD(name.size())) + Bytes(name.begin(), name.end());
}
inline Bytes BaseRecord(COLORREF color, DWORD reserved, CPoint origin)
{
    return D(color) + D(reserved) + P(origin);
}

inline Bytes Store(const CObject& object)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&object);
    ar.Close();
    return file.GetData();
}

// Reads one object that must be of pClass, which is T's; throws what the archive throws.
template <class T> std::unique_ptr<T> Load(const CRuntimeClass* pClass, const Bytes& data)
{
    CGraphObj::RegisterKinds();
    CMemFile file(data.data(), data.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> object(ar.ReadObject(pClass));
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

inline CRect Inflated(CRect r, LONG by)
{
    r.InflateRect(by, by);
    return r;
}
inline CRect Union(const CRect& a, const CRect& b)
{
    CRect r;
    r.UnionRect(a, b);
    return r;
}
inline CRect Extent(const CGraphObj& obj)
{
    CRect r;
    obj.GetBoundRect(r);
    return r;
}

// Values no drag code would produce, to show what was left alone.
const CPoint kSentinelPoint(-777, 888);
const CPoint kSentinelStart(999, -666);
const CRect kSentinelRect(1, 2, 3, 4);

inline void SetSentinels()
{
    CGraphObj::s_dragPoint = kSentinelPoint;
    CGraphObj::s_dragStart = kSentinelStart;
}

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

inline QImage WhiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

inline int CountPixels(const QImage& image, QRgb color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == color ? 1 : 0;
        }
    }
    return n;
}

// Columns and rows x-3 and x+2 black, the four by four inside not.
inline void ExpectHandleSquare(const QImage& image, CPoint h)
{
    SCOPED_TRACE(testing::PrintToString(h));
    for (int y = h.y - 3; y <= h.y + 2; ++y) {
        for (int x = h.x - 3; x <= h.x + 2; ++x) {
            const bool border = x == h.x - 3 || x == h.x + 2 || y == h.y - 3 || y == h.y + 2;
            if (border) {
                EXPECT_EQ(image.pixel(x, y), kBlack) << "border " << x << ", " << y;
            } else {
                EXPECT_NE(image.pixel(x, y), kBlack) << "inside " << x << ", " << y;
            }
        }
    }
}

// Draws obj into a white image and checks that the selected pen and brush are given back.
inline QImage Render(const CGraphObj& obj, BOOL selected, int w, int h)
{
    QImage image = ToQImage(WhiteImage(w, h));
    {
        CQImageDC dc(&image);
        CPen* pen = dc.GetCurrentPen();
        CBrush* brush = dc.GetCurrentBrush();
        obj.Draw(&dc, selected);
        EXPECT_EQ(dc.GetCurrentPen(), pen);
        EXPECT_EQ(dc.GetCurrentBrush(), brush);
    }
    return image;
}

} // namespace shapefixture
