// Blits composed straight into an image's rows against the same blits drawn by QPainter,
// byte for byte: alpha bytes included, as an RGB32 image's alpha byte is kept by a copy and
// read back by the raster ops.
#include "raster/Blit.h"
#include "QtImages.h"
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

// The painter's blit, as the context drew through it before it composed rows itself: the
// destination pixels' samples (the pixel under each one's centre), gathered into a patch
// of the source's format, drawn with the op's composition mode in pieces of 64 rows.
QPainter::CompositionMode ModeOf(BlitOp op)
{
    switch (op) {
    case BlitOp::And:
        return QPainter::RasterOp_SourceAndDestination;
    case BlitOp::Or:
        return QPainter::RasterOp_SourceOrDestination;
    case BlitOp::Xor:
        return QPainter::RasterOp_SourceXorDestination;
    case BlitOp::Copy:
        break;
    }
    return QPainter::CompositionMode_Source;
}

void PainterBlit(QImage& dest, BlitOp op, const Extent& visible, const BlitAxis& x,
                 const BlitAxis& y, const QImage& source)
{
    i64 left = 0;
    i64 top = 0;
    std::vector<int> cols;
    std::vector<int> rows;
    MapBlitAxis(visible.left, visible.right, x, left, cols);
    MapBlitAxis(visible.top, visible.bottom, y, top, rows);
    if (cols.empty() || rows.empty()) {
        return;
    }
    QImage patch(int(cols.size()), int(rows.size()), source.format());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto* in = reinterpret_cast<const Pixel*>(source.constScanLine(rows[r]));
        auto* out = reinterpret_cast<Pixel*>(patch.scanLine(int(r)));
        for (std::size_t c = 0; c < cols.size(); ++c) {
            out[c] = in[cols[c]];
        }
    }
    QPainter painter(&dest);
    painter.setClipRect(QRect(int(visible.left), int(visible.top),
                              int(visible.right - visible.left),
                              int(visible.bottom - visible.top)));
    painter.setCompositionMode(ModeOf(op));
    for (int r = 0; r < patch.height(); r += 64) {
        const int n = std::min(64, patch.height() - r);
        painter.drawImage(QPoint(int(left), int(top) + r), patch, QRect(0, r, patch.width(), n));
    }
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

// The blit into dest, by the painter or straight into its rows.
bool Blit(const Case& c, QImage& dest, const QImage& source, bool direct)
{
    const Extent visible =
        Intersect(Extent{c.x.origin, c.y.origin, c.x.origin + c.x.n, c.y.origin + c.y.n}, c.area);
    if (IsEmpty(visible)) {
        return true;
    }
    if (!direct) {
        PainterBlit(dest, c.op, visible, c.x, c.y, c.sameImage ? QImage(dest.copy()) : source);
        return true;
    }
    raster::Image destRows = ViewOf(dest);
    const PixelRows rows{destRows.bits(), destRows.stride()};
    if (c.sampler) {
        const BlitSampler sampler = [&source](const std::vector<int>& cols,
                                              const std::vector<int>& rs, raster::Image& patch) {
            for (std::size_t r = 0; r < rs.size(); ++r) {
                const auto* in = reinterpret_cast<const Pixel*>(source.constScanLine(rs[r]));
                Pixel* out = patch.scanLine(int(r));
                for (std::size_t i = 0; i < cols.size(); ++i) {
                    out[i] = in[cols[i]];
                }
            }
            return true;
        };
        return StretchBlit(rows, c.op, visible, c.x, c.y, sampler);
    }
    if (c.sameImage) {
        return StretchBlit(rows, c.op, visible, c.x, c.y, destRows);
    }
    QImage from = source;
    return StretchBlit(rows, c.op, visible, c.x, c.y, ViewOf(from));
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
        const QImage source = ToQImage(RandomImage(rng, sw, sh, sourceFormat));
        QImage painted = ToQImage(RandomImage(rng, dw, dh, df));
        const QImage before = ToQImage(painted.copy());
        QImage composed = ToQImage(painted.copy());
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

            const QImage image = ToQImage(Filled(1, 65, format, source));
            QImage painted = ToQImage(Filled(1, 65, QImage::Format_RGB32, dest));
            const BlitAxis x{0, 1, 0, 1, 1};
            const BlitAxis y{0, 65, 0, 65, 65};
            PainterBlit(painted, e.op, Extent{0, 0, 1, 65}, x, y, image);
            EXPECT_EQ(reinterpret_cast<const Pixel*>(painted.constScanLine(63))[0], column[63]);
            EXPECT_EQ(reinterpret_cast<const Pixel*>(painted.constScanLine(64))[0], column[64]);
        }
    }
}

// Through a context on an image, with a viewport origin, a clip and every op: the bytes the
// painter gives for the same blit mapped to the device and cut to the clip.
TEST(BlitTest, ContextOnAnImageMatchesThePainter)
{
    std::mt19937 rng(7);
    int changed = 0;
    for (int i = 0; i < 200; ++i) {
        const QImage::Format sf = kFormats[rng() % 2];
        const QImage source =
            ToQImage(RandomImage(rng, 20 + int(rng() % 40), 20 + int(rng() % 40), sf));
        QImage direct = ToQImage(RandomImage(rng, 80, 70, QImage::Format_RGB32));
        QImage painted = ToQImage(direct.copy());
        const QImage before = ToQImage(direct.copy());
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
            CQImageDC dc(&direct);
            dc.SetViewportOrg(org);
            dc.IntersectClipRect(clip);
            EXPECT_TRUE(dc.StretchBlt(x, y, w, h, ToImage(source), sx, sy, sw, sh, rop));
        }
        {
            const BlitAxis ax{x + i64(org.x), w, sx, sw, source.width()};
            const BlitAxis ay{y + i64(org.y), h, sy, sh, source.height()};
            const Extent device{0, 0, 80, 70};
            const Extent clipped{clip.left + i64(org.x), clip.top + i64(org.y),
                                 clip.right + i64(org.x), clip.bottom + i64(org.y)};
            const Extent visible =
                Intersect(Extent{ax.origin, ay.origin, ax.origin + w, ay.origin + h},
                          Intersect(device, clipped));
            const BlitOp op =
                kOps[std::find(std::begin(kRops), std::end(kRops), rop) - std::begin(kRops)];
            if (!IsEmpty(visible)) {
                PainterBlit(painted, op, visible, ax, ay, source);
            }
        }
        const std::string diff = FirstDifference(painted, direct);
        ASSERT_TRUE(diff.empty()) << diff << " case " << i;
        changed += FirstDifference(before, direct).empty() ? 0 : 1;
    }
    EXPECT_GT(changed, 50);
}
