#include "Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>

#include <cstring>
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
    std::unique_ptr<CPicture> picture;
    if (n >= 4 && GetDWord(data) == kStreamTag) {
        if (n < kTagBytes) {
            return nullptr;
        }
        const DWORD size = GetDWord(data + 4);
        if (size > n - kTagBytes) {
            return nullptr;
        }
        picture = DecodeBmp(data + kTagBytes, size);
    } else {
        // The old picture loader took a bare image too.
        picture = DecodeBmp(data, n);
    }
    if (picture != nullptr && IsStreamOf(picture->GetImage(), data, n)) {
        picture->m_sourceStream.assign(data, data + n);
    }
    return picture;
}

namespace {
// Hands the stream form of source to put(const BYTE*, size_t) piece by piece, stopping
// when put returns false. False when there is no stream form: a null image, or one too
// large for the format's 32-bit sizes. The one encoder for writing and for comparing.
template <class Put> bool EmitStream(const QImage& source, Put put)
{
    if (source.isNull()) {
        return false;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    const std::int64_t width = image.width();
    const std::int64_t height = image.height();
    const std::int64_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::int64_t imageBytes = rowBytes * height;
    const std::int64_t fileBytes = kPixelOffset + imageBytes;
    // The stream's own count must fit in a DWORD as well.
    if (fileBytes + std::int64_t(kTagBytes) > std::int64_t(std::numeric_limits<DWORD>::max())) {
        return false;
    }

    std::vector<BYTE> header;
    header.reserve(kTagBytes + kPixelOffset);
    PutDWord(header, CPicture::kStreamTag);
    PutDWord(header, DWORD(fileBytes));

    // File header.
    header.push_back('B');
    header.push_back('M');
    PutDWord(header, DWORD(fileBytes));
    PutWord(header, 0);
    PutWord(header, 0);
    PutDWord(header, kPixelOffset);

    // Info header: bottom-up 24-bit rows, no compression, no colour table.
    PutDWord(header, kInfoHeaderBytes);
    PutDWord(header, DWORD(width));
    PutDWord(header, DWORD(height));
    PutWord(header, 1);
    PutWord(header, 24);
    PutDWord(header, 0);
    PutDWord(header, DWORD(imageBytes));
    PutDWord(header, 0);
    PutDWord(header, 0);
    PutDWord(header, 0);
    PutDWord(header, 0);
    if (!put(header.data(), header.size())) {
        return true;
    }

    // The padding at the end of each row stays zero.
    std::vector<BYTE> row(size_t(rowBytes), BYTE(0));
    for (std::int64_t y = height - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(y)));
        BYTE* out = row.data();
        for (std::int64_t x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            *out++ = BYTE(qBlue(pixel));
            *out++ = BYTE(qGreen(pixel));
            *out++ = BYTE(qRed(pixel));
        }
        if (!put(row.data(), row.size())) {
            return true;
        }
    }
    return true;
}
} // namespace

std::vector<BYTE> CPicture::SaveToStream(const QImage& source)
{
    std::vector<BYTE> out;
    if (!source.isNull()) {
        const std::uint64_t rowBytes = (std::uint64_t(source.width()) * 3 + 3) / 4 * 4;
        const std::uint64_t total =
            kTagBytes + kPixelOffset + rowBytes * std::uint64_t(source.height());
        if (total <= std::numeric_limits<DWORD>::max()) {
            out.reserve(size_t(total));
        }
    }
    const bool written = EmitStream(source, [&out](const BYTE* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    return written ? out : std::vector<BYTE>();
}

BOOL CPicture::IsStreamOf(const QImage& image, const BYTE* data, size_t n)
{
    size_t pos = 0;
    bool same = true;
    const bool written = EmitStream(image, [&](const BYTE* p, size_t k) {
        same = k <= n - pos && std::memcmp(data + pos, p, k) == 0;
        pos += k;
        return same;
    });
    return written && same && pos == n;
}

const std::vector<BYTE>* CPicture::GetSourceStream() const
{
    // Checked again each time: cheaper than encoding, and true to what encoding gives
    // even if someone painted into the bitmap since.
    if (m_sourceStream.empty() ||
        !IsStreamOf(GetImage(), m_sourceStream.data(), m_sourceStream.size())) {
        return nullptr;
    }
    return &m_sourceStream;
}
