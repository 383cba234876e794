#include "Thumbnail.h"

#include "SceneExport.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {
// How one source pixel along an axis of nSrc pixels falls into the nDst < nSrc pixels of
// the thumbnail, in units of 1/nDst of a source pixel: destination pixel d covers
// [d * nSrc, (d + 1) * nSrc) and source pixel s covers [s * nDst, (s + 1) * nDst), so a
// source pixel meets one destination pixel or two neighbours. It gives w to dst and the
// rest, nDst - w, to dst + 1; every destination pixel receives nSrc in all.
struct Share
{
    int dst;
    std::uint32_t w;
};

std::vector<Share> Shares(int nSrc, int nDst)
{
    std::vector<Share> shares(static_cast<size_t>(nSrc));
    for (int s = 0; s < nSrc; ++s) {
        const std::int64_t lo = std::int64_t(s) * nDst;
        const int d = int(lo / nSrc);
        const std::int64_t boundary = std::int64_t(d + 1) * nSrc;
        shares[size_t(s)] = {d, std::uint32_t(lo + nDst <= boundary ? nDst : boundary - lo)};
    }
    return shares;
}

// The mean of the source area each destination pixel covers, exact but for the final
// rounding, so a flat area keeps its colour. Done here, on the calling thread: Qt's smooth
// scaler would start its thread pool for this one image and gain nothing. Acc must hold
// a channel's sum over the whole source and half that many more: 255.5 * sw * sh.
template <class Acc> QImage AreaAverage(const QImage& src, int nWidth, int nHeight)
{
    const int sw = src.width();
    const int sh = src.height();
    const std::vector<Share> across = Shares(sw, nWidth);
    const std::vector<Share> down = Shares(sh, nHeight);
    QImage dst(nWidth, nHeight, QImage::Format_RGB32);
    if (dst.isNull()) {
        return dst;
    }
    const size_t n = size_t(nWidth) * 3;
    // One source row summed across into destination columns (at most 255 * sw a channel),
    // then added down into the destination row it falls in and the next.
    std::vector<std::uint32_t> row(n);
    std::vector<Acc> acc(n);
    std::vector<Acc> next(n);
    const Acc total = Acc(sw) * Acc(sh);
    const auto writeRow = [&](int y) {
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < nWidth; ++x) {
            const Acc* a = &acc[size_t(x) * 3];
            out[x] = qRgb(int((a[0] + total / 2) / total), int((a[1] + total / 2) / total),
                          int((a[2] + total / 2) / total));
        }
    };
    int current = 0; // the destination row acc holds; next holds the one below
    for (int y = 0; y < sh; ++y) {
        // Summed in registers while the destination column stays the same; a source pixel
        // split between two columns carries its rest into the next.
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        std::uint32_t r = 0, g = 0, b = 0;
        std::uint32_t carryR = 0, carryG = 0, carryB = 0;
        int column = 0;
        for (int x = 0; x < sw; ++x) {
            const Share& s = across[size_t(x)];
            if (s.dst != column) {
                std::uint32_t* to = &row[size_t(column) * 3];
                to[0] = r;
                to[1] = g;
                to[2] = b;
                column = s.dst;
                r = carryR;
                g = carryG;
                b = carryB;
                carryR = carryG = carryB = 0;
            }
            const QRgb p = line[x];
            const std::uint32_t pr = qRed(p), pg = qGreen(p), pb = qBlue(p);
            r += pr * s.w;
            g += pg * s.w;
            b += pb * s.w;
            if (s.w < std::uint32_t(nWidth)) {
                const std::uint32_t rest = std::uint32_t(nWidth) - s.w;
                carryR = pr * rest;
                carryG = pg * rest;
                carryB = pb * rest;
            }
        }
        std::uint32_t* last = &row[size_t(column) * 3];
        last[0] = r;
        last[1] = g;
        last[2] = b;
        const Share& s = down[size_t(y)];
        if (s.dst != current) { // every row of the one acc holds has been added
            writeRow(current);
            std::swap(acc, next);
            std::fill(next.begin(), next.end(), 0);
            current = s.dst;
        }
        const Acc w = s.w;
        const Acc rest = Acc(nHeight) - w;
        for (size_t i = 0; i < n; ++i) {
            acc[i] += Acc(row[i]) * w;
            next[i] += Acc(row[i]) * rest;
        }
    }
    writeRow(current);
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
    const QImage src = canvas.convertToFormat(QImage::Format_RGB32);
    // 32-bit sums, which the compiler can vectorise, while they cannot overflow: up to
    // about 4096 x 4096 source pixels, so always for the canvas.
    if (256 * std::uint64_t(src.width()) * std::uint64_t(src.height()) <= UINT32_MAX) {
        return AreaAverage<std::uint32_t>(src, nSize, nSize);
    }
    return AreaAverage<std::uint64_t>(src, nSize, nSize);
}
