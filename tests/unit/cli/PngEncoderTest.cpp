// The encoder's output is a PNG other decoders read back to the same pixels.
#include "PngEncoder.h"
#include "QtImages.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// A fixed seed makes std::mt19937 give the same sequence on each run, so a failure can be repeated
// with the same pixels.
QImage Noise(int w, int h, bool alpha, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = engine();
            // Without alpha the top byte is forced to 255, the value an opaque pixel has in
            // Format_RGB32. With alpha the random top byte stays as the pixel's opacity.
            image.setPixel(x, y, alpha ? v : (v | 0xFF000000u));
        }
    }
    return image;
}

// Flat areas with hard edges, as a render is.
QImage Flat(int w, int h)
{
    // At 1000 by 1000 the blue block covers rows 250 to 499 from column 333 to the right edge. At
    // 1 by 1 both row bounds are 0, so the image stays white.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int y = h / 4; y < h / 2; ++y) {
        for (int x = w / 3; x < w; ++x) {
            image.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    return image;
}

// Gives the number of pixels that differ, or -1 when the sizes do. Callers compare with 0, so a
// wrong size fails too instead of reading outside the smaller image.
int Differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return -1;
    }
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return n;
}

TEST(PngEncoderTest, DecodersReadBackTheSamePixels)
{
    const struct
    {
        const char* name;
        QImage image;
    } cases[] = {
        {"one pixel", Flat(1, 1)},
        {"flat render", Flat(1000, 1000)},
        {"noise, odd size", Noise(37, 23, false, 1)},
        {"rows past a band", Noise(5, 70, false, 2)},
        {"with alpha", Noise(19, 41, true, 3)},
        {"a row longer than the deflate buffer", Noise(12000, 2, false, 4)},
    };
    // Empty when convert is not on the search path. The loop then leaves out the ImageMagick half,
    // and Qt's reading is still checked for each image.
    const QString magick = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = CPngEncoder::Encode(ToImage(c.image));
        ASSERT_FALSE(png.empty());
        // Both sides are brought to one format before comparing. Alpha is kept only where the
        // source has it, so an opaque image is not judged on its top byte.
        const QImage expected = c.image.convertToFormat(
            c.image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // Qt's reader, which is libpng.
        const QImage decoded = QImage::fromData(QByteArray::fromStdString(png), "PNG")
                                   .convertToFormat(expected.format());
        EXPECT_EQ(Differences(decoded, expected), 0);
        if (magick.isEmpty()) {
            continue;
        }
        // ImageMagick's own reading, written back as raw RGBA.
        const QString in = dir.filePath(QStringLiteral("in.png"));
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png.data(), qint64(png.size()));
        // Closed before the other process starts, so that the buffered bytes are in the file when
        // it reads them.
        file.close();
        QProcess process;
        process.start(
            magick, {in, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("RGBA:-")});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QByteArray rgba = process.readAllStandardOutput();
        // Raw output has no header, only four bytes a pixel: the 37 by 23 image must give 3404
        // bytes. The check also guards the QImage below, which reads that many bytes from the
        // buffer.
        ASSERT_EQ(rgba.size(), qsizetype(expected.width()) * expected.height() * 4);
        // This constructor wraps the buffer without copying it, so rgba must live until
        // convertToFormat has made its own image. No row length is passed: four-byte pixels
        // already meet the 32-bit row alignment QImage assumes.
        const QImage read = QImage(reinterpret_cast<const uchar*>(rgba.constData()),
                                   expected.width(), expected.height(), QImage::Format_RGBA8888)
                                .convertToFormat(expected.format());
        EXPECT_EQ(Differences(read, expected), 0);
    }
}

TEST(PngEncoderTest, BytesDoNotDependOnTheThreads)
{
    // Enough bytes for several threads: flat rows, rows repeating the one above, noise, and
    // a last band that is not full.
    QImage image = Flat(1300, 1000);
    const QImage noise = Noise(1300, 150, false, 5);
    // Noise replaces rows 600 to 749. Both images are RGB32 and 1300 wide, so their rows have the
    // same length and can be copied whole.
    for (int y = 0; y < noise.height(); ++y) {
        std::memcpy(image.scanLine(600 + y), noise.constScanLine(y), size_t(image.bytesPerLine()));
    }
    const std::string one = CPngEncoder::Encode(ToImage(image), 1);
    ASSERT_FALSE(one.empty());
    // The single-thread result is the reference, and an argument of 0 must give the same bytes as
    // well.
    for (int threads : {2, 7, 0}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(CPngEncoder::Encode(ToImage(image), threads), one);
    }
    // Equal bytes alone would also pass if each run were wrong in the same way, so the shared
    // result is decoded and compared with the source.
    const QImage decoded = QImage::fromData(one, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Differences(decoded, image), 0);
}

TEST(PngEncoderTest, NullImageGivesNothing)
{
    // An empty string is the result for an image without pixels, which is why the other tests
    // first assert that their output is not empty.
    EXPECT_TRUE(CPngEncoder::Encode(raster::Image()).empty());
}

} // namespace
