/*
 * Checks how ReadPictureFile turns files on disk into pictures, and which files it refuses. The
 * input is built in memory: Encoded uses Qt's own writers, while DeclaredPng assembles a PNG by
 * hand, so that its header can claim a size with no pixels behind it. The fixture writes the bytes
 * to a temporary directory and each test reads the file back by its path. Accepted pictures are
 * compared by pixels and by the stream they save; refused files must give null without a jump in
 * peak memory.
 */
#include "PictureFile.h"
#include "QtImages.h"
#include "SameBits.h"

#include "../../unit/graphics/BmpFixture.h"
#include "Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <random>

using namespace bmpfixture;

namespace {
std::vector<BYTE> Encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// Fills 32-bit pixels, alpha included, and only then converts, so one loop serves formats whose
// pixels are bits, palette indexes or 16-bit channels. Each pixel takes one draw, so an image
// depends on those made before it.
QImage RandomImage(QImage::Format format, int width, int height, std::mt19937& rng)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, QRgb(rng()));
        }
    }
    if (format == QImage::Format_Indexed8) {
        return image.convertToFormat(format, Qt::ThresholdDither);
    }
    return image.convertToFormat(format);
}

// Most significant byte first, as PNG stores its integers: 5000 is 0x1388 and goes out as 00 00 13
// 88.
void PutBig(std::vector<BYTE>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(BYTE(value >> shift));
    }
}

// One chunk of a PNG: length, type, data and the CRC of type and data.
void PutChunk(std::vector<BYTE>& png, const char* type, const std::vector<BYTE>& data)
{
    // Type and data are joined first because the CRC runs over both, while the length counts the
    // data alone.
    std::vector<BYTE> chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (BYTE b : chunk) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) {
            // Zero minus the low bit is a mask of all ones or all zeros, so the polynomial is
            // applied just when the bit shifted out is 1.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    PutBig(png, std::uint32_t(data.size()));
    png.insert(png.end(), chunk.begin(), chunk.end());
    PutBig(png, ~crc);
}

// A PNG whose header declares width x height 8-bit RGB pixels, with no pixel data at all.
std::vector<BYTE> DeclaredPng(std::uint32_t width, std::uint32_t height)
{
    std::vector<BYTE> header;
    PutBig(header, width);
    PutBig(header, height);
    // Bit depth 8, colour type 2 for RGB, then zero for compression, filter and interlace: with
    // the two sizes, the 13 bytes PNG requires.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", {});
    PutChunk(png, "IEND", {});
    return png;
}

// A high-water mark, in kilobytes on Linux. It does not fall when memory is released, so a buffer
// filled and freed within a call can still show.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class PictureFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string Write(const char* name, const std::vector<BYTE>& bytes)
    {
        const std::string path = m_dir.filePath(QString::fromLatin1(name)).toStdString();
        WriteFile(path, bytes);
        return path;
    }

    QTemporaryDir m_dir;
};
} // namespace

// A file of another format gives the picture that a picture made from Qt's reading of it
// gives, to the last bit, and stores the same bytes: our 24-bit form of those pixels.
TEST_F(PictureFileTest, OtherFormatsGiveWhatTheImageQtReadsGives)
{
    std::mt19937 rng(20261225);
    struct Case
    {
        const char* name;
        std::vector<BYTE> file;
    };
    std::vector<Case> cases;
    const QImage::Format formats[] = {
        QImage::Format_RGB32,      QImage::Format_ARGB32,      QImage::Format_Indexed8,
        QImage::Format_Grayscale8, QImage::Format_Grayscale16, QImage::Format_RGBA64,
        QImage::Format_Mono,       QImage::Format_RGB888,
    };
    for (QImage::Format format : formats) {
        // As 24-bit BMP rows these widths take 3, 39 and 111 bytes, none a multiple of four, so
        // each stored row needs padding.
        for (const QSize size : {QSize(1, 1), QSize(13, 7), QSize(37, 20)}) {
            const QImage image = RandomImage(format, size.width(), size.height(), rng);
            cases.push_back({"PNG", Encoded(image, "PNG")});
        }
    }
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        cases.push_back({"JPEG", Encoded(RandomImage(format, 31, 17, rng), "JPEG", 90)});
    }
    cases.push_back({"ICO", Encoded(RandomImage(QImage::Format_ARGB32, 16, 16, rng), "ICO")});
    // One transparent pixel.
    cases.push_back({"GIF", {'G', 'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0, 0,
                             0,   0xFF, 0xFF, 0xFF, 0x21, 0xF9, 4, 1, 0, 0,    0,    0, 0x2C, 0, 0,
                             0,   0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1,    0, 0x3B}});
    QImage tagged = RandomImage(QImage::Format_RGB32, 9, 9, rng);
    // This labels the pixels without converting them. The expected picture comes from Qt's plain
    // read, so the profile must not lead ReadPictureFile to different colours.
    tagged.setColorSpace(QColorSpace::AdobeRgb);
    cases.push_back({"PNG with a colour space", Encoded(tagged, "PNG")});

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " #" << index);
        // Named as a BMP: the content decides.
        const std::string path =
            Write(("picture" + std::to_string(index++) + ".bmp").c_str(), c.file);
        QImageReader reader(QString::fromStdString(path));
        reader.setDecideFormatFromContent(true);
        const QImage read = reader.read();
        ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
        // A picture holds RGB32, converted by Qt as the editor converts what it reads.
        const raster::Image rgb = ToImage(read.convertToFormat(QImage::Format_RGB32));
        const std::unique_ptr<CPicture> expected = CPicture::FromImage(rgb);
        ASSERT_NE(expected, nullptr);

        const std::unique_ptr<CPicture> picture = ReadPictureFile(path);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->IsDecoded());
        EXPECT_TRUE(SameBits(ToQImage(picture->GetImage()), ToQImage(expected->GetImage())));
        EXPECT_EQ(picture->GetSize(), expected->GetSize());
        EXPECT_EQ(picture->SaveToStream(), expected->SaveToStream());
        // The static form saves the bare image, so a picture that kept the bytes of its PNG or
        // JPEG file would differ here.
        EXPECT_EQ(picture->SaveToStream(), CPicture::SaveToStream(rgb));
    }
}

// A BMP file goes to the drawing's own decoder and is stored as the file was, whatever its
// name says.
TEST_F(PictureFileTest, BmpFilesAreStoredAsTheyWere)
{
    const QImage pattern = MakePattern(4, 11, 6);
    // BMP rows may be stored in either order. Both must show the same pattern, yet each must save
    // its own file's bytes.
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        const std::vector<BYTE> bmp = MakeBmp(pattern, 4, topDown);
        const std::unique_ptr<CPicture> picture = ReadPictureFile(Write("really-bmp.png", bmp));
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(SameRgb(ToQImage(picture->GetImage()), pattern));
        EXPECT_EQ(picture->SaveToStream(), WrapStream(bmp));
    }
}

TEST_F(PictureFileTest, FilesThatDoNotDecodeAreRefused)
{
    // The cut case below keeps 20 bytes of this: 8 of signature, 4 of chunk length, 4 of type and
    // 4 of width, so the file ends before the height.
    const std::vector<BYTE> png = Encoded(MakePattern(24), "PNG");
    // Sizes beyond the pixel limit (but within Qt's own allocation limit), refused from the
    // header before any pixel exists.
    const std::vector<BYTE> hugePng = DeclaredPng(5000, 5000);
    // 4097 x 4096 is 16,781,312 pixels, just one column more than a square of 4096.
    const std::vector<BYTE> widePng = DeclaredPng(4097, 4096);
    struct Case
    {
        const char* name;
        std::string path;
    };
    // The files are written while this array is built, so writing them is not counted in the
    // memory measured below.
    const Case cases[] = {
        {"text", Write("notes.png", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'})},
        {"empty", Write("empty.png", {})},
        {"a BMP signature alone", Write("signature.png", {'B', 'M'})},
        {"a BMP declaring too many pixels", Write("huge.bmp", MakeDeclaredBmp(5000, 5000))},
        {"a PNG cut in its header",
         Write("cut.png", std::vector<BYTE>(png.begin(), png.begin() + 20))},
        {"a PNG declaring 5000 x 5000", Write("huge.png", hugePng)},
        {"a PNG declaring 4097 x 4096", Write("wide.png", widePng)},
        {"missing", m_dir.filePath("missing.png").toStdString()},
        {"a directory", m_dir.path().toStdString()},
        {"no path", std::string()},
    };
    for (const Case& c : cases) {
        const long before = PeakRssKb();
        EXPECT_EQ(ReadPictureFile(c.path), nullptr) << c.name;
        // 5000 x 5000 pixels at four bytes each take 100,000,000 bytes, well above this 32 MiB
        // allowance, so filling such an image before refusing it would raise the peak too far.
        EXPECT_LT(PeakRssKb() - before, 32 * 1024) << c.name;
    }
}
