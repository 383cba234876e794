#include "Picture.h"
#include "raster/Rgb.h"

#include "BmpDecoder.h"
#include "PictureCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace {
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

// Appends what fd holds, up to limit bytes in all; false on a read error.
bool ReadAll(int fd, std::vector<BYTE>& out, size_t limit)
{
    constexpr size_t kChunk = size_t(1) << 16;
    while (out.size() < limit) {
        const size_t at = out.size();
        out.resize(at + std::min(kChunk, limit - at));
        const ssize_t got = ::read(fd, out.data() + at, out.size() - at);
        if (got < 0 && errno == EINTR) {
            out.resize(at);
            continue;
        }
        out.resize(at + size_t(std::max<ssize_t>(got, 0)));
        if (got <= 0) {
            return got == 0;
        }
    }
    return true;
}
} // namespace

namespace {
std::atomic<std::uint64_t> s_sampledPixels{0};

// The n bytes of a BMP file decoded into the RGB32 image a picture's bitmap holds; null when
// they do not decode or there is no memory for the image.
raster::Image DecodeImage(const BYTE* bmp, size_t n)
{
    CBmpDecoder decoder;
    if (!decoder.ReadHeader(bmp, n, CPicture::kMaxPixels)) {
        return raster::Image();
    }
    raster::Image image(int(decoder.GetSize().cx), int(decoder.GetSize().cy),
                        raster::Image::Format_RGB32);
    if (image.isNull() ||
        !decoder.DecodeInto(reinterpret_cast<std::uint32_t*>(image.bits()),
                            size_t(image.bytesPerLine()) / sizeof(std::uint32_t))) {
        return raster::Image();
    }
    return image;
}

CPicture::Bytes CopyBytes(const BYTE* data, size_t n)
{
    return data == nullptr ? std::make_shared<const std::vector<BYTE>>()
                           : std::make_shared<const std::vector<BYTE>>(data, data + n);
}
} // namespace

CPicture::CPicture() = default;

CPicture::~CPicture()
{
    if (m_kept) {
        CPictureCache::Instance().Remove(m_cacheKey);
    }
}

std::unique_ptr<CPicture> CPicture::FromImage(const raster::Image& image)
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

bool CPicture::IsBmpFile(const BYTE* data, size_t n)
{
    return data != nullptr && n >= 2 && data[0] == 'B' && data[1] == 'M';
}

std::unique_ptr<CPicture> CPicture::LoadFromBmpFile(const BYTE* data, size_t n)
{
    if (!IsBmpFile(data, n)) {
        return nullptr;
    }
    n = size_t(std::min<std::int64_t>(std::int64_t(n), kMaxFileBytes));
    // Held in the stream form, which is what a drawing stores.
    std::vector<BYTE> stream;
    stream.reserve(kTagBytes + n);
    PutDWord(stream, kStreamTag);
    PutDWord(stream, DWORD(n));
    stream.insert(stream.end(), data, data + n);
    return LoadFromStream(std::make_shared<const std::vector<BYTE>>(std::move(stream)));
}

std::unique_ptr<CPicture> CPicture::LoadFromFile(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st = {};
    std::vector<BYTE> bytes;
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (ok && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.reserve(size_t(std::min<std::int64_t>(st.st_size, kMaxFileBytes)));
    }
    // The signature first, so that a file of another format is not read to its end.
    ok = ok && ReadAll(fd, bytes, 2) && IsBmpFile(bytes.data(), bytes.size()) &&
         ReadAll(fd, bytes, size_t(kMaxFileBytes));
    ::close(fd);
    return ok ? LoadFromBmpFile(bytes.data(), bytes.size()) : nullptr;
}

std::unique_ptr<CPicture> CPicture::FromPixels(int width, int height, const std::uint32_t* pixels,
                                               size_t stride)
{
    // Refused before the bytes are made; the decoder would refuse them too.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < size_t(width) ||
        std::int64_t(width) * height > kMaxPixels) {
        return nullptr;
    }
    try {
        std::vector<BYTE> stream = SaveToStream(width, height, pixels, stride);
        if (stream.empty()) {
            return nullptr;
        }
        return LoadFromStream(std::make_shared<const std::vector<BYTE>>(std::move(stream)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CPicture> CPicture::LoadFromStream(const BYTE* data, size_t n)
{
    return LoadFromStream(CopyBytes(data, n));
}

std::unique_ptr<CPicture> CPicture::LoadFromStream(Bytes bytes)
{
    size_t bmpBytes = 0;
    const BYTE* bmp =
        bytes == nullptr ? nullptr : BmpOfStream(bytes->data(), bytes->size(), bmpBytes);
    if (bmp == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CPicture> picture = FromImage(DecodeImage(bmp, bmpBytes));
    if (picture != nullptr) {
        picture->m_source = std::move(bytes);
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
    return KeepStream(CopyBytes(data, n));
}

std::unique_ptr<CPicture> CPicture::KeepStream(Bytes bytes)
{
    CSize size;
    if (bytes == nullptr || !GetStreamSize(bytes->data(), bytes->size(), size)) {
        return nullptr;
    }
    std::unique_ptr<CPicture> picture(new CPicture);
    picture->m_source = std::move(bytes);
    picture->m_kept = true;
    picture->m_keptSize = size;
    picture->m_cacheKey = CPictureCache::Instance().NewKey();
    return picture;
}

raster::Image CPicture::AcquireImage() const
{
    if (!m_kept) {
        return GetImage();
    }
    return CPictureCache::Instance().Acquire(m_cacheKey, [this]() {
        size_t bmpBytes = 0;
        const BYTE* bmp = BmpOfStream(m_source->data(), m_source->size(), bmpBytes);
        return bmp == nullptr ? raster::Image() : DecodeImage(bmp, bmpBytes);
    });
}

CSize CPicture::GetSize() const
{
    return m_kept ? m_keptSize : CSize(GetImage().width(), GetImage().height());
}

const CBmpDecoder* CPicture::Prepared() const
{
    std::call_once(m_prepareOnce, [this]() {
        ++m_prepares;
        if (m_source == nullptr) {
            return;
        }
        size_t bmpBytes = 0;
        const BYTE* bmp = BmpOfStream(m_source->data(), m_source->size(), bmpBytes);
        try {
            auto decoder = std::make_unique<CBmpDecoder>();
            if (bmp != nullptr && decoder->ReadHeader(bmp, bmpBytes, kMaxPixels)) {
                decoder->IndexRows();
                m_prepared = std::move(decoder);
            }
        } catch (const std::bad_alloc&) {
            // Drawn as its plain rectangle, as when it cannot be decoded.
        }
    });
    return m_prepared.get();
}

bool CPicture::Sample(const std::vector<int>& cols, const std::vector<int>& rows,
                      raster::Image& patch) const
{
    const CBmpDecoder* decoder = m_kept ? Prepared() : nullptr;
    if (decoder == nullptr || patch.format() != raster::Image::Format_RGB32 ||
        patch.width() != int(cols.size()) || patch.height() != int(rows.size())) {
        return false;
    }
    decoder->Sample(rows, cols, reinterpret_cast<raster::Rgb*>(patch.bits()),
                    size_t(patch.bytesPerLine()) / sizeof(raster::Rgb));
    s_sampledPixels += std::uint64_t(cols.size()) * rows.size();
    return true;
}

std::uint64_t CPicture::GetSampledPixels()
{
    return s_sampledPixels.load();
}

std::vector<BYTE> CPicture::SaveToStream() const
{
    const std::vector<BYTE>* source = GetSourceStream();
    return source != nullptr ? *source : SaveToStream(GetImage());
}

namespace {
// Hands the stream form of width x height pixels, row y at line(y), to put(const BYTE*,
// size_t) piece by piece, stopping when put returns false. False when there is no stream
// form: no pixels, or too many for the format's 32-bit sizes. The one encoder for writing
// and for comparing.
template <class Line, class Put>
bool EmitRows(std::int64_t width, std::int64_t height, Line line, Put put)
{
    if (width <= 0 || height <= 0) {
        return false;
    }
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
        const std::uint32_t* pixels = line(y);
        BYTE* out = row.data();
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = pixels[x];
            *out++ = BYTE(pixel);       // blue
            *out++ = BYTE(pixel >> 8);  // green
            *out++ = BYTE(pixel >> 16); // red
        }
        if (!put(row.data(), row.size())) {
            return true;
        }
    }
    return true;
}

// The same for an RGB32 image.
template <class Put> bool EmitStream(const raster::Image& source, Put put)
{
    if (source.isNull()) {
        return false;
    }
    if (source.format() != raster::Image::Format_RGB32) {
        return false;
    }
    const raster::Image& image = source;
    return EmitRows(
        image.width(), image.height(),
        [&image](std::int64_t y) {
            return reinterpret_cast<const std::uint32_t*>(image.constScanLine(int(y)));
        },
        put);
}

// The whole stream form of width x height pixels, built by encode; empty when there is none.
template <class Encode>
std::vector<BYTE> CollectStream(std::int64_t width, std::int64_t height, Encode encode)
{
    std::vector<BYTE> out;
    if (width > 0 && height > 0) {
        const std::uint64_t rowBytes = (std::uint64_t(width) * 3 + 3) / 4 * 4;
        const std::uint64_t total = kTagBytes + kPixelOffset + rowBytes * std::uint64_t(height);
        if (total <= std::numeric_limits<DWORD>::max()) {
            out.reserve(size_t(total));
        }
    }
    const bool written = encode([&out](const BYTE* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    return written ? out : std::vector<BYTE>();
}
} // namespace

std::vector<BYTE> CPicture::SaveToStream(const raster::Image& source)
{
    return CollectStream(source.isNull() ? 0 : source.width(),
                         source.isNull() ? 0 : source.height(),
                         [&source](auto put) { return EmitStream(source, put); });
}

std::vector<BYTE> CPicture::SaveToStream(int width, int height, const std::uint32_t* pixels,
                                         size_t stride)
{
    if (pixels == nullptr || stride < size_t(std::max(width, 0))) {
        return {};
    }
    return CollectStream(width, height, [&](auto put) {
        return EmitRows(
            width, height, [&](std::int64_t y) { return pixels + size_t(y) * stride; }, put);
    });
}

BOOL CPicture::IsStreamOf(const raster::Image& image, const BYTE* data, size_t n)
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

bool CPicture::BitmapShowsSource() const
{
    const raster::Image& image = GetImage();
    const CBmpDecoder* decoder = Prepared();
    if (decoder == nullptr || image.isNull() || image.format() != raster::Image::Format_RGB32 ||
        decoder->GetSize() != CSize(image.width(), image.height())) {
        return false;
    }
    // Compared a few rows at a time, so the check needs no second image.
    const int width = image.width();
    const int chunk = std::max(1, 65536 / width);
    std::vector<int> cols(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        cols[size_t(x)] = x;
    }
    std::vector<int> rows;
    std::vector<raster::Rgb> pixels;
    for (int top = 0; top < image.height(); top += chunk) {
        const int n = std::min(chunk, image.height() - top);
        rows.resize(size_t(n));
        for (int r = 0; r < n; ++r) {
            rows[size_t(r)] = top + r;
        }
        pixels.resize(size_t(n) * size_t(width));
        decoder->Sample(rows, cols, pixels.data(), size_t(width));
        for (int r = 0; r < n; ++r) {
            const auto* line = reinterpret_cast<const raster::Rgb*>(image.constScanLine(top + r));
            const raster::Rgb* expected = pixels.data() + size_t(r) * size_t(width);
            for (int x = 0; x < width; ++x) {
                if (((line[x] ^ expected[x]) & 0xFFFFFFu) != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

const std::vector<BYTE>* CPicture::GetSourceStream() const
{
    if (m_source == nullptr) {
        return nullptr;
    }
    if (m_kept) {
        return m_source.get();
    }
    // A bitmap painted into since it was read no longer shows its bytes. Checked once for
    // each state of the image (any write to it gives it a new key), not once per object.
    std::lock_guard<std::mutex> lock(m_checkMutex);
    const std::uint64_t key = GetImage().cacheKey();
    if (key != m_checkedImage) {
        m_checkedSame = BitmapShowsSource();
        m_checkedImage = key;
    }
    return m_checkedSame ? m_source.get() : nullptr;
}
