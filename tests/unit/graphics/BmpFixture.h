#pragma once
// A small BMP writer for test fixtures: palette images of 1, 4 or 8 bits per pixel and
// 24-bit images, bottom-up or top-down, plus bare headers that declare any size.
#include "BmpDecoder.h"
#include "QtImages.h"
#include "Types.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bmpfixture {
inline void PutLE(std::vector<BYTE>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(BYTE((value >> (8 * i)) & 0xFF));
    }
}

inline void PutHeaders(std::vector<BYTE>& out, std::int32_t width, std::int32_t height, int bpp,
                       DWORD paletteEntries, DWORD imageBytes, DWORD compression = 0)
{
    const DWORD offset = 14 + 40 + 4 * paletteEntries;
    out.push_back('B');
    out.push_back('M');
    PutLE(out, offset + imageBytes, 4);
    PutLE(out, 0, 4);
    PutLE(out, offset, 4);
    PutLE(out, 40, 4);
    PutLE(out, std::uint32_t(width), 4);
    PutLE(out, std::uint32_t(height), 4);
    PutLE(out, 1, 2);
    PutLE(out, DWORD(bpp), 2);
    PutLE(out, compression, 4);
    PutLE(out, imageBytes, 4);
    PutLE(out, 2835, 4); // 72 dpi: a value our writer must not copy
    PutLE(out, 2835, 4);
    PutLE(out, paletteEntries, 4);
    PutLE(out, 0, 4);
}

// The image as a BMP file. For 1, 4 and 8 bits the palette is the image's distinct
// colours in order of first appearance; there must be no more than 2^bpp of them.
inline std::vector<BYTE> MakeBmp(const QImage& source, int bpp, bool topDown = false)
{
    const QImage image = ToQImage(source.convertToFormat(QImage::Format_RGB32));
    const int w = image.width();
    const int h = image.height();
    std::vector<QRgb> palette;
    auto indexOf = [&palette](QRgb c) {
        for (size_t i = 0; i < palette.size(); ++i) {
            if (palette[i] == c) {
                return int(i);
            }
        }
        palette.push_back(c);
        return int(palette.size() - 1);
    };
    std::vector<std::vector<int>> indices(static_cast<size_t>(h),
                                          std::vector<int>(static_cast<size_t>(w)));
    if (bpp <= 8) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                indices[size_t(y)][size_t(x)] = indexOf(image.pixel(x, y) | 0xFF000000u);
            }
        }
        if (palette.size() > (size_t(1) << bpp)) {
            throw std::invalid_argument("too many colours for the depth");
        }
    }
    const DWORD rowBytes = DWORD((std::int64_t(w) * bpp + 31) / 32 * 4);
    const DWORD entries = bpp <= 8 ? DWORD(1) << bpp : 0;
    std::vector<BYTE> out;
    PutHeaders(out, w, topDown ? -h : h, bpp, entries, rowBytes * DWORD(h));
    for (DWORD i = 0; i < entries; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : 0;
        out.push_back(BYTE(qBlue(c)));
        out.push_back(BYTE(qGreen(c)));
        out.push_back(BYTE(qRed(c)));
        out.push_back(0);
    }
    for (int row = 0; row < h; ++row) {
        const int y = topDown ? row : h - 1 - row;
        std::vector<BYTE> line(rowBytes, 0);
        for (int x = 0; x < w; ++x) {
            if (bpp == 24) {
                const QRgb c = image.pixel(x, y);
                line[size_t(x) * 3] = BYTE(qBlue(c));
                line[size_t(x) * 3 + 1] = BYTE(qGreen(c));
                line[size_t(x) * 3 + 2] = BYTE(qRed(c));
            } else {
                const int bit = x * bpp;
                const int shift = 8 - bpp - bit % 8;
                line[size_t(bit / 8)] |= BYTE(indices[size_t(y)][size_t(x)] << shift);
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// Headers of a 24-bit image of the given size followed by only a few pixel bytes.
inline std::vector<BYTE> MakeDeclaredBmp(std::int32_t width, std::int32_t height)
{
    const std::int64_t rowBytes = (std::int64_t(width) * 24 + 31) / 32 * 4;
    std::vector<BYTE> out;
    PutHeaders(out, width, height, 24, 0, DWORD(std::uint64_t(rowBytes * height)));
    out.resize(out.size() + 64, 0x7F);
    return out;
}

// An 8-bit run-length BMP of width x height, black but for rows [bandTop, bandTop +
// bandRows) (counted from the top) in colour: a few hundred bytes however large the image.
inline std::vector<BYTE> MakeBandRle(int width, int height, QRgb colour, int bandTop, int bandRows)
{
    std::vector<BYTE> data;
    // Rows are stored bottom-up: skip the rows below the band with deltas.
    for (int skip = height - bandTop - bandRows; skip > 0; skip -= 255) {
        data.insert(data.end(), {0, 2, 0, BYTE(skip > 255 ? 255 : skip)});
    }
    for (int r = 0; r < bandRows; ++r) {
        for (int left = width; left > 0; left -= 255) {
            data.insert(data.end(), {BYTE(left > 255 ? 255 : left), 1});
        }
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    std::vector<BYTE> out;
    PutHeaders(out, width, height, 8, 2, DWORD(data.size()), 1);
    out.insert(out.end(), {0, 0, 0, 0});
    out.insert(out.end(), {BYTE(qBlue(colour)), BYTE(qGreen(colour)), BYTE(qRed(colour)), 0});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A BMP file described field by field, so that each header form can be built.
struct BmpLayout
{
    DWORD headerBytes = 40; // 12, 40, 108 or 124
    int width = 5;
    int height = 3;
    bool topDown = false;
    int bpp = 24;
    DWORD compression = 0;
    DWORD masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha: written when bit fields
    std::vector<QRgb> palette;
    DWORD coloursUsed = 0; // 0: the palette's size
};

struct BuiltBmp
{
    std::vector<BYTE> bytes;
    size_t pixelOffset = 0;
    size_t rowBytes = 0;
};

// The headers and palette of layout, then pixels (already coded, in file order).
inline BuiltBmp BuildBmp(const BmpLayout& layout, const std::vector<BYTE>& pixels)
{
    const bool core = layout.headerBytes == 12;
    const size_t entryBytes = core ? 3 : 4;
    const bool fieldsAfterHeader = layout.compression == 3 && layout.headerBytes == 40;
    const size_t offset =
        14 + layout.headerBytes + (fieldsAfterHeader ? 12 : 0) + layout.palette.size() * entryBytes;
    std::vector<BYTE> out;
    out.push_back('B');
    out.push_back('M');
    PutLE(out, offset + pixels.size(), 4);
    PutLE(out, 0, 4);
    PutLE(out, offset, 4);
    PutLE(out, layout.headerBytes, 4);
    const std::int32_t height = layout.topDown ? -layout.height : layout.height;
    if (core) {
        PutLE(out, WORD(layout.width), 2);
        PutLE(out, WORD(layout.height), 2);
        PutLE(out, 1, 2);
        PutLE(out, DWORD(layout.bpp), 2);
    } else {
        PutLE(out, std::uint32_t(layout.width), 4);
        PutLE(out, std::uint32_t(height), 4);
        PutLE(out, 1, 2);
        PutLE(out, DWORD(layout.bpp), 2);
        PutLE(out, layout.compression, 4);
        PutLE(out, pixels.size(), 4);
        PutLE(out, 0, 8);
        PutLE(out, layout.coloursUsed != 0 ? layout.coloursUsed : DWORD(layout.palette.size()), 4);
        PutLE(out, 0, 4);
        if (layout.headerBytes > 40 || fieldsAfterHeader) {
            for (int i = 0; i < 3; ++i) {
                PutLE(out, layout.masks[i], 4);
            }
        }
        if (layout.headerBytes > 40) {
            PutLE(out, layout.masks[3], 4);
            out.resize(14 + layout.headerBytes, 0); // colour space, end points, gamma, ...
        }
    }
    for (QRgb c : layout.palette) {
        out.push_back(BYTE(qBlue(c)));
        out.push_back(BYTE(qGreen(c)));
        out.push_back(BYTE(qRed(c)));
        if (!core) {
            out.push_back(0);
        }
    }
    if (out.size() != offset) {
        throw std::logic_error("headers of an unexpected size");
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return BuiltBmp{out, offset, size_t((std::int64_t(layout.width) * layout.bpp + 31) / 32 * 4)};
}

// Rows of raw values (palette indices or pixel words), image row y = 0 first, coded in
// file order with each row padded.
inline std::vector<BYTE> CodeRows(const BmpLayout& layout,
                                  const std::vector<std::vector<DWORD>>& raw)
{
    const size_t rowBytes = size_t((std::int64_t(layout.width) * layout.bpp + 31) / 32 * 4);
    std::vector<BYTE> out;
    for (int r = 0; r < layout.height; ++r) {
        const std::vector<DWORD>& values = raw[size_t(layout.topDown ? r : layout.height - 1 - r)];
        std::vector<BYTE> row(rowBytes, 0);
        for (int x = 0; x < layout.width; ++x) {
            const DWORD v = values[size_t(x)];
            if (layout.bpp < 8) {
                const int bit = x * layout.bpp;
                row[size_t(bit / 8)] |= BYTE(v << (8 - layout.bpp - bit % 8));
            } else {
                for (int b = 0; b < layout.bpp / 8; ++b) {
                    row[size_t(x * layout.bpp / 8 + b)] = BYTE(v >> (8 * b));
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Run-length data of width x height in file order, drawn at random from every code: runs,
// absolute runs (odd lengths padded), end of line, deltas (some across rows, some past the
// right edge or the last row), runs past the right edge, any index (beyond a small table); cut
// short at a random byte when cut is set, else closed by the end of bitmap.
template <class Rng>
std::vector<BYTE> MakeRandomRle(Rng& rng, int width, int height, int bpp, bool cut)
{
    std::vector<BYTE> data;
    auto below = [&rng](unsigned n) { return unsigned(rng() % n); };
    int row = 0;
    while (row < height) {
        switch (below(10)) {
        case 0:
        case 1:
        case 2: { // a run
            const BYTE count = BYTE(1 + below(unsigned(width) + 4));
            data.insert(data.end(), {count, BYTE(below(256))});
            break;
        }
        case 3:
        case 4:
        case 5: { // an absolute run
            const unsigned n = 3 + below(unsigned(width));
            const size_t bytes = bpp == 4 ? (n + 1) / 2 : n;
            data.insert(data.end(), {0, BYTE(n)});
            for (size_t i = 0; i < bytes + bytes % 2; ++i) {
                data.push_back(BYTE(below(256)));
            }
            break;
        }
        case 6:
        case 7: // end of line
            data.insert(data.end(), {0, 0});
            ++row;
            break;
        case 8: { // a delta
            const BYTE dx = BYTE(below(6));
            const BYTE dy = BYTE(below(10) == 0 ? below(unsigned(height) + 2) : below(2));
            data.insert(data.end(), {0, 2, dx, dy});
            row += dy;
            break;
        }
        default:
            if (below(40) == 0) {
                data.insert(data.end(), {0, 1}); // an early end of bitmap
                row = height;
            }
            break;
        }
    }
    data.insert(data.end(), {0, 1});
    if (cut && !data.empty()) {
        data.resize(below(unsigned(data.size())));
    }
    return data;
}

// The stream form the drawing files carry: "lt\0\0", the byte count, the bytes.
inline std::vector<BYTE> WrapStream(const std::vector<BYTE>& bmp)
{
    std::vector<BYTE> out = {0x6C, 0x74, 0x00, 0x00};
    PutLE(out, bmp.size(), 4);
    out.insert(out.end(), bmp.begin(), bmp.end());
    return out;
}

// A picture with as many distinct colours as the depth allows (at most 16 for 8 bits, to
// keep it small), odd-sized so that rows need padding.
inline QImage MakePattern(int bpp, int w = 13, int h = 7)
{
    static const QRgb kColours[16] = {
        qRgb(0, 0, 0),       qRgb(255, 255, 255), qRgb(200, 30, 40),  qRgb(10, 180, 60),
        qRgb(20, 40, 220),   qRgb(250, 240, 10),  qRgb(0, 200, 210),  qRgb(180, 0, 190),
        qRgb(128, 128, 128), qRgb(64, 32, 16),    qRgb(1, 2, 3),      qRgb(250, 128, 7),
        qRgb(90, 200, 120),  qRgb(33, 66, 99),    qRgb(222, 111, 55), qRgb(140, 150, 160)};
    const int colours = bpp == 1 ? 2 : 16;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (bpp == 24) {
                image.setPixel(x, y,
                               qRgb((x * 19 + y * 7) & 0xFF, (x * 3 + y * 41) & 0xFF,
                                    (x * y * 13 + 5) & 0xFF));
            } else {
                image.setPixel(x, y, kColours[(x + 3 * y) % colours]);
            }
        }
    }
    return image;
}

// The whole image a decoder that has read its header decodes, as an RGB32 QImage; null
// when the bytes do not decode.
inline QImage DecodeBmp(const BYTE* data, size_t n, std::int64_t maxPixels)
{
    CBmpDecoder decoder;
    if (!decoder.ReadHeader(data, n, maxPixels)) {
        return QImage();
    }
    QImage image(int(decoder.GetSize().cx), int(decoder.GetSize().cy), QImage::Format_RGB32);
    if (image.isNull() || !decoder.DecodeInto(reinterpret_cast<std::uint32_t*>(image.bits()),
                                              size_t(image.bytesPerLine()) / 4)) {
        return QImage();
    }
    return image;
}

inline void WriteFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Whether two images hold the same colours, alpha aside.
inline bool SameRgb(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu)) {
                return false;
            }
        }
    }
    return true;
}

// Either of them one of ours.
template <class A, class B> bool SameRgb(const A& a, const B& b)
{
    return SameRgb(ToQImage(a), ToQImage(b));
}
} // namespace bmpfixture
