#include "Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>

#include <limits>

namespace {
// A backstop for decoders that cannot report an image's size before decoding it.
constexpr int kAllocationLimitMb = 128;

constexpr size_t kTagBytes = 8; // the tag and the byte count
constexpr DWORD kFileHeaderBytes = 14;
constexpr DWORD kInfoHeaderBytes = 40;
constexpr DWORD kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;

DWORD GetDWord(const BYTE* p)
{
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

void PutWord(std::vector<BYTE>& out, WORD w)
{
    out.push_back(BYTE(w & 0xFF));
    out.push_back(BYTE(w >> 8));
}

void PutDWord(std::vector<BYTE>& out, DWORD dw)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(BYTE((dw >> shift) & 0xFF));
    }
}

// Reads one image, refusing a declared size above the limit before any pixel exists.
QImage ReadBounded(QImageReader& reader)
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() <= 0 || size.height() <= 0 ||
            std::int64_t(size.width()) * size.height() > CPicture::kMaxPixels) {
            return QImage();
        }
    }
    // The decoder fills an image of the right size and format as it finds it, and leaves
    // alone what a damaged file does not deliver (a run-length image that ends early):
    // clearing it first keeps stale memory out of the picture and out of saved files.
    QImage image;
    const QImage::Format format = reader.imageFormat();
    if (size.isValid() && format != QImage::Format_Invalid) {
        image = QImage(size, format);
        if (!image.isNull()) {
            image.fill(0);
        }
    }
    if (!reader.read(&image) || image.isNull() ||
        std::int64_t(image.width()) * image.height() > CPicture::kMaxPixels) {
        return QImage();
    }
    return image;
}

std::unique_ptr<CPicture> DecodeBmp(const BYTE* data, size_t n)
{
    if (n == 0 || n > size_t(std::numeric_limits<int>::max())) {
        return nullptr;
    }
    // The bytes stay the caller's; the buffer only reads them.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(n));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    return CPicture::FromImage(ReadBounded(reader));
}
} // namespace

std::unique_ptr<CPicture> CPicture::FromImage(const QImage& image)
{
    if (image.isNull()) {
        return nullptr;
    }
    std::unique_ptr<CPicture> picture(new CPicture);
    if (!picture->m_bitmap.Attach(image)) {
        return nullptr;
    }
    return picture;
}

std::unique_ptr<CPicture> CPicture::LoadFromFile(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    return FromImage(ReadBounded(reader));
}

std::unique_ptr<CPicture> CPicture::LoadFromStream(const BYTE* data, size_t n)
{
    if (data == nullptr || n == 0) {
        return nullptr;
    }
    if (n >= 4 && GetDWord(data) == kStreamTag) {
        if (n < kTagBytes) {
            return nullptr;
        }
        const DWORD size = GetDWord(data + 4);
        if (size > n - kTagBytes) {
            return nullptr;
        }
        return DecodeBmp(data + kTagBytes, size);
    }
    // The old picture loader took a bare image too.
    return DecodeBmp(data, n);
}

std::vector<BYTE> CPicture::SaveToStream(const QImage& source)
{
    if (source.isNull()) {
        return {};
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    const std::int64_t width = image.width();
    const std::int64_t height = image.height();
    const std::int64_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::int64_t imageBytes = rowBytes * height;
    const std::int64_t fileBytes = kPixelOffset + imageBytes;
    // The stream's own count must fit in a DWORD as well.
    if (fileBytes + std::int64_t(kTagBytes) > std::int64_t(std::numeric_limits<DWORD>::max())) {
        return {};
    }

    std::vector<BYTE> out;
    out.reserve(size_t(kTagBytes + fileBytes));
    PutDWord(out, kStreamTag);
    PutDWord(out, DWORD(fileBytes));

    // File header.
    out.push_back('B');
    out.push_back('M');
    PutDWord(out, DWORD(fileBytes));
    PutWord(out, 0);
    PutWord(out, 0);
    PutDWord(out, kPixelOffset);

    // Info header: bottom-up 24-bit rows, no compression, no colour table.
    PutDWord(out, kInfoHeaderBytes);
    PutDWord(out, DWORD(width));
    PutDWord(out, DWORD(height));
    PutWord(out, 1);
    PutWord(out, 24);
    PutDWord(out, 0);
    PutDWord(out, DWORD(imageBytes));
    PutDWord(out, 0);
    PutDWord(out, 0);
    PutDWord(out, 0);
    PutDWord(out, 0);

    const size_t padding = size_t(rowBytes - width * 3);
    for (std::int64_t y = height - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(y)));
        for (std::int64_t x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            out.push_back(BYTE(qBlue(pixel)));
            out.push_back(BYTE(qGreen(pixel)));
            out.push_back(BYTE(qRed(pixel)));
        }
        out.insert(out.end(), padding, BYTE(0));
    }
    return out;
}
