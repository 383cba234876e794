#include "PngEncoder.h"

#include <QImage>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
void PutU32(QByteArray& out, std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void PutChunk(QByteArray& out, const char type[4], const QByteArray& data)
{
    PutU32(out, std::uint32_t(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* crcBytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    PutU32(out, std::uint32_t(crc32(crc32(0, nullptr, 0), crcBytes, uInt(out.size() - start))));
}

// Deflates rows as they come into a zlib stream that ends when Finish is called.
class CDeflater
{
public:
    CDeflater() { m_ok = deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE) == Z_OK; }
    ~CDeflater() { deflateEnd(&m_stream); }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;

    bool Add(const std::vector<Bytef>& bytes, bool last)
    {
        if (!m_ok) {
            return false;
        }
        m_stream.next_in = const_cast<Bytef*>(bytes.data());
        m_stream.avail_in = uInt(bytes.size());
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        Bytef chunk[64 * 1024];
        int rc;
        do {
            m_stream.next_out = chunk;
            m_stream.avail_out = sizeof chunk;
            rc = deflate(&m_stream, flush);
            if (rc == Z_STREAM_ERROR) {
                m_ok = false;
                return false;
            }
            m_out.append(reinterpret_cast<const char*>(chunk),
                         qsizetype(sizeof chunk - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (last && rc != Z_STREAM_END));
        return true;
    }

    const QByteArray& Output() const { return m_out; }

private:
    z_stream m_stream{};
    bool m_ok = false;
    QByteArray m_out;
};
} // namespace

QByteArray CPngEncoder::Encode(const QImage& source)
{
    if (source.isNull()) {
        return {};
    }
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int channels = alpha ? 4 : 3;
    // Rows are deflated a band at a time; a row longer than zlib can take at once is not
    // something a render makes.
    const std::int64_t rowBytes = 1 + std::int64_t(w) * channels;
    if (rowBytes > (std::int64_t(1) << 30)) {
        return {};
    }

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    PutU32(header, std::uint32_t(w));
    PutU32(header, std::uint32_t(h));
    const char rest[5] = {8, char(alpha ? 6 : 2), 0, 0, 0}; // depth, colour type, methods
    header.append(rest, 5);
    PutChunk(png, "IHDR", header);

    CDeflater deflater;
    constexpr int kBandRows = 32;
    std::vector<Bytef> band;
    for (int y0 = 0; y0 < h; y0 += kBandRows) {
        const int rows = std::min(kBandRows, h - y0);
        band.resize(size_t(rowBytes) * size_t(rows));
        Bytef* out = band.data();
        for (int y = y0; y < y0 + rows; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            *out++ = 1; // Sub: each byte less the same byte of the pixel to its left
            QRgb left = 0;
            for (int x = 0; x < w; ++x) {
                const QRgb p = pixels[x];
                out[0] = Bytef(qRed(p) - qRed(left));
                out[1] = Bytef(qGreen(p) - qGreen(left));
                out[2] = Bytef(qBlue(p) - qBlue(left));
                if (alpha) {
                    out[3] = Bytef(qAlpha(p) - qAlpha(left));
                }
                out += channels;
                left = p;
            }
        }
        if (!deflater.Add(band, y0 + rows == h)) {
            return {};
        }
    }
    PutChunk(png, "IDAT", deflater.Output());
    PutChunk(png, "IEND", QByteArray());
    return png;
}
