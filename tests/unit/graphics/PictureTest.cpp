/*
 * Checks how CPicture reads, keeps and writes BMP data, from byte streams, files and raw 32-bit
 * pixels. The fixtures build BMPs bare or behind an 8-byte tag; the tests decode them and compare
 * pixels against a QImage, or compare the written stream byte for byte. Refused input shows as a
 * null picture from the loaders and as an empty vector from the static SaveToStream, so the tests
 * assert a non-null picture before using one. The tests share no state, and those that need files
 * create their own temporary directory.
 */
#include "Picture.h"
#include "BmpFixture.h"
#include "QtImages.h"
#include "SameBits.h"

#include <QBuffer>
#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

using namespace bmpfixture;

namespace {
std::unique_ptr<CPicture> Load(const std::vector<BYTE>& bytes)
{
    return CPicture::LoadFromStream(bytes.data(), bytes.size());
}

// The value is a high-water mark: it does not drop when memory is freed, so the difference of two
// readings shows a short-lived allocation too, if it raised the peak. On Linux the unit is
// kilobytes.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Encodes in memory: the buffer writes straight into png, and has to be open for writing before
// save. The format is named because a buffer has no file suffix to take it from.
std::vector<BYTE> PngBytes(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<BYTE>(png.begin(), png.end());
}
} // namespace

TEST(PictureTest, DecodesEveryDepthBareOrTaggedAndTopDown)
{
    struct Case
    {
        int bpp;
        bool topDown;
    };
    // At 13 pixels wide, rows need padding to a multiple of 4 bytes at each depth: 2 bytes become
    // 4 at 1 bpp, 7 become 8 at 4 bpp, 13 become 16 at 8 bpp and 39 become 40 at 24 bpp. A decoder
    // that skipped the padding would shear the picture.
    const Case cases[] = {{1, false}, {4, false}, {8, false}, {24, false}, {24, true}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bpp, top-down " << c.topDown);
        const QImage expected = ToQImage(MakePattern(c.bpp));
        const std::vector<BYTE> bmp = MakeBmp(expected, c.bpp, c.topDown);
        for (const std::vector<BYTE>& bytes : {bmp, WrapStream(bmp)}) {
            std::unique_ptr<CPicture> picture = Load(bytes);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->GetImage().format(), raster::Image::Format_RGB32);
            EXPECT_TRUE(SameRgb(picture->GetImage(), expected));
            EXPECT_EQ(picture->GetSize(), CSize(13, 7));
            BITMAP bm{};
            ASSERT_NE(picture->GetBitmap()->GetBitmap(&bm), 0);
            EXPECT_EQ(bm.bmWidth, 13);
            EXPECT_EQ(bm.bmHeight, 7);
        }
    }
}

TEST(PictureTest, WritesTaggedBottomUp24BitBmpExactly)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    image.setPixel(1, 0, qRgb(4, 5, 6));
    image.setPixel(0, 1, qRgb(7, 8, 9));
    image.setPixel(1, 1, qRgb(10, 11, 12));
    // Two pixels take 6 bytes, padded to 8, so two rows make the 16 bytes the info header states.
    // With 14 + 40 bytes of headers the BMP is 70 bytes, the size given both in the tag and in the
    // file header; the 8 bytes of the tag are not counted in it.
    const std::vector<BYTE> expected = {
        0x6C, 0x74, 0x00, 0x00, 70, 0,  0, 0,                     // tag, size of the BMP
        'B',  'M',  70,   0,    0,  0,  0, 0, 0,  0, 54, 0, 0, 0, // file header
        40,   0,    0,    0,    2,  0,  0, 0, 2,  0, 0,  0,       // info: size, width, height
        1,    0,    24,   0,    0,  0,  0, 0, 16, 0, 0,  0,       // planes, bpp, BI_RGB, bytes
        0,    0,    0,    0,    0,  0,  0, 0,                     // pixels per metre
        0,    0,    0,    0,    0,  0,  0, 0,                     // colours used, important
        9,    8,    7,    12,   11, 10, 0, 0,                     // bottom row first, BGR, pad
        3,    2,    1,    6,    5,  4,  0, 0,
    };
    EXPECT_EQ(CPicture::SaveToStream(ToImage(image)), expected);
    // A null image has no pixels to encode and gives an empty stream, not a header with zero
    // sizes.
    EXPECT_TRUE(CPicture::SaveToStream(ToImage(QImage())).empty());
}

TEST(PictureTest, WhatWasReadWritesBackByteForByte)
{
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        const QImage pattern = ToQImage(MakePattern(bpp, 5, 3));
        const std::vector<BYTE> ours = CPicture::SaveToStream(ToImage(pattern));
        std::unique_ptr<CPicture> picture = Load(ours);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->SaveToStream(), ours);

        // A BMP of any other form is written back as read too, not re-encoded.
        const std::vector<BYTE> foreignBytes = WrapStream(MakeBmp(pattern, bpp));
        std::unique_ptr<CPicture> foreign = Load(foreignBytes);
        ASSERT_NE(foreign, nullptr);
        EXPECT_EQ(foreign->SaveToStream(), foreignBytes);
        // Only a picture without bytes of its own is encoded in our form.
        std::unique_ptr<CPicture> fromImage = CPicture::FromImage(ToImage(foreign->GetImage()));
        ASSERT_NE(fromImage, nullptr);
        // The source depth leaves no trace here: encoding starts from the decoded pixels, so a 1
        // bpp source and the original pattern give the same stream.
        EXPECT_EQ(fromImage->SaveToStream(), ours);
    }
}

TEST(PictureTest, RefusesStreamsThatHoldNoBmp)
{
    const std::vector<BYTE> bmp = MakeBmp(MakePattern(24), 24);
    std::vector<BYTE> overstated = WrapStream(bmp);
    overstated.pop_back(); // the stated size is now one more than the bytes present
    // The file header takes 14 bytes, so 30 leaves the signature intact and cuts the info header
    // after 16 bytes.
    std::vector<BYTE> truncatedHeader(bmp.begin(), bmp.begin() + 30);
    const std::vector<BYTE> png = PngBytes(MakePattern(24));

    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // The tag is 8 bytes, so the first case ends inside its size field. The huge size guards the
    // bounds arithmetic: in 32 bits 8 + 0xFFFFFFFF wraps to 7, which is less than the 10 bytes
    // present and would pass a wrapped comparison.
    const Case cases[] = {
        {"tag cut short", {0x6C, 0x74, 0x00, 0x00, 0x10, 0x00}},
        {"tag with size 0", {0x6C, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"stated size beyond the bytes", overstated},
        {"huge stated size", {0x6C, 0x74, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 'B', 'M'}},
        {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"BMP header cut short", truncatedHeader},
        {"bare PNG", png},
        {"tagged PNG", WrapStream(png)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes), nullptr) << c.name;
    }
    // The length decides, not the pointer: valid BMP bytes with a length of 0 are refused just as
    // a null pointer is.
    EXPECT_EQ(CPicture::LoadFromStream(bmp.data(), 0), nullptr);
    EXPECT_EQ(CPicture::LoadFromStream(nullptr, 0), nullptr);
}

TEST(PictureTest, TrailingBytesAfterTheStatedSizeAreIgnored)
{
    const QImage pattern = ToQImage(MakePattern(4));
    std::vector<BYTE> bytes = WrapStream(MakeBmp(pattern, 4));
    // Appended after wrapping, so the size in the tag still covers the BMP alone. Extra bytes are
    // accepted, whereas a single missing one is refused.
    bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    std::unique_ptr<CPicture> picture = Load(bytes);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(SameRgb(picture->GetImage(), pattern));
}

// The bound is on the product of the sides: 1 x 20000000 is refused although it is one pixel wide,
// and 4097 x 4096 is only one column more than 4096 x 4096. 100000 x 100000 is 10,000,000,000
// pixels, more than 32 bits can count.
TEST(PictureTest, RefusesImagesDeclaringTooManyPixelsWithoutAllocatingThem)
{
    struct Case
    {
        std::int32_t width;
        std::int32_t height;
    };
    // 5000 x 5000 is within the decoder's own limits; only our pixel bound refuses it.
    const Case cases[] = {{100000, 100000}, {5000, 5000}, {4097, 4096}, {1, 20000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<BYTE> bmp = MakeDeclaredBmp(c.width, c.height);
        // Read after the BMP is built, so that the fixture's own bytes do not count towards the
        // rise.
        const long before = PeakRssKb();
        EXPECT_EQ(Load(bmp), nullptr);
        EXPECT_EQ(Load(WrapStream(bmp)), nullptr);
        // At 4 bytes a pixel the smallest case, 4097 x 4096, would need about 64 MB, twice the 32
        // MB rise allowed here.
        EXPECT_LT(PeakRssKb() - before, 32 * 1024);
    }

    // The directory and its contents are removed when dir goes out of scope, so it has to outlive
    // the load. The same bound must hold for files as for streams.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("huge.bmp").toStdString();
    WriteFile(path, MakeDeclaredBmp(5000, 5000));
    EXPECT_EQ(CPicture::LoadFromFile(path), nullptr);
}

TEST(PictureTest, PixelsADamagedFileNeverDeliversAreCleared)
{
    // A run-length image whose data ends after one run: the rest of the picture must not
    // show whatever the allocator handed out before.
    constexpr int kSide = 64;
    std::vector<BYTE> bmp;
    PutHeaders(bmp, kSide, kSide, 8, 256, 2, 1);
    // A grey palette, four bytes an entry: index 7 shows as 0xFF070707 and index 0 as black, the
    // two colours expected below.
    for (int i = 0; i < 256; ++i) {
        bmp.insert(bmp.end(), {BYTE(i), BYTE(i), BYTE(i), 0});
    }
    bmp.insert(bmp.end(), {4, 7}); // four pixels of index 7, then nothing
    // Blocks of 64 x 64 x 4 = 16384 bytes, the size of the decoded pixels, are filled and freed so
    // that the allocator is likely to hand one back to the decoder. Pixels left unset would then
    // show 0xAB bytes instead of black.
    for (int i = 0; i < 64; ++i) {
        void* p = std::malloc(kSide * kSide * 4);
        std::memset(p, 0xAB, kSide * kSide * 4);
        std::free(p);
    }
    std::unique_ptr<CPicture> picture = Load(WrapStream(bmp));
    ASSERT_NE(picture, nullptr);
    const QImage image = ToQImage(picture->GetImage());
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The run fills the start of the bottom row; everything else is black.
            const QRgb expected = (y == kSide - 1 && x < 4) ? 0xFF070707u : 0xFF000000u;
            ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// The drawing core reads BMP files alone, by their content; other formats are the editor's
// to decode (ReadPictureFile) and hand over as pixels.
TEST(PictureTest, LoadsBmpFilesByContentAndRefusesOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage pattern = ToQImage(MakePattern(24));

    const std::string bmpPath = dir.filePath("a.bmp").toStdString();
    WriteFile(bmpPath, MakeBmp(pattern, 24));
    const std::string renamedPath = dir.filePath("really-bmp.png").toStdString();
    WriteFile(renamedPath, MakeBmp(pattern, 24));
    for (const std::string& path : {bmpPath, renamedPath}) {
        std::unique_ptr<CPicture> picture = CPicture::LoadFromFile(path);
        ASSERT_NE(picture, nullptr) << path;
        EXPECT_EQ(picture->GetImage().format(), raster::Image::Format_RGB32);
        EXPECT_TRUE(SameRgb(picture->GetImage(), pattern));
        // The stream is the file's own bytes behind a tag, so loading from a file keeps the source
        // just as loading from a stream does.
        EXPECT_EQ(picture->SaveToStream(), WrapStream(MakeBmp(pattern, 24)));
    }

    const std::string pngPath = dir.filePath("really-png.bmp").toStdString();
    WriteFile(pngPath, PngBytes(pattern));
    const std::string textPath = dir.filePath("notes.bmp").toStdString();
    WriteFile(textPath, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    const std::string emptyPath = dir.filePath("empty.bmp").toStdString();
    WriteFile(emptyPath, {});
    const std::string signaturePath = dir.filePath("signature.bmp").toStdString();
    // Two bytes pass a check of the signature but leave no headers to read.
    WriteFile(signaturePath, {'B', 'M'});
    // The last three paths name no readable file: one is missing, one is a directory and one is
    // empty. On Linux a directory can be opened for reading and fails only on the read, so a
    // successful open proves nothing.
    for (const std::string& path :
         {pngPath, textPath, emptyPath, signaturePath, dir.filePath("missing.bmp").toStdString(),
          dir.path().toStdString(), std::string()}) {
        EXPECT_EQ(CPicture::LoadFromFile(path), nullptr) << path;
    }
}

// What the editor hands over after decoding another format: the picture holds the bytes
// SaveToStream gives for those pixels, whatever their row stride, and shows exactly what a
// picture made from the same image shows.
TEST(PictureTest, PixelsHandedOverStoreAndShowWhatTheImageWould)
{
    struct Case
    {
        int width, height;
        size_t padding; // pixels after each row
    };
    const Case cases[] = {{1, 1, 0}, {13, 7, 0}, {5, 3, 3}, {4, 9, 1}, {64, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " + " << c.padding);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        // Stride counts pixels, not bytes. With width 5 and padding 3, rows start 8 apart and
        // pixel (2, 1) is at index 10.
        const size_t stride = size_t(c.width) + c.padding;
        // The filler stays only in the padding, so code that took the width for the stride would
        // bring 0xDEADBEEF into the picture and fail the comparison.
        std::vector<std::uint32_t> pixels(stride * size_t(c.height), 0xDEADBEEFu);
        std::uint32_t seed = 12345;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Unsigned arithmetic wraps, so each run gives the same pixels. The first is
                // 0xD3DC167E: the buffer gets it with its arbitrary top byte, the image gets
                // 0xFFDC167E, and both must come out alike.
                seed = seed * 1103515245u + 12345u;
                // Alpha is not looked at: a picture is opaque.
                pixels[size_t(y) * stride + size_t(x)] = seed;
                image.setPixel(x, y, seed | 0xFF000000u);
            }
        }
        const std::unique_ptr<CPicture> expected = CPicture::FromImage(ToImage(image));
        ASSERT_NE(expected, nullptr);
        const std::vector<BYTE> stream =
            CPicture::SaveToStream(c.width, c.height, pixels.data(), stride);
        EXPECT_EQ(stream, CPicture::SaveToStream(ToImage(image)));

        std::unique_ptr<CPicture> picture =
            CPicture::FromPixels(c.width, c.height, pixels.data(), stride);
        ASSERT_NE(picture, nullptr);
        // Asked before GetImage is called, so that call cannot be what decoded the picture.
        EXPECT_TRUE(picture->IsDecoded());
        EXPECT_TRUE(SameBits(picture->GetImage(), expected->GetImage()));
        ASSERT_NE(picture->GetSourceStream(), nullptr);
        EXPECT_EQ(*picture->GetSourceStream(), stream);
        EXPECT_EQ(picture->SaveToStream(), expected->SaveToStream());
    }

    // One real pixel stands behind the larger sizes below, so the arguments must be refused before
    // any pixel is read: 4097 x 4096 would run far past it.
    const std::uint32_t pixel = 0xFF102030u;
    struct Refused
    {
        const char* name;
        int width, height;
        const std::uint32_t* pixels;
        size_t stride;
    };
    // More pixels than the limit are refused before anything is allocated for them.
    const Refused refused[] = {
        {"no pixels", 1, 1, nullptr, 1},         {"no width", 0, 1, &pixel, 1},
        {"no height", 1, 0, &pixel, 1},          {"negative", -1, 1, &pixel, 1},
        {"stride below width", 2, 1, &pixel, 1}, {"over the limit", 4097, 4096, &pixel, 4097},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(CPicture::FromPixels(r.width, r.height, r.pixels, r.stride), nullptr) << r.name;
    }
    // The encoder applies the same checks to its arguments, but reports a refusal as an empty
    // stream because it has no pointer to return.
    EXPECT_TRUE(CPicture::SaveToStream(0, 1, &pixel, 1).empty());
    EXPECT_TRUE(CPicture::SaveToStream(2, 1, &pixel, 1).empty());
}
