#pragma once
// A small BMP writer for test fixtures: palette images of 1, 4 or 8 bits per pixel and
// 24-bit images, bottom-up or top-down, plus bare headers that declare any size.
#include "Types.h"

#include <QImage>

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
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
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
} // namespace bmpfixture
