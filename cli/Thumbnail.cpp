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
// rounding, so a flat area keeps its colour. Done here, on the calling thread: another
// thread for this one image would gain nothing. Acc must hold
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
    // Across, from running sums of each channel along the source row: a destination column
    // is the sum of the source pixels whose share goes to it, each whole but the last, which
    // may give its rest to the next column. In units of 1/nWidth of a source pixel, as the
    // shares are.
    struct Span
    {
        int from, to;    // the source pixels whose first share is this column's
        std::uint32_t w; // the last one's share here; nWidth when it is whole
    };
    std::vector<Span> spans(static_cast<size_t>(nWidth), Span{0, 0, std::uint32_t(nWidth)});
    for (int x = 0; x < sw; ++x) {
        Span& span = spans[size_t(across[size_t(x)].dst)];
        if (span.to == span.from) {
            span.from = x;
        }
        span.to = x + 1;
        span.w = across[size_t(x)].w;
    }
    std::vector<std::uint32_t> sums(size_t(sw + 1) * 3);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const raster::Rgb*>(src.constScanLine(y));
        std::uint32_t r = 0, g = 0, b = 0;
        for (int x = 0; x < sw; ++x) {
            const raster::Rgb p = line[x];
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
            std::uint32_t* to = &sums[size_t(x + 1) * 3];
            to[0] = r;
            to[1] = g;
            to[2] = b;
        }
        const std::uint32_t whole = std::uint32_t(nWidth);
        std::uint32_t carry[3] = {0, 0, 0}; // the rest the last column's split pixel gives on
        for (int d = 0; d < nWidth; ++d) {
            const Span& span = spans[size_t(d)];
            const std::uint32_t* hi = &sums[size_t(span.to) * 3];
            const std::uint32_t* lo = &sums[size_t(span.from) * 3];
            const std::uint32_t* lastHi = hi;
            const std::uint32_t* lastLo = &sums[size_t(span.to - 1) * 3];
            std::uint32_t* out = &row[size_t(d) * 3];
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t last = span.to > span.from ? lastHi[c] - lastLo[c] : 0;
                out[c] = (hi[c] - lo[c]) * whole - (whole - span.w) * last + carry[c];
                carry[c] = (whole - span.w) * last;
            }
        }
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
