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

// The destination rows [d0, d1). Source rows are taken in order and added down, each with
// its share, into the column sums of the one or two destination rows it reaches, a plane a
// channel so that the compiler can vectorise it; once no later row reaches a destination
// row, its column sums are added across with their shares and divided by the area a
// destination pixel covers. Acc must hold a channel's sum over the whole source and half
// that many more: 255.5 * sw * sh.
template <class Acc> class CRowAverager
{
public:
    CRowAverager(const Plan& plan, int d0, int d1)
        : m_plan(plan), m_sw(size_t(plan.src.width())), m_d(d0), m_d1(d1), m_cur(m_sw * 3),
          m_next(m_sw * 3)
    {
    }

    void Run()
    {
        const int sh = m_plan.src.height();
        const auto nHeight = Acc(m_plan.dst.height());
        for (int y = 0; y < sh && m_d < m_d1; ++y) {
            const Share& s = m_plan.down[size_t(y)];
            if (s.dst + 1 < m_d) {
                continue;
            }
            while (s.dst > m_d && m_d < m_d1) {
                Finish();
            }
            if (m_d >= m_d1) {
                break;
            }
            const Acc rest = nHeight - Acc(s.w);
            // Here s.dst is m_d, or m_d - 1 when only the rest of the row reaches the band.
            if (s.dst == m_d) {
                AddDown(y, Acc(s.w), m_cur);
                if (rest != 0 && m_d + 1 < m_d1) {
                    AddDown(y, rest, m_next);
                }
            } else if (rest != 0) {
                AddDown(y, rest, m_cur);
            }
        }
        while (m_d < m_d1) {
            Finish();
        }
    }

private:
    void AddDown(int y, Acc w, std::vector<Acc>& sums) const
    {
        const auto* line = reinterpret_cast<const raster::Rgb*>(m_plan.src.constScanLine(y));
        Acc* r = sums.data();
        Acc* g = r + m_sw;
        Acc* b = g + m_sw;
        for (size_t x = 0; x < m_sw; ++x) {
            const raster::Rgb p = line[x];
            r[x] += Acc((p >> 16) & 0xFF) * w;
            g[x] += Acc((p >> 8) & 0xFF) * w;
            b[x] += Acc(p & 0xFF) * w;
        }
    }

    // Destination row m_d is complete: across, divided, written; the next row's sums
    // become the current ones.
    void Finish()
    {
        const auto nWidth = Acc(m_plan.dst.width());
        const Acc total = Acc(m_plan.src.width()) * Acc(m_plan.src.height());
        raster::Rgb* out = m_plan.out + m_plan.outStride * m_d;
        Acc carry[3] = {0, 0, 0};
        for (size_t d = 0; d < m_plan.spans.size(); ++d) {
            const Plan::Span& span = m_plan.spans[d];
            int mean[3];
            for (int c = 0; c < 3; ++c) {
                const Acc* col = m_cur.data() + m_sw * size_t(c);
                Acc a = carry[c];
                carry[c] = 0;
                if (span.to > span.from) {
                    Acc whole = 0;
                    for (int x = span.from; x < span.to - 1; ++x) {
                        whole += col[x];
                    }
                    const Acc last = col[span.to - 1];
                    a += whole * nWidth + last * Acc(span.w);
                    carry[c] = last * (nWidth - Acc(span.w));
                }
                mean[c] = int((a + total / 2) / total);
            }
            out[d] = raster::MakeRgb(mean[0], mean[1], mean[2]);
        }
        std::swap(m_cur, m_next);
        std::fill(m_next.begin(), m_next.end(), Acc(0));
        ++m_d;
    }

    const Plan& m_plan;
    const size_t m_sw;
    int m_d;
    const int m_d1;
    std::vector<Acc> m_cur, m_next; // column sums of rows m_d and m_d + 1, planes r, g, b
};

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
            CRowAverager<Acc>(plan, nHeight * i / bands, nHeight * (i + 1) / bands).Run();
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
