#pragma once
// An image of 32-bit pixels (0xAARRGGBB) in rows: the pixels renders, bitmaps and pictures
// are made of, with no toolkit behind them. Copies share their pixels until one of them is
// written to, which then takes its own (as a toolkit image does), so images can be handed
// around by value. An image may also stand for rows it does not own (a view): it and its
// copies write to those rows, which stay the owner's to keep alive.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace raster {
class Image
{
public:
    enum Format
    {
        Format_Invalid,
        Format_RGB32,                // the fourth byte is not part of the colour
        Format_ARGB32_Premultiplied, // colours premultiplied by their alpha
        Format_ARGB32,               // colours and their alpha apart
    };

    Image() = default;
    // Uninitialised pixels; a null image when the size is not positive or memory runs out.
    Image(int width, int height, Format format)
    {
        if (width <= 0 || height <= 0 || format == Format_Invalid ||
            std::int64_t(width) * height > kMaxPixels) {
            return;
        }
        std::unique_ptr<std::uint32_t[]> pixels(
            new (std::nothrow) std::uint32_t[std::size_t(width) * std::size_t(height)]);
        if (!pixels) {
            return;
        }
        m_owned = std::shared_ptr<std::uint32_t[]>(std::move(pixels));
        m_bits = m_owned.get();
        m_width = width;
        m_height = height;
        m_stride = width;
        m_format = format;
    }
    // The rows at bits, stride pixels apart, which the caller keeps alive and owns.
    static Image View(std::uint32_t* bits, int width, int height, std::ptrdiff_t stride,
                      Format format)
    {
        Image image;
        if (bits == nullptr || width <= 0 || height <= 0 || stride < width ||
            format == Format_Invalid) {
            return image;
        }
        image.m_bits = bits;
        image.m_width = width;
        image.m_height = height;
        image.m_stride = stride;
        image.m_format = format;
        return image;
    }

    // Rows of its own at bits, width pixels apart, that release frees once no image holds
    // them (null when bits is).
    template <class Release>
    static Image Adopt(std::uint32_t* bits, int width, int height, Format format, Release release)
    {
        Image image = View(bits, width, height, width, format);
        if (!image.isNull()) {
            image.m_owned = std::shared_ptr<std::uint32_t[]>(bits, release);
        }
        return image;
    }

    bool isNull() const { return m_bits == nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Format format() const { return m_format; }
    // Pixels from one row to the next.
    std::ptrdiff_t stride() const { return m_stride; }
    std::ptrdiff_t bytesPerLine() const { return m_stride * 4; }

    const std::uint32_t* constScanLine(int y) const { return m_bits + y * m_stride; }
    const std::uint32_t* scanLine(int y) const { return constScanLine(y); }
    // Writable rows: the image's own from here on (std::bad_alloc when they cannot be had).
    std::uint32_t* scanLine(int y)
    {
        Detach();
        return m_bits + y * m_stride;
    }
    const std::uint32_t* constBits() const { return m_bits; }
    std::uint32_t* bits()
    {
        Detach();
        return m_bits;
    }

    std::uint32_t pixel(int x, int y) const { return constScanLine(y)[x]; }
    void setPixel(int x, int y, std::uint32_t value) { scanLine(y)[x] = value; }
    void fill(std::uint32_t value)
    {
        for (int y = 0; y < m_height; ++y) {
            std::uint32_t* row = scanLine(y);
            for (int x = 0; x < m_width; ++x) {
                row[x] = value;
            }
        }
    }

    // A number that changes whenever the image is written to through it (a copy keeps it
    // until one of them is written to): what it holds is the same while it is.
    std::uint64_t cacheKey() const { return m_key; }

    // Whether writing to it writes to its rows as they are: a view, or pixels of its own
    // that no copy shares.
    bool isDetached() const { return m_owned == nullptr || m_owned.use_count() == 1; }

    // The most pixels an image may have (a 32-bit byte count).
    static constexpr std::int64_t kMaxPixels = (std::int64_t(1) << 29) - 1;

private:
    static std::uint64_t NewKey()
    {
        static std::atomic<std::uint64_t> s_next{1};
        return s_next.fetch_add(1, std::memory_order_relaxed);
    }

    // Before every write through it.
    void Detach()
    {
        m_key = NewKey();
        if (m_bits == nullptr || isDetached()) {
            return;
        }
        Image own(m_width, m_height, m_format);
        if (own.isNull()) {
            throw std::bad_alloc();
        }
        for (int y = 0; y < m_height; ++y) {
            std::memcpy(own.m_bits + y * own.m_stride, m_bits + y * m_stride,
                        std::size_t(m_width) * 4);
        }
        const std::uint64_t key = m_key;
        *this = std::move(own);
        m_key = key;
    }

    std::shared_ptr<std::uint32_t[]> m_owned; // null for a view
    std::uint32_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::ptrdiff_t m_stride = 0;
    Format m_format = Format_Invalid;
    std::uint64_t m_key = NewKey();
};
} // namespace raster
