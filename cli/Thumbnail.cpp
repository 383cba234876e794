#include "Thumbnail.h"
#include "raster/Rgb.h"

#include "SceneExport.h"
#include "Workers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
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

// What every band of a downscale shares: the image, the shares along both axes, and each
// destination column's source pixels.
struct Plan
{
    const raster::Image& src;
    raster::Image& dst;
    // dst's rows, taken before any thread writes them.
    raster::Rgb* out = nullptr;
    std::ptrdiff_t outStride = 0;
    std::vector<Share> across, down;
    // The source pixels whose first share is a column's, and the last one's share there
    // (nWidth when it is whole).
    struct Span
    {
        int from = 0, to = 0;
        std::uint32_t w = 0;
    };
    std::vector<Span> spans;
};

// One source row summed across into destination columns, 3 channels each, at most
// 255 * sw a channel: a column is the difference of two running sums times the share of a
// whole pixel, less the rest its split last pixel gives to the next column, which takes it.
void SumAcross(const Plan& plan, int y, std::vector<std::uint32_t>& sums,
               std::vector<std::uint32_t>& row)
{
    const int sw = plan.src.width();
    const auto nWidth = std::uint32_t(plan.dst.width());
    const auto* line = reinterpret_cast<const raster::Rgb*>(plan.src.constScanLine(y));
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
    std::uint32_t carry[3] = {0, 0, 0};
    for (size_t d = 0; d < plan.spans.size(); ++d) {
        const Plan::Span& span = plan.spans[d];
        const std::uint32_t* hi = &sums[size_t(span.to) * 3];
        const std::uint32_t* lo = &sums[size_t(span.from) * 3];
        const std::uint32_t* lastLo = &sums[size_t(std::max(span.to - 1, 0)) * 3];
        std::uint32_t* out = &row[d * 3];
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t last = span.to > span.from ? hi[c] - lastLo[c] : 0;
            out[c] = (hi[c] - lo[c]) * nWidth - (nWidth - span.w) * last + carry[c];
            carry[c] = (nWidth - span.w) * last;
        }
    }
}

// The destination rows [d0, d1): each source row whose share reaches one of them, summed
// across and added down with its share, then each row's sums divided by the area a
// destination pixel covers. Acc must hold a channel's sum over the whole source and half
// that many more: 255.5 * sw * sh.
template <class Acc> void AverageRows(const Plan& plan, int d0, int d1)
{
    const int sw = plan.src.width();
    const int sh = plan.src.height();
    const int nWidth = plan.dst.width();
    const int nHeight = plan.dst.height();
    const size_t n = size_t(nWidth) * 3;
    std::vector<std::uint32_t> sums(size_t(sw + 1) * 3);
    std::vector<std::uint32_t> row(n);
    std::vector<Acc> acc(n * size_t(d1 - d0));
    for (int y = 0; y < sh; ++y) {
        const Share& s = plan.down[size_t(y)];
        const Acc w = s.w;
        const Acc rest = Acc(nHeight) - w;
        const bool here = s.dst >= d0 && s.dst < d1;
        const bool next = rest != 0 && s.dst + 1 >= d0 && s.dst + 1 < d1;
        if (!here && !next) {
            continue;
        }
        SumAcross(plan, y, sums, row);
        if (here) {
            Acc* to = &acc[size_t(s.dst - d0) * n];
            for (size_t i = 0; i < n; ++i) {
                to[i] += Acc(row[i]) * w;
            }
        }
        if (next) {
            Acc* to = &acc[size_t(s.dst + 1 - d0) * n];
            for (size_t i = 0; i < n; ++i) {
                to[i] += Acc(row[i]) * rest;
            }
        }
    }
    const Acc total = Acc(sw) * Acc(sh);
    for (int d = d0; d < d1; ++d) {
        raster::Rgb* out = plan.out + plan.outStride * d;
        const Acc* a = &acc[size_t(d - d0) * n];
        for (int x = 0; x < nWidth; ++x, a += 3) {
            out[x] =
                raster::MakeRgb(int((a[0] + total / 2) / total), int((a[1] + total / 2) / total),
                                int((a[2] + total / 2) / total));
        }
    }
}

// The mean of the source area each destination pixel covers, exact but for the final
// rounding, so a flat area keeps its colour; the same sums in any order, so bands of
// destination rows are averaged on several threads. A failure on any of them reaches the
// caller once all have ended.
template <class Acc> raster::Image AreaAverage(const raster::Image& src, int nWidth, int nHeight)
{
    raster::Image dst(nWidth, nHeight, raster::Image::Format_RGB32);
    if (dst.isNull()) {
        return dst;
    }
    Plan plan{src,
              dst,
              dst.bits(),
              dst.stride(),
              Shares(src.width(), nWidth),
              Shares(src.height(), nHeight),
              {}};
    plan.spans.assign(size_t(nWidth), Plan::Span{0, 0, std::uint32_t(nWidth)});
    for (int x = 0; x < src.width(); ++x) {
        Plan::Span& span = plan.spans[size_t(plan.across[size_t(x)].dst)];
        if (span.to == span.from) {
            span.from = x;
        }
        span.to = x + 1;
        span.w = plan.across[size_t(x)].w;
    }
    // A thread a band of at least 32 rows, at most the machine's cores and kMaxThreads.
    constexpr int kMaxThreads = 8;
    const int bands = std::max(1, std::min({IdealThreadCount(), kMaxThreads, nHeight / 32}));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    const auto band = [&](int i) {
        try {
            AverageRows<Acc>(plan, nHeight * i / bands, nHeight * (i + 1) / bands);
        } catch (...) {
            errors[size_t(i)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    int next = 1;
    try {
        for (; next < bands; ++next) {
            helpers.emplace_back(band, next);
        }
    } catch (const std::system_error&) {
        // no thread to be had: the bands not handed out are done here
    } catch (const std::bad_alloc&) {
    }
    band(0);
    for (int i = next; i < bands; ++i) {
        band(i);
    }
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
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
