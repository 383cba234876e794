#include "Thumbnail.h"
#include "raster/Rgb.h"

#include "SceneExport.h"

#include <algorithm>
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
template <class Acc> raster::Image AreaAverage(const raster::Image& src, int nWidth, int nHeight)
{
    const int sw = src.width();
    const int sh = src.height();
    const std::vector<Share> across = Shares(sw, nWidth);
    const std::vector<Share> down = Shares(sh, nHeight);
    raster::Image dst(nWidth, nHeight, raster::Image::Format_RGB32);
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
        auto* out = reinterpret_cast<raster::Rgb*>(dst.scanLine(y));
        for (int x = 0; x < nWidth; ++x) {
            const Acc* a = &acc[size_t(x) * 3];
            out[x] =
                raster::MakeRgb(int((a[0] + total / 2) / total), int((a[1] + total / 2) / total),
                                int((a[2] + total / 2) / total));
        }
    };
    int current = 0; // the destination row acc holds; next holds the one below
    // A source pixel's share of the next column lands one column further on, past the last
    // column for the last pixel, whose share there is nothing.
    std::vector<std::uint32_t> spread(n + 3);
    for (int y = 0; y < sh; ++y) {
        // Each source pixel adds its two shares, without a branch on where a column ends.
        const auto* line = reinterpret_cast<const raster::Rgb*>(src.constScanLine(y));
        std::fill(spread.begin(), spread.end(), 0);
        for (int x = 0; x < sw; ++x) {
            const Share& s = across[size_t(x)];
            const raster::Rgb p = line[x];
            const std::uint32_t pr = raster::Red(p), pg = raster::Green(p), pb = raster::Blue(p);
            const std::uint32_t rest = std::uint32_t(nWidth) - s.w;
            std::uint32_t* to = &spread[size_t(s.dst) * 3];
            to[0] += pr * s.w;
            to[1] += pg * s.w;
            to[2] += pb * s.w;
            to[3] += pr * rest;
            to[4] += pg * rest;
            to[5] += pb * rest;
        }
        std::copy_n(spread.begin(), n, row.begin());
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

raster::Image CThumbnail::Render(const CDRAVEKDoc& doc, int nSize)
{
    const int side = CSceneExport::kCanvasSize;
    raster::Image canvas = CSceneExport::Render(doc, CSize(side, side), CPoint(0, 0), nullptr);
    if (canvas.isNull() || nSize >= side) {
        return canvas;
    }
    const raster::Image& src = canvas; // a render is RGB32
    // 32-bit sums, which the compiler can vectorise, while they cannot overflow: up to
    // about 4096 x 4096 source pixels, so always for the canvas.
    if (256 * std::uint64_t(src.width()) * std::uint64_t(src.height()) <= UINT32_MAX) {
        return AreaAverage<std::uint32_t>(src, nSize, nSize);
    }
    return AreaAverage<std::uint64_t>(src, nSize, nSize);
}
