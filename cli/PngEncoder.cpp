#include "PngEncoder.h"
#include "raster/Rgb.h"

#include "Workers.h"
#include "raster/Image.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Rows deflated as one piece of the stream, whatever the number of threads.
constexpr int kBandRows = 16;
// Below this many filtered bytes a thread more costs about what it saves.
constexpr std::int64_t kBytesPerThread = 512 * 1024;

void PutU32(std::string& out, std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::string& out, const char type[4], const std::string& data)
{
    PutU32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* crcBytes = reinterpret_cast<const Bytef*>(out.data() + start);
    PutU32(out, std::uint32_t(crc32(crc32(0, nullptr, 0), crcBytes, uInt(out.size() - start))));
}

// Row y with its filter byte in front.
void FilterRow(const raster::Image& image, int y, int channels, Bytef* out)
{
    const int w = image.width();
    const auto* pixels = reinterpret_cast<const raster::Rgb*>(image.constScanLine(y));
    if (y > 0 &&
        std::memcmp(pixels, image.constScanLine(y - 1), size_t(w) * sizeof(raster::Rgb)) == 0) {
        *out++ = 2; // Up: each byte less the same byte of the row above, here all zeros
        std::memset(out, 0, size_t(w) * size_t(channels));
        return;
    }
    *out++ = 1; // Sub: each byte less the same byte of the pixel to its left
    raster::Rgb left = 0;
    for (int x = 0; x < w; ++x) {
        const raster::Rgb p = pixels[x];
        out[0] = Bytef(raster::Red(p) - raster::Red(left));
        out[1] = Bytef(raster::Green(p) - raster::Green(left));
        out[2] = Bytef(raster::Blue(p) - raster::Blue(left));
        if (channels == 4) {
            out[3] = Bytef(raster::Alpha(p) - raster::Alpha(left));
        }
        out += channels;
        left = p;
    }
}

// Bytes that grow without being cleared first: what deflate writes is all that is read.
class CBuffer
{
public:
    Bytef* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    void SetSize(size_t size) { m_size = size; }
    void Assign(const CBuffer& other)
    {
        m_size = 0;
        Reserve(other.m_size);
        if (other.m_size > 0) {
            std::memcpy(m_data.get(), other.m_data.get(), other.m_size);
        }
        m_size = other.m_size;
    }
    void Reserve(size_t capacity)
    {
        if (capacity > m_capacity) {
            std::unique_ptr<Bytef[]> data(new Bytef[capacity]);
            if (m_size > 0) {
                std::memcpy(data.get(), m_data.get(), m_size);
            }
            m_data = std::move(data);
            m_capacity = capacity;
        }
    }

private:
    std::unique_ptr<Bytef[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// One band's part of the deflate stream and the Adler-32 of what it holds.
struct CPiece
{
    CBuffer bytes;
    uLong adler = 1;
    std::int64_t length = 0;
    bool ok = false;

    void Assign(const CPiece& other)
    {
        bytes.Assign(other.bytes);
        adler = other.adler;
        length = other.length;
        ok = other.ok;
    }
};

// Whether every row of the band repeats the one above: then its filtered bytes, and so
// its piece, are those of any other such band of as many rows.
bool RepeatsRowAbove(const raster::Image& image, int y0, int rows)
{
    if (y0 == 0) {
        return false;
    }
    const size_t bytes = size_t(image.width()) * sizeof(raster::Rgb);
    for (int y = y0; y < y0 + rows; ++y) {
        if (std::memcmp(image.constScanLine(y), image.constScanLine(y - 1), bytes) != 0) {
            return false;
        }
    }
    return true;
}

// Deflates bands of rows into raw deflate data. Each band ends on a byte boundary (a sync
// flush) and the last ends the stream, so the pieces join end to end.
class CBandDeflater
{
public:
    CBandDeflater()
    {
        const int rc = deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_RLE);
        if (rc == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        m_ok = rc == Z_OK;
    }
    ~CBandDeflater() { deflateEnd(&m_stream); }
    CBandDeflater(const CBandDeflater&) = delete;
    CBandDeflater& operator=(const CBandDeflater&) = delete;

    void Deflate(const raster::Image& image, int y0, int rows, int channels,
                 std::vector<Bytef>& row, CPiece& piece)
    {
        if (!m_ok || deflateReset(&m_stream) != Z_OK) {
            return;
        }
        const bool lastBand = y0 + rows == image.height();
        for (int y = y0; y < y0 + rows; ++y) {
            FilterRow(image, y, channels, row.data());
            piece.adler = adler32(piece.adler, row.data(), uInt(row.size()));
            piece.length += std::int64_t(row.size());
            const int flush = y + 1 < y0 + rows ? Z_NO_FLUSH : lastBand ? Z_FINISH : Z_SYNC_FLUSH;
            if (!Add(row, flush, piece.bytes)) {
                return;
            }
        }
        piece.ok = true;
    }

private:
    // Takes bytes in and runs the flush to its end, growing out when it fills.
    bool Add(std::vector<Bytef>& bytes, int flush, CBuffer& out)
    {
        m_stream.next_in = bytes.data();
        m_stream.avail_in = uInt(bytes.size());
        for (;;) {
            if (out.Size() == out.Capacity()) {
                out.Reserve(std::max<size_t>(64 * 1024, 2 * out.Capacity()));
            }
            const size_t room = std::min<size_t>(out.Capacity() - out.Size(), 1u << 30);
            m_stream.next_out = out.Data() + out.Size();
            m_stream.avail_out = uInt(room);
            const int rc = deflate(&m_stream, flush);
            out.SetSize(out.Size() + (room - m_stream.avail_out));
            if (rc == Z_STREAM_ERROR) {
                return false;
            }
            const bool done = flush == Z_FINISH     ? rc == Z_STREAM_END
                              : flush == Z_NO_FLUSH ? m_stream.avail_in == 0
                                                    : m_stream.avail_out != 0;
            if (done) {
                return true;
            }
        }
    }

    z_stream m_stream{};
    bool m_ok = false;
};
} // namespace

std::string CPngEncoder::Encode(const raster::Image& source, int threads)
{
    if (source.isNull()) {
        return {};
    }
    // Opaque pixels as RGB, others with their alpha apart, as PNG keeps them.
    if (source.format() != raster::Image::Format_RGB32 &&
        source.format() != raster::Image::Format_ARGB32) {
        return {};
    }
    const bool alpha = source.format() == raster::Image::Format_ARGB32;
    const raster::Image& image = source;
    const int w = image.width();
    const int h = image.height();
    const int channels = alpha ? 4 : 3;
    // A row is handed to zlib whole; a row longer than it takes at once is not something
    // a render makes.
    const std::int64_t rowBytes = 1 + std::int64_t(w) * channels;
    if (rowBytes > (std::int64_t(1) << 30)) {
        return {};
    }

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, std::uint32_t(w));
    PutU32(header, std::uint32_t(h));
    const char rest[5] = {8, char(alpha ? 6 : 2), 0, 0, 0}; // depth, colour type, methods
    header.append(rest, 5);
    PutChunk(png, "IHDR", header);

    const int bands = (h + kBandRows - 1) / kBandRows;
    std::vector<CPiece> pieces(static_cast<size_t>(bands));
    std::atomic<int> next{0};
    // Flat areas give many bands whose rows all repeat the one above; the first full one
    // that is not the last is deflated and the others take a copy of its piece.
    std::vector<char> copies(static_cast<size_t>(bands), 0);
    int repeated = -1;
    std::int64_t bytesToDeflate = 0;
    for (int band = 0; band < bands; ++band) {
        const int y0 = band * kBandRows;
        const int rows = std::min(kBandRows, h - y0);
        if (rows == kBandRows && y0 + rows < h && RepeatsRowAbove(image, y0, rows)) {
            if (repeated >= 0) {
                copies[size_t(band)] = 1;
                continue;
            }
            repeated = band;
        }
        bytesToDeflate += rowBytes * rows;
    }
    if (threads <= 0) {
        threads = std::clamp(IdealThreadCount(), 1, kDefaultMaxThreads);
    }
    const std::int64_t byBytes = std::max<std::int64_t>(1, bytesToDeflate / kBytesPerThread);
    threads = int(std::min<std::int64_t>({threads, bands, byBytes}));
    // Everything a thread writes to is made here, so that the helpers allocate nothing (a
    // thread's first allocation sets up a heap of its own) unless a piece outgrows this.
    struct CWorker
    {
        CBandDeflater deflater;
        std::vector<Bytef> row;
    };
    std::vector<std::unique_ptr<CWorker>> workers;
    for (int i = 0; i < threads; ++i) {
        workers.push_back(std::make_unique<CWorker>());
        workers.back()->row.resize(size_t(rowBytes));
    }
    const size_t pieceBytes = size_t(std::min<std::int64_t>(64 * 1024, rowBytes * kBandRows));
    for (CPiece& piece : pieces) {
        piece.bytes.Reserve(pieceBytes);
    }
    // A thread that fails (no memory for a piece) stops the others and its exception is
    // thrown again here once every thread has ended.
    std::mutex errorMutex;
    std::exception_ptr error;
    const auto work = [&](CWorker& worker) noexcept {
        try {
            for (int band = next++; band < bands; band = next++) {
                if (copies[size_t(band)] == 0) {
                    const int y0 = band * kBandRows;
                    worker.deflater.Deflate(image, y0, std::min(kBandRows, h - y0), channels,
                                            worker.row, pieces[size_t(band)]);
                }
            }
        } catch (...) {
            next = bands;
            const std::lock_guard<std::mutex> lock(errorMutex);
            if (!error) {
                error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(size_t(threads));
        for (int i = 1; i < threads; ++i) {
            helpers.emplace_back(work, std::ref(*workers[size_t(i)]));
        }
    } catch (const std::system_error&) {
        // the threads already started and this one do the rest
    } catch (const std::bad_alloc&) {
    }
    work(*workers[0]);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    for (int band = 0; band < bands; ++band) {
        if (copies[size_t(band)] != 0) {
            pieces[size_t(band)].Assign(pieces[size_t(repeated)]);
        }
    }

    // The zlib wrapper around the joined pieces: deflate with a 32 KB window at the fastest
    // level, and the Adler-32 of every filtered byte.
    std::string data("\x78\x01", 2);
    uLong adler = adler32(0, nullptr, 0);
    for (const CPiece& piece : pieces) {
        if (!piece.ok) {
            return {};
        }
        data.append(reinterpret_cast<const char*>(piece.bytes.Data()), piece.bytes.Size());
        adler = adler32_combine(adler, piece.adler, z_off_t(piece.length));
    }
    PutU32(data, std::uint32_t(adler));
    PutChunk(png, "IDAT", data);
    PutChunk(png, "IEND", std::string());
    return png;
}
