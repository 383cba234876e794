// Kept pictures are drawn from their bytes, sampling only what a blit shows: the pixels are
// those of a whole decode stretched by the image blit, in every form and geometry, in one
// pass or in bands, and no more pixels are read than are drawn.
#include "Archive.h"
#include "BitmapObj.h"
#include "BmpDecoder.h"
#include "BmpFixture.h"
#include "DC.h"
#include "MemFile.h"
#include "Picture.h"
#include "PictureCache.h"
#include "QtImages.h"

#include <QImage>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace bmpfixture;

namespace {
struct PictureCase
{
    std::string name;
    std::vector<BYTE> bmp;
};

std::vector<BYTE> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<BYTE> out(n);
    for (BYTE& b : out) {
        b = BYTE(rng());
    }
    return out;
}

std::vector<QRgb> RandomPalette(std::mt19937& rng, int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(0xFF000000u | (rng() & 0xFFFFFFu));
    }
    return p;
}

// Pictures of every form with random pixels: each depth, bit fields, both run-length
// codings, top-down, data cut short, and one larger than the targets it is drawn into.
std::vector<PictureCase> Pictures()
{
    std::mt19937 rng(5);
    std::vector<PictureCase> cases;
    auto add = [&](const std::string& name, BmpLayout layout, size_t cutFrom = 0) {
        std::vector<BYTE> pixels;
        if (layout.compression == 1 || layout.compression == 2) {
            pixels = MakeRandomRle(rng, layout.width, layout.height, layout.bpp, false);
        } else {
            const size_t rowBytes = size_t((std::int64_t(layout.width) * layout.bpp + 31) / 32 * 4);
            pixels = RandomBytes(rng, rowBytes * size_t(layout.height));
        }
        std::vector<BYTE> bmp = BuildBmp(layout, pixels).bytes;
        if (cutFrom != 0) {
            bmp.resize(bmp.size() - cutFrom);
        }
        cases.push_back({name, bmp});
    };
    for (int bpp : {1, 4, 8}) {
        BmpLayout layout;
        layout.bpp = bpp;
        layout.width = 37;
        layout.height = 23;
        layout.palette = RandomPalette(rng, bpp == 8 ? 200 : 1 << bpp);
        add(std::to_string(bpp) + " bits", layout);
    }
    for (int bpp : {16, 24, 32}) {
        BmpLayout layout;
        layout.bpp = bpp;
        layout.width = 29;
        layout.height = 31;
        add(std::to_string(bpp) + " bits", layout);
        layout.topDown = true;
        add(std::to_string(bpp) + " bits top-down, cut", layout, 29 * size_t(bpp) / 8 * 12 + 5);
    }
    BmpLayout fields;
    fields.bpp = 16;
    fields.width = 17;
    fields.height = 40;
    fields.compression = 3;
    fields.masks[0] = 0xF800;
    fields.masks[1] = 0x07E0;
    fields.masks[2] = 0x001F;
    add("16 bits, bit fields", fields);
    for (int bpp : {8, 4}) {
        BmpLayout rle;
        rle.bpp = bpp;
        rle.compression = bpp == 8 ? 1 : 2;
        rle.width = 33;
        rle.height = 70;
        rle.palette = RandomPalette(rng, 12);
        add("RLE" + std::to_string(bpp), rle);
        rle.topDown = true;
        add("RLE" + std::to_string(bpp) + " top-down, cut", rle, 40);
    }
    BmpLayout one;
    one.bpp = 1;
    one.width = 300;
    one.height = 200;
    one.palette = RandomPalette(rng, 2);
    add("1 bit, 300 x 200, cut", one, 6000);
    return cases;
}

// Where and how a picture is drawn into a 64 x 48 target.
struct Geometry
{
    const char* name;
    int x, y, w, h;
    CPoint viewport;
    std::optional<CRect> clip; // logical
};

const Geometry kGeometries[] = {
    {"its own size", 3, 2, 0, 0, CPoint(0, 0), std::nullopt},
    {"smaller", 5, 4, 7, 5, CPoint(0, 0), std::nullopt},
    {"a column one pixel wide", 10, 1, 1, 46, CPoint(0, 0), std::nullopt},
    {"a row one pixel tall", 0, 20, 64, 1, CPoint(0, 0), std::nullopt},
    {"larger, past the target", -7, -5, 150, 91, CPoint(0, 0), std::nullopt},
    {"clipped", 0, 0, 64, 48, CPoint(0, 0), CRect(9, 7, 31, 29)},
    {"at an offset", 20, 10, 40, 30, CPoint(-13, 6), CRect(10, -3, 40, 30)},
    {"enormous", -1000000000, -700000000, 2000000000, 1500000000, CPoint(0, 0), std::nullopt},
    {"near the largest coordinates", INT_MAX - 40, INT_MAX - 30, 100, 90,
     CPoint(-(INT_MAX - 50), -(INT_MAX - 45)), std::nullopt},
    {"near the largest coordinates, in bands", INT_MAX - 100, INT_MAX - 80, 100, 90,
     CPoint(-(INT_MAX - 70), -(INT_MAX - 60)), std::nullopt},
    {"near the smallest coordinates", INT_MIN + 2, INT_MIN + 3, 60, 50, CPoint(INT_MAX, INT_MAX),
     std::nullopt},
};

QImage Background()
{
    QImage target(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            target.setPixel(x, y, qRgb(255 - x, 255 - 2 * y, 0xF0 | (x + y) % 16));
        }
    }
    return target;
}

CDC::Sampler SamplerOf(const CPicture& picture)
{
    return [&picture](const std::vector<int>& cols, const std::vector<int>& rows,
                      raster::Image& patch) { return picture.Sample(cols, rows, patch); };
}

// Whether the target's columns and device rows [top, bottom) are logical coordinates a
// clip rectangle can name under g.
bool BandFits(const Geometry& g, int top, int bottom)
{
    return std::int64_t(top) - g.viewport.y >= INT_MIN &&
           std::int64_t(bottom) - g.viewport.y <= INT_MAX &&
           -std::int64_t(g.viewport.x) >= INT_MIN && 64 - std::int64_t(g.viewport.x) <= INT_MAX;
}

// Draws with a context set up as g says, the clip narrowed further to band (device rows,
// which BandFits) when given.
template <class Blit>
void DrawInto(QImage& target, const Geometry& g, std::optional<std::pair<int, int>> band, Blit blit)
{
    CQImageDC dc(&target);
    dc.SetViewportOrg(g.viewport);
    if (g.clip) {
        dc.IntersectClipRect(*g.clip);
    }
    if (band) {
        dc.IntersectClipRect(CRect(
            int(-std::int64_t(g.viewport.x)), int(std::int64_t(band->first) - g.viewport.y),
            int(64 - std::int64_t(g.viewport.x)), int(std::int64_t(band->second) - g.viewport.y)));
    }
    blit(dc);
}

// The keep a drawing's load gives: one picture object over bytes, loaded with no budget.
std::unique_ptr<CBitmapObj> KeptObject(const std::vector<BYTE>& stream, const CRect& rect)
{
    std::vector<BYTE> record;
    for (std::uint32_t v : {0xFFFFFFu, 0u, 0u, 0u}) {
        PutLE(record, v, 4);
    }
    for (LONG v : {rect.left, rect.top, rect.right, rect.bottom}) {
        PutLE(record, std::uint32_t(v), 4);
    }
    PutLE(record, stream.size(), 4);
    record.insert(record.end(), stream.begin(), stream.end());
    auto obj = std::make_unique<CBitmapObj>();
    CMemFile file(record.data(), record.size());
    CArchive ar(&file, CArchive::load);
    CBitmapObj::SetLoadBudget(ar, 0);
    obj->Serialize(ar);
    return obj;
}
} // namespace

TEST(PictureSampleTest, EveryFormInEveryGeometryDrawsWhatAWholeDecodeDraws)
{
    for (const PictureCase& p : Pictures()) {
        SCOPED_TRACE(p.name);
        const QImage whole = ToQImage(DecodeBmp(p.bmp.data(), p.bmp.size(), 1 << 24));
        ASSERT_FALSE(whole.isNull());
        const std::vector<BYTE> stream = WrapStream(p.bmp);
        std::unique_ptr<CPicture> kept = CPicture::KeepStream(stream.data(), stream.size());
        ASSERT_NE(kept, nullptr);
        for (const Geometry& g : kGeometries) {
            SCOPED_TRACE(g.name);
            const int w = g.w != 0 ? g.w : whole.width();
            const int h = g.h != 0 ? g.h : whole.height();
            QImage expected = ToQImage(Background());
            DrawInto(expected, g, std::nullopt, [&](CDC& dc) {
                ASSERT_TRUE(dc.StretchBlt(g.x, g.y, w, h, ToImage(whole), 0, 0, whole.width(),
                                          whole.height(), SRCAND));
            });
            QImage drawn = ToQImage(Background());
            const std::uint64_t before = CPicture::GetSampledPixels();
            DrawInto(drawn, g, std::nullopt, [&](CDC& dc) {
                ASSERT_TRUE(dc.StretchBlt(g.x, g.y, w, h, SamplerOf(*kept), whole.width(),
                                          whole.height(), SRCAND));
            });
            EXPECT_EQ(drawn, expected);
            // No more is read than lands in the target.
            EXPECT_LE(CPicture::GetSampledPixels() - before, std::uint64_t(64 * 48));
            EXPECT_NE(drawn, Background()) << "nothing drawn: the geometry tests nothing";

            // In bands of a few rows, as compositions on several threads draw, the same.
            if (!BandFits(g, 0, 48)) {
                continue; // rows whose logical coordinates wrap: no clip names them
            }
            QImage banded = ToQImage(Background());
            for (int top = 0; top < 48; top += 7) {
                DrawInto(banded, g, std::make_pair(top, top + 7), [&](CDC& dc) {
                    ASSERT_TRUE(dc.StretchBlt(g.x, g.y, w, h, SamplerOf(*kept), whole.width(),
                                              whole.height(), SRCAND));
                });
            }
            EXPECT_EQ(banded, expected);
        }
        EXPECT_EQ(kept->GetPrepareCount(), 1u);
    }
}

// Through the picture object, which draws a kept picture this way and a decoded one from
// its bitmap: the two give the same pixels, and the kept one never decodes its picture whole.
TEST(PictureSampleTest, KeptPictureObjectsDrawAsDecodedOnesDo)
{
    const std::uint64_t decodes = CPictureCache::Instance().GetDecodeCount();
    for (const PictureCase& p : Pictures()) {
        SCOPED_TRACE(p.name);
        const std::vector<BYTE> stream = WrapStream(p.bmp);
        for (const CRect& rect : {CRect(2, 3, 40, 30), CRect(-5, 7, 70, 8), CRect(8, 0, 9, 48)}) {
            std::unique_ptr<CBitmapObj> kept = KeptObject(stream, rect);
            ASSERT_NE(kept->m_picture, nullptr);
            ASSERT_FALSE(kept->m_picture->IsDecoded());
            CBitmapObj decoded;
            decoded.m_rect = rect;
            decoded.m_picture = CPicture::LoadFromStream(stream.data(), stream.size());
            ASSERT_NE(decoded.m_picture, nullptr);
            QImage expected = ToQImage(Background());
            QImage drawn = ToQImage(Background());
            {
                CQImageDC expectedDc(&expected);
                decoded.Draw(&expectedDc, TRUE);
                CQImageDC dc(&drawn);
                kept->Draw(&dc, TRUE);
            }
            EXPECT_EQ(drawn, expected);
        }
    }
    EXPECT_EQ(CPictureCache::Instance().GetDecodeCount(), decodes);
}
