#include "Thumbnail.h"

#include "SceneExport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// How much of each source pixel along one axis falls into each destination pixel, in
// units of 1/nDst of a source pixel: destination pixel d covers [d * nSrc, (d + 1) * nSrc)
// and source pixel s covers [s * nDst, (s + 1) * nDst). Every destination pixel's weights
// add up to nSrc, and a source pixel meets at most two destination pixels.
struct Span
{
    int first;                    // first source pixel
    std::vector<std::uint32_t> w; // weights of first, first + 1, ...
};

std::vector<Span> Spans(int nSrc, int nDst)
{
    std::vector<Span> spans(static_cast<size_t>(nDst));
    for (int d = 0; d < nDst; ++d) {
        const std::int64_t lo = std::int64_t(d) * nSrc;
        const std::int64_t hi = lo + nSrc;
        Span& span = spans[size_t(d)];
        span.first = int(lo / nDst);
        for (std::int64_t s = span.first; s * nDst < hi; ++s) {
            const std::int64_t from = std::max(lo, s * nDst);
            const std::int64_t to = std::min(hi, (s + 1) * nDst);
            span.w.push_back(std::uint32_t(to - from));
        }
    }
    return spans;
}

// The mean of the source area each destination pixel covers, exact but for the final
// rounding, so a flat area keeps its colour. Done here, on the calling thread: Qt's smooth
// scaler would start its thread pool for this one image and gain nothing.
QImage AreaAverage(const QImage& source, int nWidth, int nHeight)
{
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    const int sw = src.width();
    const int sh = src.height();
    const std::vector<Span> across = Spans(sw, nWidth);
    const std::vector<Span> down = Spans(sh, nHeight);
    QImage dst(nWidth, nHeight, QImage::Format_RGB32);
    if (dst.isNull()) {
        return dst;
    }
    // Each source row summed across into destination columns (at most 255 * sw per
    // channel), then those rows summed down: at most 255 * sw * sh, which fits in 32 bits
    // for the canvas (255 * 1000 * 1000).
    std::vector<std::uint32_t> row(size_t(nWidth) * 3);
    std::vector<std::uint64_t> acc(size_t(nWidth) * 3);
    const std::uint64_t total = std::uint64_t(sw) * std::uint64_t(sh);
    int summedRow = -1; // the source row whose sums row holds
    for (int y = 0; y < nHeight; ++y) {
        std::fill(acc.begin(), acc.end(), 0);
        const Span& vertical = down[size_t(y)];
        for (size_t k = 0; k < vertical.w.size(); ++k) {
            // A source row that straddles two destination rows is summed across once.
            const int sy = vertical.first + int(k);
            if (sy != summedRow) {
                const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
                for (int x = 0; x < nWidth; ++x) {
                    const Span& horizontal = across[size_t(x)];
                    std::uint32_t r = 0, g = 0, b = 0;
                    for (size_t j = 0; j < horizontal.w.size(); ++j) {
                        const QRgb p = line[horizontal.first + int(j)];
                        r += std::uint32_t(qRed(p)) * horizontal.w[j];
                        g += std::uint32_t(qGreen(p)) * horizontal.w[j];
                        b += std::uint32_t(qBlue(p)) * horizontal.w[j];
                    }
                    row[size_t(x) * 3] = r;
                    row[size_t(x) * 3 + 1] = g;
                    row[size_t(x) * 3 + 2] = b;
                }
                summedRow = sy;
            }
            const std::uint64_t wy = vertical.w[k];
            for (size_t i = 0; i < row.size(); ++i) {
                acc[i] += row[i] * wy;
            }
        }
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < nWidth; ++x) {
            const auto channel = [&](int c) {
                return int((acc[size_t(x) * 3 + size_t(c)] + total / 2) / total);
            };
            out[x] = qRgb(channel(0), channel(1), channel(2));
        }
    }
    return dst;
}
} // namespace

QImage CThumbnail::Render(const CDRAVEKDoc& doc, int nSize)
{
    const int side = CSceneExport::kCanvasSize;
    QImage canvas = CSceneExport::Render(doc, CSize(side, side), CPoint(0, 0), nullptr);
    if (canvas.isNull() || nSize >= side) {
        return canvas;
    }
    return AreaAverage(canvas, nSize, nSize);
}
