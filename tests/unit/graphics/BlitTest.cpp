// Blits composed straight into an image's rows against the same blits drawn by QPainter,
// byte for byte: alpha bytes included, as an RGB32 image's alpha byte is kept by a copy and
// read back by the raster ops.
#include "raster/Blit.h"
#include "raster/Compose.h"

#include "DC.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace raster;

namespace {
constexpr BlitOp kOps[] = {BlitOp::Copy, BlitOp::And, BlitOp::Or, BlitOp::Xor};
constexpr DWORD kRops[] = {SRCCOPY, SRCAND, SRCPAINT, SRCINVERT};
constexpr QImage::Format kFormats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};

// Every byte random: alpha bytes that an RGB32 image should not hold and premultiplied
// colours above their alpha included.
QImage RandomImage(std::mt19937& rng, int w, int h, QImage::Format format)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x] = std::uint32_t(rng());
        }
    }
    return image;
}

// Every pixel p as it is: fill() would make an RGB32 image's alpha opaque.
QImage Filled(int w, int h, QImage::Format format, Pixel p)
{
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Pixel*>(image.scanLine(y));
        std::fill(row, row + w, p);
    }
    return image;
}

PixelRows RowsOf(QImage& image)
{
    return PixelRows{reinterpret_cast<Pixel*>(image.bits()), image.bytesPerLine() / 4};
}

// The first pixel whose four bytes differ, or empty.
std::string FirstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                std::ostringstream out;
                out << "(" << x << ", " << y << ") " << std::hex << ra[x] << " vs " << rb[x];
                return out.str();
            }
        }
    }
    return {};
}

// An axis length now and then one of those where the painter's pieces of rows end in a
// single row, or a single pixel.
i64 Length(std::mt19937& rng, int most)
{
    static constexpr i64 kEdges[] = {1, 2, 63, 64, 65, 129};
    if (rng() % 4 == 0) {
        return kEdges[rng() % std::size(kEdges)];
    }
    return 1 + i64(rng() % unsigned(most));
}

struct Case
{
    BlitOp op = BlitOp::Copy;
    BlitAxis x;
    BlitAxis y;
    Extent area;
    bool sameImage = false;
    bool sampler = false;
};

std::string Describe(const Case& c, QImage::Format sf, QImage::Format df)
{
    std::ostringstream out;
    out << "op " << int(c.op) << " src " << sf << " dst " << df << " x{" << c.x.origin << ","
        << c.x.n << "," << c.x.srcOrigin << "," << c.x.srcN << "," << c.x.limit << "} y{"
        << c.y.origin << "," << c.y.n << "," << c.y.srcOrigin << "," << c.y.srcN << "," << c.y.limit
        << "} area {" << c.area.left << "," << c.area.top << "," << c.area.right << ","
        << c.area.bottom << "} same " << c.sameImage << " sampler " << c.sampler;
    return out.str();
}

// The blit into dest, through the painter or straight into its rows, the painter's clip
// being the paint area as a context's own painter has it.
bool Blit(const Case& c, QImage& dest, const QImage& source, bool direct)
{
    QPainter painter(&dest);
    painter.setClipRect(QRect(int(c.area.left), int(c.area.top), int(c.area.right - c.area.left),
                              int(c.area.bottom - c.area.top)));
    const PixelRows rows = direct ? RowsOf(dest) : PixelRows{};
    const Extent visible =
        Intersect(Extent{c.x.origin, c.y.origin, c.x.origin + c.x.n, c.y.origin + c.y.n}, c.area);
    if (IsEmpty(visible)) {
        return true;
    }
    if (c.sampler) {
        const BlitSampler sampler = [&source](const std::vector<int>& cols,
                                              const std::vector<int>& rs, QImage& patch) {
            for (std::size_t r = 0; r < rs.size(); ++r) {
                const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(rs[r]));
                auto* out = reinterpret_cast<QRgb*>(patch.scanLine(int(r)));
                for (std::size_t i = 0; i < cols.size(); ++i) {
                    out[i] = in[cols[i]];
                }
            }
            return true;
        };
        return StretchBlit(painter, rows, c.op, visible, c.x, c.y, sampler);
    }
    return StretchBlit(painter, rows, c.op, visible, c.x, c.y, c.sameImage ? dest : source);
}

BlitAxis RandomAxis(std::mt19937& rng, int destSize, int limit, bool unscaled)
{
    BlitAxis a;
    a.n = Length(rng, 2 * destSize);
    a.srcN = unscaled ? a.n : Length(rng, 2 * limit);
    a.limit = limit;
    // Reaching before and past the source, and starting before, near and past the edges,
    // mostly still meeting both.
    a.srcOrigin = i64(rng() % unsigned(limit + a.srcN / 2 + 6)) - a.srcN / 2 - 3;
    a.origin = i64(rng() % unsigned(destSize + a.n / 2 + 6)) - a.n / 2 - 3;
    return a;
}
} // namespace

// Random sources in both formats onto both destination formats, every op, unscaled,
// stretched up and down, clipped, from a source rectangle reaching outside the source,
// from the destination itself and from a sampler: the same bytes either way.
TEST(BlitTest, ComposedRowsMatchThePainterByteForByte)
{
    std::mt19937 rng(20261225);
    int changed = 0;
    for (int i = 0; i < 6000; ++i) {
        const QImage::Format sf = kFormats[rng() % 2];
        const QImage::Format df = kFormats[rng() % 2];
        const int dw = 1 + int(rng() % 140);
        const int dh = 1 + int(rng() % 140);
        Case c;
        c.op = kOps[rng() % 4];
        c.sameImage = rng() % 6 == 0;
        c.sampler = !c.sameImage && rng() % 6 == 0;
        const QImage::Format sourceFormat = c.sameImage ? df
                                            : c.sampler ? QImage::Format_RGB32
                                                        : sf;
        const int sw = c.sameImage ? dw : 1 + int(rng() % 90);
        const int sh = c.sameImage ? dh : 1 + int(rng() % 90);
        const bool unscaled = rng() % 3 == 0;
        c.x = RandomAxis(rng, dw, sw, unscaled);
        c.y = RandomAxis(rng, dh, sh, unscaled);
        // The paint area: the whole image or a random part of it.
        c.area = Extent{0, 0, dw, dh};
        if (rng() % 2 == 0) {
            const i64 l = rng() % unsigned(dw);
            const i64 t = rng() % unsigned(dh);
            const i64 r = l + 1 + i64(rng() % unsigned(dw - l));
            const i64 b = t + 1 + i64(rng() % unsigned(dh - t));
            c.area = Extent{l, t, r, b};
        }
        const QImage source = RandomImage(rng, sw, sh, sourceFormat);
        QImage painted = RandomImage(rng, dw, dh, df);
        const QImage before = painted.copy();
        QImage composed = painted.copy();
        ASSERT_TRUE(Blit(c, painted, source, false));
        ASSERT_TRUE(Blit(c, composed, source, true));
        const std::string diff = FirstDifference(painted, composed);
        ASSERT_TRUE(diff.empty()) << diff << " in " << Describe(c, sf, df);
        changed += FirstDifference(before, painted).empty() ? 0 : 1;
    }
    // Many cases draw something, so the comparisons are not of untouched images.
    EXPECT_GT(changed, 1500);
}

// A lone pixel is a colour to the painter: an RGB32 source's alpha byte is made opaque
// and AND and XOR keep the destination's alpha, unlike in a larger block. The table is
// what the painter gives, checked here too.
TEST(BlitTest, ALonePixelComposesAsTheColourThePainterFills)
{
    const Pixel source = 0x12345678;
    const Pixel dest = 0x9abcdef0;
    struct Expect
    {
        BlitOp op;
        Pixel block;      // in a block of more than one pixel
        Pixel lone;       // from an RGB32 source
        Pixel lonePremul; // from a premultiplied source
    };
    const Expect table[] = {
        {BlitOp::Copy, 0x12345678, 0xff345678, 0x12345678},
        {BlitOp::And, 0xff345670, 0x9a345670, 0x9a345670},
        {BlitOp::Or, 0x9abcdef8, 0xffbcdef8, 0x9abcdef8},
        {BlitOp::Xor, 0xff888888, 0x9a888888, 0x9a888888},
    };
    for (const Expect& e : table) {
        for (const QImage::Format format : kFormats) {
            const bool opaque = format == QImage::Format_RGB32;
            // A column of 65 rows: a piece of 64, then a lone pixel.
            std::vector<Pixel> column(65, dest);
            const std::vector<Pixel> from(65, source);
            ComposeBlock(e.op, SourceRows{from.data(), 1, opaque}, 0, 0, 1, 65, 64,
                         PixelRows{column.data(), 1});
            EXPECT_EQ(column[63], e.block) << int(e.op);
            EXPECT_EQ(column[64], opaque ? e.lone : e.lonePremul) << int(e.op);

            const QImage image = Filled(1, 65, format, source);
            QImage painted = Filled(1, 65, QImage::Format_RGB32, dest);
            QPainter painter(&painted);
            const BlitAxis x{0, 1, 0, 1, 1};
            const BlitAxis y{0, 65, 0, 65, 65};
            ASSERT_TRUE(StretchBlit(painter, PixelRows{}, e.op, Extent{0, 0, 1, 65}, x, y, image));
            EXPECT_EQ(reinterpret_cast<const Pixel*>(painted.constScanLine(63))[0], column[63]);
            EXPECT_EQ(reinterpret_cast<const Pixel*>(painted.constScanLine(64))[0], column[64]);
        }
    }
}

// Through a context: one on an image writes its rows, one on a painter of a copy draws
// through the painter; with a viewport origin, a clip and every op, the same bytes.
TEST(BlitTest, ContextOnAnImageMatchesContextOnAPainter)
{
    std::mt19937 rng(7);
    int changed = 0;
    for (int i = 0; i < 200; ++i) {
        const QImage::Format sf = kFormats[rng() % 2];
        const QImage source = RandomImage(rng, 20 + int(rng() % 40), 20 + int(rng() % 40), sf);
        QImage direct = RandomImage(rng, 80, 70, QImage::Format_RGB32);
        QImage painted = direct.copy();
        const QImage before = direct.copy();
        const DWORD rop = kRops[rng() % 4];
        const int x = int(rng() % 80) - 10;
        const int y = int(rng() % 70) - 10;
        const int w = int(Length(rng, 90));
        const int h = int(Length(rng, 90));
        const int sx = int(rng() % unsigned(source.width() + 5)) - 5;
        const int sy = int(rng() % unsigned(source.height() + 5)) - 5;
        const int sw = int(Length(rng, 60));
        const int sh = int(Length(rng, 60));
        const CRect clip(int(rng() % 40), int(rng() % 40), 40 + int(rng() % 40),
                         40 + int(rng() % 30));
        const CPoint org(int(rng() % 7) - 3, int(rng() % 7) - 3);
        {
            CDC dc(&direct);
            dc.SetViewportOrg(org);
            dc.IntersectClipRect(clip);
            EXPECT_TRUE(dc.StretchBlt(x, y, w, h, source, sx, sy, sw, sh, rop));
        }
        {
            QPainter painter(&painted);
            CDC dc(&painter, CRect(0, 0, 80, 70));
            dc.SetViewportOrg(org);
            dc.IntersectClipRect(clip);
            EXPECT_TRUE(dc.StretchBlt(x, y, w, h, source, sx, sy, sw, sh, rop));
        }
        const std::string diff = FirstDifference(painted, direct);
        ASSERT_TRUE(diff.empty()) << diff << " case " << i;
        changed += FirstDifference(before, direct).empty() ? 0 : 1;
    }
    EXPECT_GT(changed, 50);
}
