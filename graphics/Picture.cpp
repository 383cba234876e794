#include "Picture.h"

#include "BmpDecoder.h"
#include "PictureCache.h"

#include <QByteArray>
#include <QFile>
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

// Reads one image of a format other than BMP, refusing a declared size above the limit
// before any pixel exists.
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
    // Some decoders fill an image of the right size and format when given one and leave
    // alone what a damaged file does not deliver: clearing it first keeps stale memory out.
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

// The BMP file inside the stream form, or the bytes themselves when they carry no tag.
// Null for a tag without a count, or a count beyond the bytes present.
const BYTE* BmpOfStream(const BYTE* data, size_t n, size_t& bmpBytes)
{
    if (data == nullptr || n == 0) {
        return nullptr;
    }
    if (n >= 4 && GetDWord(data) == CPicture::kStreamTag) {
        if (n < kTagBytes) {
            return nullptr;
        }
        const DWORD size = GetDWord(data + 4);
        if (size > n - kTagBytes) {
            return nullptr;
        }
        bmpBytes = size;
        return data + kTagBytes;
    }
    // The old picture loader took a bare image too.
    bmpBytes = n;
    return data;
}

// Reading a file stops here: no BMP within the pixel limit needs more bytes.
constexpr qint64 kMaxFileBytes = CPicture::kMaxPixels * 4 + (qint64(1) << 20);
} // namespace

CPicture::~CPicture()
{
    if (m_kept) {
        CPictureCache::Instance().Remove(m_cacheKey);
    }
}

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
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    if (file.peek(2) == QByteArrayLiteral("BM")) {
        const QByteArray bytes = file.read(kMaxFileBytes);
        return FromImage(CBmpDecoder::Decode(reinterpret_cast<const BYTE*>(bytes.constData()),
                                             size_t(bytes.size()), kMaxPixels));
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return FromImage(ReadBounded(reader));
}

std::unique_ptr<CPicture> CPicture::LoadFromStream(const BYTE* data, size_t n)
{
    size_t bmpBytes = 0;
    const BYTE* bmp = BmpOfStream(data, n, bmpBytes);
    if (bmp == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CPicture> picture = FromImage(CBmpDecoder::Decode(bmp, bmpBytes, kMaxPixels));
    if (picture != nullptr && IsStreamOf(picture->GetImage(), data, n)) {
        picture->m_sourceStream.assign(data, data + n);
    }
    return picture;
}

BOOL CPicture::GetStreamSize(const BYTE* data, size_t n, CSize& size)
{
    size_t bmpBytes = 0;
    const BYTE* bmp = BmpOfStream(data, n, bmpBytes);
    CBmpDecoder decoder;
    if (bmp == nullptr || !decoder.ReadHeader(bmp, bmpBytes, kMaxPixels)) {
        return FALSE;
    }
    size = decoder.GetSize();
    return TRUE;
}

std::unique_ptr<CPicture> CPicture::KeepStream(const BYTE* data, size_t n)
{
    CSize size;
    if (!GetStreamSize(data, n, size)) {
        return nullptr;
    }
    std::unique_ptr<CPicture> picture(new CPicture);
    picture->m_sourceStream.assign(data, data + n);
    picture->m_kept = true;
    picture->m_keptSize = size;
    picture->m_cacheKey = CPictureCache::Instance().NewKey();
    return picture;
}

QImage CPicture::AcquireImage() const
{
    if (!m_kept) {
        return GetImage();
    }
    return CPictureCache::Instance().Acquire(m_cacheKey, [this]() {
        size_t bmpBytes = 0;
        const BYTE* bmp = BmpOfStream(m_sourceStream.data(), m_sourceStream.size(), bmpBytes);
        return bmp == nullptr ? QImage() : CBmpDecoder::Decode(bmp, bmpBytes, kMaxPixels);
    });
}

CSize CPicture::GetSize() const
{
    return m_kept ? m_keptSize : CSize(GetImage().width(), GetImage().height());
}

std::vector<BYTE> CPicture::SaveToStream() const
{
    return m_kept ? m_sourceStream : SaveToStream(GetImage());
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
    if (m_kept) {
        return &m_sourceStream;
    }
    // Checked again each time: cheaper than encoding, and true to what encoding gives
    // even if someone painted into the bitmap since.
    if (m_sourceStream.empty() ||
        !IsStreamOf(GetImage(), m_sourceStream.data(), m_sourceStream.size())) {
        return nullptr;
    }
    return &m_sourceStream;
}
