// The BMP reader: every header and coding it accepts, whole and cut short, the runs and
// escapes of run-length data, and the headers it refuses before allocating anything.
#include "BmpDecoder.h"
#include "BmpFixture.h"
#include "QtImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace bmpfixture;

namespace {
// Opaque black. Or-ing it into a colour sets alpha to 255 and leaves red, green and blue as they
// were, which ExpectPixels relies on.
constexpr QRgb kBlack = 0xFF000000u;

// One header form with the colours it must decode to. The values list must not be empty, since the
// tests take indices modulo its size.
struct FormCase
{
    const char* name;
    BmpLayout layout;
    // Raw values with the colour each must give; pixel (x, y) takes entry (x + 3y) % size.
    std::vector<std::pair<DWORD, QRgb>> values;
};

// Colours are computed from the index alone, so two calls agree and Palette(3) is a prefix of
// Palette(16). A layout and its expected values can therefore be built by separate calls. Entry 0
// is (11, 5, 255) and entry 1 is (48, 96, 242); the masks wrap the sums into a byte.
std::vector<QRgb> Palette(int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(qRgb((i * 37 + 11) & 0xFF, (i * 91 + 5) & 0xFF, (255 - i * 13) & 0xFF));
    }
    return p;
}

// Pairs each index below count with its colour. A count above the palette's size is allowed and
// asks for indices the table does not hold: with 3 colours and a count of 7, indices 3 to 6 expect
// black.
std::vector<std::pair<DWORD, QRgb>> PaletteValues(const std::vector<QRgb>& palette, int count)
{
    std::vector<std::pair<DWORD, QRgb>> v;
    for (int i = 0; i < count; ++i) {
        v.emplace_back(DWORD(i), size_t(i) < palette.size() ? palette[size_t(i)] : kBlack);
    }
    return v;
}

// Builds the table that both the whole-image test and the sampling test walk. At the default 5 by
// 3 size x + 3y runs from 0 to 10, so only the first eleven values of a long list appear; the
// sampling test enlarges the layout to 11 by 9, where the sum reaches 34 and every entry is used.
std::vector<FormCase> FormCases()
{
    std::vector<FormCase> cases;
    auto palette = [](int bpp, int header, bool topDown, int colours) {
        BmpLayout s;
        s.headerBytes = DWORD(header);
        s.bpp = bpp;
        s.topDown = topDown;
        s.palette = Palette(colours);
        return s;
    };
    cases.push_back({"1 bit", palette(1, 40, false, 2), PaletteValues(Palette(2), 2)});
    cases.push_back({"4 bits", palette(4, 40, false, 16), PaletteValues(Palette(16), 16)});
    cases.push_back({"8 bits", palette(8, 40, false, 20), PaletteValues(Palette(20), 20)});
    cases.push_back({"8 bits top-down", palette(8, 40, true, 20), PaletteValues(Palette(20), 20)});
    // Indices past the colours the table holds are black.
    cases.push_back({"8 bits, indices beyond the table", palette(8, 40, false, 3),
                     PaletteValues(Palette(3), 7)});
    cases.push_back({"4 bits, indices beyond the table", palette(4, 40, true, 5),
                     PaletteValues(Palette(5), 16)});
    // The 12-byte header has no field for a colour count, so these tables hold the full 2, 16 or
    // 256 entries. The 12-byte cases also stay bottom-up, because BuildBmp writes their height
    // without a sign while CodeRows would still reorder the rows.
    cases.push_back({"OS/2 1 bit", palette(1, 12, false, 2), PaletteValues(Palette(2), 2)});
    cases.push_back({"OS/2 4 bits", palette(4, 12, false, 16), PaletteValues(Palette(16), 16)});
    cases.push_back({"OS/2 8 bits", palette(8, 12, false, 256), PaletteValues(Palette(256), 23)});

    // Raw values read as 0xRRGGBB. CodeRows stores the low byte first, so 0x102030 becomes the
    // bytes 30 20 10: blue, green, red.
    const std::vector<std::pair<DWORD, QRgb>> rgb24 = {{0x000000, qRgb(0, 0, 0)},
                                                       {0xFFFFFF, qRgb(255, 255, 255)},
                                                       {0x102030, qRgb(0x10, 0x20, 0x30)},
                                                       {0xFE0102, qRgb(0xFE, 0x01, 0x02)},
                                                       {0x00FF80, qRgb(0, 0xFF, 0x80)}};
    BmpLayout s24;
    cases.push_back({"24 bits", s24, rgb24});
    // The earlier case holds its own copy of the layout, so changing s24 here affects only the
    // case added next.
    s24.topDown = true;
    cases.push_back({"24 bits top-down", s24, rgb24});
    BmpLayout core24;
    core24.headerBytes = 12;
    cases.push_back({"OS/2 24 bits", core24, rgb24});

    // 16 bits: 5 bits a channel by default, each scaled so its largest value is 255.
    BmpLayout s16;
    s16.bpp = 16;
    // 0x4210 holds 16 in each 5-bit channel, and 16 * 255 / 31 = 131.6 must round to 132. 0x8000
    // sets only the bit outside the three channels, so it must stay black.
    const std::vector<std::pair<DWORD, QRgb>> rgb555 = {
        {0x7FFF, qRgb(255, 255, 255)}, {0x7C00, qRgb(255, 0, 0)}, {0x03E0, qRgb(0, 255, 0)},
        {0x001F, qRgb(0, 0, 255)},     {0x8000, qRgb(0, 0, 0)},   {0x4210, qRgb(132, 132, 132)}};
    cases.push_back({"16 bits", s16, rgb555});
    // Green has 6 bits here: 0x0400 is green 32, and 32 * 255 / 63 = 129.5 must come out as 130,
    // which truncation would miss.
    const std::vector<std::pair<DWORD, QRgb>> rgb565 = {{0xFFFF, qRgb(255, 255, 255)},
                                                        {0xF800, qRgb(255, 0, 0)},
                                                        {0x07E0, qRgb(0, 255, 0)},
                                                        {0x001F, qRgb(0, 0, 255)},
                                                        {0x0400, qRgb(0, 130, 0)}};
    BmpLayout s565 = s16;
    // Compression 3 means bit fields. With the 40-byte header BuildBmp places the three masks
    // after the header, which moves the pixels on by 12 bytes.
    s565.compression = 3;
    s565.masks[0] = 0xF800;
    s565.masks[1] = 0x07E0;
    s565.masks[2] = 0x001F;
    cases.push_back({"16 bits, bit fields 5-6-5", s565, rgb565});
    BmpLayout v5565 = s565;
    // The 124-byte header carries the masks inside itself, so the same masks are now read as
    // header fields and no extra 12 bytes follow.
    v5565.headerBytes = 124;
    v5565.topDown = true;
    cases.push_back({"16 bits, V5 header, top-down", v5565, rgb565});

    // 32 bits: blue, green, red and a fourth byte that never makes a pixel transparent.
    BmpLayout s32;
    s32.bpp = 32;
    const std::vector<std::pair<DWORD, QRgb>> rgb32 = {{0x00102030, qRgb(0x10, 0x20, 0x30)},
                                                       {0xFF405060, qRgb(0x40, 0x50, 0x60)},
                                                       {0x7FFFFFFF, qRgb(255, 255, 255)},
                                                       {0x80000000, qRgb(0, 0, 0)}};
    cases.push_back({"32 bits", s32, rgb32});
    BmpLayout swapped = s32;
    swapped.compression = 3;
    // Red sits in the lowest byte, the reverse of the default order: 0x00302010 gives red 0x10,
    // green 0x20 and blue 0x30.
    swapped.masks[0] = 0x000000FF;
    swapped.masks[1] = 0x0000FF00;
    swapped.masks[2] = 0x00FF0000;
    cases.push_back({"32 bits, bit fields red low",
                     swapped,
                     {{0x00302010, qRgb(0x10, 0x20, 0x30)}, {0xAB0000FF, qRgb(255, 0, 0)}}});
    BmpLayout v4 = s32;
    v4.headerBytes = 108;
    v4.compression = 3;
    v4.masks[0] = 0x00FF0000;
    v4.masks[1] = 0x0000FF00;
    v4.masks[2] = 0x000000FF;
    // Even with an alpha mask declared, a pixel with alpha 0x80 is expected as opaque white: the
    // alpha value is neither kept nor blended.
    v4.masks[3] = 0xFF000000;
    cases.push_back({"32 bits, V4 header with an alpha mask",
                     v4,
                     {{0x00102030, qRgb(0x10, 0x20, 0x30)}, {0x80FFFFFF, qRgb(255, 255, 255)}}});
    return cases;
}

// Each decoded pixel against the case, those the first cut bytes do not reach black.
void ExpectPixels(const QImage& image, const FormCase& c, const BuiltBmp& bmp, size_t cut)
{
    // A file cut down to its headers must still give an image, all black, rather than a null one.
    // A failed ASSERT leaves only this helper, so the caller goes on to its next cut.
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(c.layout.width, c.layout.height));
    for (int y = 0; y < c.layout.height; ++y) {
        // Finds where image row y is stored. In a bottom-up file of 3 rows, the top row y = 0 is
        // file row 2, so a cut file loses the top of the picture first.
        const int fileRow = c.layout.topDown ? y : c.layout.height - 1 - y;
        for (int x = 0; x < c.layout.width; ++x) {
            // The offset just past the last byte the pixel touches, with its bits rounded up to
            // whole bytes. At 24 bits, x = 1 needs (48 + 7) / 8 = 6 bytes of its row; at 4 bits, x
            // = 0 and x = 1 both need one. A pixel that is only partly present counts as black.
            const size_t lastByte = bmp.pixelOffset + size_t(fileRow) * bmp.rowBytes +
                                    size_t((x + 1) * c.layout.bpp + 7) / 8;
            const QRgb expected =
                lastByte <= cut ? c.values[size_t(x + 3 * y) % c.values.size()].second : kBlack;
            ASSERT_EQ(image.pixel(x, y), expected | kBlack) << x << "," << y;
        }
    }
}

// The first n bytes; n must not exceed the size, as the iterator range is not checked.
std::vector<BYTE> Cut(const std::vector<BYTE>& bytes, size_t n)
{
    return std::vector<BYTE>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

// The default limit is 16777216 pixels, far above any fixture that is decoded whole here. A
// refused header and a failed decode both come back as a null image.
QImage Decode(const std::vector<BYTE>& bytes, std::int64_t maxPixels = 1 << 24)
{
    return DecodeBmp(bytes.data(), bytes.size(), maxPixels);
}

// n indices below limit, non-decreasing, with repeats and gaps as a blit's samples have.
std::vector<int> SampleList(std::mt19937& rng, int limit, size_t n)
{
    std::vector<int> list(n);
    for (int& v : list) {
        // The limit must be at least 1, or the modulo divides by zero.
        v = int(rng() % unsigned(limit));
    }
    std::sort(list.begin(), list.end());
    return list;
}

// Sampling rows and columns of bytes, every row and column, and random lists of them, gives
// exactly the pixels a whole decode gives there.
void ExpectSamplesMatchDecode(const std::vector<BYTE>& bytes, std::mt19937& rng)
{
    // The decoder being sampled goes through ReadHeader, IndexRows and then Sample, in that order.
    // The reference image comes from a separate decoder inside DecodeBmp, so the two paths share
    // no state that could hide a difference.
    CBmpDecoder decoder;
    ASSERT_TRUE(decoder.ReadHeader(bytes.data(), bytes.size(), 1 << 24));
    decoder.IndexRows();
    const QImage whole = ToQImage(DecodeBmp(bytes.data(), bytes.size(), 1 << 24));
    ASSERT_FALSE(whole.isNull());
    const int w = whole.width();
    const int h = whole.height();
    std::vector<std::pair<std::vector<int>, std::vector<int>>> lists;
    std::vector<int> allRows(static_cast<size_t>(h));
    std::vector<int> allCols(static_cast<size_t>(w));
    for (int i = 0; i < h; ++i) {
        allRows[size_t(i)] = i;
    }
    for (int i = 0; i < w; ++i) {
        allCols[size_t(i)] = i;
    }
    lists.emplace_back(allRows, allCols);
    // The last row and column alone, reached with no earlier sample leading up to them.
    lists.emplace_back(std::vector<int>{h - 1}, std::vector<int>{w - 1});
    for (int round = 0; round < 6; ++round) {
        // Lists hold from 1 to twice as many entries as there are rows or columns, so the longer
        // ones are bound to repeat an index.
        lists.emplace_back(SampleList(rng, h, 1 + rng() % unsigned(2 * h)),
                           SampleList(rng, w, 1 + rng() % unsigned(2 * w)));
    }
    for (const auto& [rows, cols] : lists) {
        // Each output row is three entries longer than its samples, which also tests that the
        // stride is honoured. The filler's top byte is 0x12, while decoded pixels have 0xFF there,
        // so it cannot be mistaken for a pixel.
        std::vector<QRgb> out(rows.size() * (cols.size() + 3), 0x12345678u);
        decoder.Sample(rows, cols, out.data(), cols.size() + 3);
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < cols.size(); ++c) {
                ASSERT_EQ(out[r * (cols.size() + 3) + c], whole.pixel(cols[c], rows[r]))
                    << "column " << cols[c] << ", row " << rows[r];
            }
            // Nothing is written beyond the samples of a row.
            ASSERT_EQ(out[r * (cols.size() + 3) + cols.size()], 0x12345678u);
        }
    }
}
} // namespace

TEST(BmpDecoderTest, EveryFormWholeAndCutShort)
{
    for (const FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        // Image rows are gathered top first; CodeRows puts them in file order and pads them.
        std::vector<std::vector<DWORD>> raw(size_t(c.layout.height));
        for (int y = 0; y < c.layout.height; ++y) {
            for (int x = 0; x < c.layout.width; ++x) {
                raw[size_t(y)].push_back(c.values[size_t(x + 3 * y) % c.values.size()].first);
            }
        }
        const BuiltBmp bmp = BuildBmp(c.layout, CodeRows(c.layout, raw));
        // Whole; one row and two bytes of the next; inside the first pixel; no pixels.
        const size_t cuts[] = {bmp.bytes.size(), bmp.pixelOffset + bmp.rowBytes + 2,
                               bmp.pixelOffset + 1, bmp.pixelOffset};
        // For the 24-bit form a row takes 16 bytes, so the second cut keeps 18: one full row and
        // less than one pixel of the next. At 8 bits the same two extra bytes are two whole
        // pixels.
        for (size_t cut : cuts) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut);
            ExpectPixels(Decode(Cut(bmp.bytes, cut)), c, bmp, cut);
        }
    }
}

TEST(BmpDecoderTest, RunLengthRunsEscapesAndCuts)
{
    struct Case
    {
        const char* name;
        int bpp;
        int width;
        std::vector<BYTE> data;
        // Rows top first: a hexadecimal palette index per pixel, '.' for black.
        std::vector<std::string> rows;
    };
    // Data starts at the bottom row. In the first case {3, 1} gives 111, {0, 3, 2, 3, 4, 0} gives
    // 234 plus a pad byte, and {0, 0} ends the row. Then {2, 5} gives 55, {0, 2, 1, 0} skips one
    // pixel, {1, 6} gives 6, and after the next end of line {8, 7} is clipped to six pixels. In
    // the first 4-bit case {5, 0x12} gives 12121.
    const Case cases[] = {
        // Runs, an odd absolute run and its padding, end of line, a delta, a run clipped
        // at the right edge, end of bitmap.
        {"8 bits",
         8,
         6,
         {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 1, 0, 1, 6, 0, 0, 8, 7, 0, 1},
         {"777777", "55.6..", "111234"}},
        {"8 bits cut inside an absolute run",
         8,
         6,
         {3, 1, 0, 3, 2, 3},
         {"......", "......", "11123."}},
        {"8 bits cut inside a delta", 8, 6, {3, 1, 0, 0, 0, 2, 1}, {"......", "......", "111..."}},
        // A delta that moves up a row; what follows the end of the bitmap is not read.
        {"8 bits delta across rows",
         8,
         6,
         {3, 1, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1, 6, 5},
         {"..99..", "......", "111..."}},
        {"8 bits rows beyond the image",
         8,
         6,
         {3, 1, 0, 2, 0, 9, 2, 5, 0, 0},
         {"......", "......", "111..."}},
        // Runs alternate two indices; an absolute run of five takes three bytes and a pad.
        {"4 bits",
         4,
         6,
         {5, 0x12, 1, 0x30, 0, 0, 0, 5, 0x45, 0x67, 0x80, 0, 1, 0x90, 0, 1},
         {"......", "456789", "121213"}},
        {"4 bits cut inside an absolute run",
         4,
         6,
         {6, 0xAB, 0, 0, 0, 4, 0x45},
         {"......", "45....", "ababab"}},
        {"4 bits, no end of bitmap",
         4,
         6,
         {6, 0xCD, 0, 0, 2, 0xEF},
         {"......", "ef....", "cdcdcd"}},
    };
    // Sixteen colours let one hexadecimal digit name any entry. Entry 0 is not black, so the '.'
    // pixels prove that skipped pixels are black and not filled with index 0.
    const std::vector<QRgb> palette = Palette(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.bpp = c.bpp;
        layout.width = c.width;
        layout.height = int(c.rows.size());
        // Compression 1 is run-length coding at 8 bits, 2 at 4 bits; each is valid only with its
        // own depth.
        layout.compression = c.bpp == 8 ? 1 : 2;
        layout.palette = palette;
        const QImage image = ToQImage(Decode(BuildBmp(layout, c.data).bytes));
        ASSERT_EQ(image.size(), QSize(layout.width, layout.height));
        for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < layout.width; ++x) {
                const char ch = c.rows[size_t(y)][size_t(x)];
                const QRgb expected =
                    ch == '.' ? kBlack
                              : palette[size_t(std::stoi(std::string(1, ch), nullptr, 16))];
                ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

// Every form, whole and cut short, and random run-length data of both depths, both row
// orders, whole and cut, tall enough that rows are found again from the notes of a scan.
TEST(BmpDecoderTest, SamplesAreTheDecodedPixels)
{
    // The fixed seed makes the engine give the same sequence on each run, so a failing round can
    // be reproduced.
    std::mt19937 rng(11);
    for (const FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        BmpLayout layout = c.layout;
        // Larger than the default so that sample lists have room for gaps and repeats, and odd in
        // width so that rows need padding: at 24 bits, 33 bytes of pixels in a 36-byte row.
        layout.width = 11;
        layout.height = 9;
        std::vector<std::vector<DWORD>> raw(size_t(layout.height));
        for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < layout.width; ++x) {
                raw[size_t(y)].push_back(c.values[size_t(x + 3 * y) % c.values.size()].first);
            }
        }
        const BuiltBmp bmp = BuildBmp(layout, CodeRows(layout, raw));
        for (size_t cut : {bmp.bytes.size(), bmp.pixelOffset + 2 * bmp.rowBytes + 3,
                           bmp.pixelOffset + 1, bmp.pixelOffset}) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut);
            ExpectSamplesMatchDecode(Cut(bmp.bytes, cut), rng);
        }
    }
    // Depth, row order and palette size follow the round modulo 2, 3 and 5, so every mix of them
    // comes up four times in 120 rounds. With the 3-colour table most random indices lie beyond
    // it.
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        BmpLayout layout;
        layout.bpp = round % 2 == 0 ? 8 : 4;
        layout.compression = layout.bpp == 8 ? 1 : 2;
        layout.width = 1 + int(rng() % 40);
        layout.height = 1 + int(rng() % 90);
        layout.topDown = round % 3 == 0;
        layout.palette = Palette(round % 5 == 0 ? 3 : 16);
        const std::vector<BYTE> data =
            MakeRandomRle(rng, layout.width, layout.height, layout.bpp, round % 4 == 1);
        ExpectSamplesMatchDecode(BuildBmp(layout, data).bytes, rng);
    }
}

TEST(BmpDecoderTest, DeclaredSizeIsHeldAgainstTheLimitBeforeDecoding)
{
    struct Case
    {
        std::int32_t width;
        std::int32_t height;
        bool accepted;
    };
    // 4096 x 4096, 1 x 16777216 and 65536 x 256 all equal the limit exactly, so the bound is
    // inclusive. 2147483647 x 2 does not fit a signed 32-bit product. INT32_MIN has no positive
    // counterpart in 32 bits, and a negative width is refused although a negative height only
    // marks top-down order.
    const Case cases[] = {{4096, 4096, true},     {4097, 4096, false},  {4096, -4097, false},
                          {1, 16777216, true},    {1, 16777217, false}, {65536, 256, true},
                          {2147483647, 2, false}, {-5, 3, false},       {0, 3, false},
                          {3, 0, false},          {3, INT32_MIN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Only 64 pixel bytes follow the headers, so acceptance depends on the declared size and
        // not on how much data is present.
        const std::vector<BYTE> bmp = MakeDeclaredBmp(c.width, c.height);
        CBmpDecoder decoder;
        EXPECT_EQ(decoder.ReadHeader(bmp.data(), bmp.size(), std::int64_t(4096) * 4096),
                  c.accepted);
        // A refused header leaves no size to compare, and the guard also keeps -c.height from
        // being evaluated for INT32_MIN, where it would overflow.
        if (c.accepted) {
            EXPECT_EQ(decoder.GetSize(), CSize(c.width, c.height < 0 ? -c.height : c.height));
        }
    }
    // At a small limit the image decodes at exactly its size and not one pixel below.
    const std::vector<BYTE> bmp = MakeBmp(MakePattern(24, 4, 3), 24);
    EXPECT_FALSE(Decode(bmp, 12).isNull());
    EXPECT_TRUE(Decode(bmp, 11).isNull());
}

TEST(BmpDecoderTest, RefusesHeadersItCannotRead)
{
    const std::vector<BYTE> good = MakeBmp(MakePattern(8), 8);
    // The unchanged file must decode, so that each refusal below can be put down to its patch or
    // cut.
    ASSERT_FALSE(Decode(good).isNull());
    // Overwrites a little-endian field in a copy of the good file. Offset 14 is the info header's
    // size, 28 the bits per pixel and 30 the compression; the field must lie inside the file.
    auto patched = [&good](size_t at, std::uint64_t value, int bytes) {
        std::vector<BYTE> b = good;
        std::vector<BYTE> v;
        PutLE(v, value, bytes);
        std::copy(v.begin(), v.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    BmpLayout fields;
    fields.bpp = 32;
    fields.compression = 3;
    // Sixty bytes are the full 5 x 3 pixels at 4 bytes each. The case that cuts this file at 14 +
    // 40 + 8 keeps only two of its three masks.
    const BuiltBmp withFields = BuildBmp(fields, std::vector<BYTE>(60, 0));
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"no file header", Cut(good, 10)},
        {"not BM", patched(0, 'B' | ('A' << 8), 2)},
        {"info header cut short", Cut(good, 14 + 30)},
        {"unknown header size", patched(14, 20, 4)},
        {"2 bits per pixel", patched(28, 2, 2)},
        {"0 bits per pixel", patched(28, 0, 2)},
        {"48 bits per pixel", patched(28, 48, 2)},
        {"run-length 4 at 8 bits", patched(30, 2, 4)},
        {"bit fields at 8 bits", patched(30, 3, 4)},
        {"JPEG inside", patched(30, 4, 4)},
        {"bit fields whose masks are cut off", Cut(withFields.bytes, 14 + 40 + 8)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Decode(c.bytes).isNull()) << c.name;
        // A null image could also come from a failure while decoding pixels, so ReadHeader is
        // asked directly to show that the header itself is refused.
        CBmpDecoder decoder;
        EXPECT_FALSE(decoder.ReadHeader(c.bytes.data(), c.bytes.size(), 1 << 24)) << c.name;
    }
}

TEST(BmpDecoderTest, PixelOffsetIntoTheHeadersReadsAfterThem)
{
    const QImage pattern = ToQImage(MakePattern(4));
    std::vector<BYTE> bmp = MakeBmp(pattern, 4);
    // The file's own offset was 14 + 40 + 16 * 4 = 118. With it overwritten, the pattern comes out
    // right only if the decoder starts after the palette instead of at the stored offset.
    bmp[10] = 14; // the pixel offset now points at the info header
    bmp[11] = bmp[12] = bmp[13] = 0;
    EXPECT_TRUE(SameRgb(Decode(bmp), pattern));
}
