#include "raster/Blit.h"

#include <QPaintDevice>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <vector>

namespace raster {
namespace {
// The samples of the destination pixels from..to-1 that lie in the source, and firstOut,
// the first destination pixel that has one. The mapping is monotonic, so those pixels are
// one run.
void MapAxis(i64 from, i64 to, const BlitAxis& axis, i64& firstOut, std::vector<int>& samples)
{
    for (i64 d = from; d < to; ++d) {
        const i64 i = d - axis.origin;
        const i64 s =
            axis.srcOrigin + i64((__int128(2) * i + 1) * axis.srcN / (__int128(2) * axis.n));
        if (s >= 0 && s < axis.limit) {
            if (samples.empty()) {
                firstOut = d;
            }
            samples.push_back(int(s));
        } else if (!samples.empty()) {
            break;
        }
    }
}

// Qt hands a blend of about 96 rows or more to its thread pool and waits for the pieces;
// a pool that cannot start a thread (no memory left for its stack) never finishes them, and
// the paint waits for ever. Strips of 64 rows stay on the calling thread, same pixels.
constexpr int kQtPoolRows = 96;
constexpr int kStripRows = 64;
static_assert(kStripRows < kQtPoolRows);

void DrawImageInStrips(QPainter& painter, const QPoint& at, const QImage& image, const QRect& from)
{
    for (int y = 0; y < from.height(); y += kStripRows) {
        const int rows = std::min(kStripRows, from.height() - y);
        painter.drawImage(QPoint(at.x(), at.y() + y), image,
                          QRect(from.x(), from.y() + y, from.width(), rows));
    }
}

// Maps both axes over the visible part, has fill give the pixels sampled, and draws them.
template <class Fill>
bool SampledBlit(QPainter& painter, QPainter::CompositionMode mode, const Extent& visible,
                 const BlitAxis& x, const BlitAxis& y, QImage::Format format, const Fill& fill)
{
    i64 firstX = 0;
    i64 firstY = 0;
    std::vector<int> cols;
    std::vector<int> rows;
    MapAxis(visible.left, visible.right, x, firstX, cols);
    MapAxis(visible.top, visible.bottom, y, firstY, rows);
    if (cols.empty() || rows.empty()) {
        return true;
    }
    QImage patch(int(cols.size()), int(rows.size()), format);
    if (patch.isNull() || !fill(cols, rows, patch)) {
        return false;
    }
    painter.setCompositionMode(mode);
    DrawImageInStrips(painter, QPoint(int(firstX), int(firstY)), patch, patch.rect());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}
} // namespace

bool CompositionModeOf(DWORD rop, QPainter::CompositionMode& mode)
{
    switch (rop) {
    case SRCCOPY:
        mode = QPainter::CompositionMode_Source;
        return true;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        return true;
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        return true;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        return true;
    default:
        return false;
    }
}

bool StretchBlit(QPainter& painter, QPainter::CompositionMode mode, const Extent& visible,
                 const BlitAxis& x, const BlitAxis& y, const QImage& source)
{
    // Unscaled from another image (a composed scene onto the window): pixel i samples
    // source pixel srcOrigin + i, so the part in the source is one rectangle, drawn
    // straight from it. A blit within one image still goes through a copy.
    const QPaintDevice* target = painter.device();
    const bool sameImage = target != nullptr && target->devType() == QInternal::Image &&
                           static_cast<const QImage*>(target)->constBits() == source.constBits();
    if (x.n == x.srcN && y.n == y.srcN && !sameImage) {
        const i64 left = std::max(visible.left, x.origin - x.srcOrigin);
        const i64 right = std::min(visible.right, x.origin - x.srcOrigin + x.limit);
        const i64 top = std::max(visible.top, y.origin - y.srcOrigin);
        const i64 bottom = std::min(visible.bottom, y.origin - y.srcOrigin + y.limit);
        if (left >= right || top >= bottom) {
            return true;
        }
        const QRect from(int(left - x.origin + x.srcOrigin), int(top - y.origin + y.srcOrigin),
                         int(right - left), int(bottom - top));
        painter.setCompositionMode(mode);
        DrawImageInStrips(painter, QPoint(int(left), int(top)), source, from);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    // Built apart from the source first, so a context may blit from itself.
    return SampledBlit(
        painter, mode, visible, x, y, source.format(),
        [&source](const std::vector<int>& cols, const std::vector<int>& rows, QImage& patch) {
            for (int r = 0; r < int(rows.size()); ++r) {
                const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(rows[r]));
                auto* out = reinterpret_cast<QRgb*>(patch.scanLine(r));
                for (int c = 0; c < int(cols.size()); ++c) {
                    out[c] = in[cols[c]];
                }
            }
            return true;
        });
}

bool StretchBlit(QPainter& painter, QPainter::CompositionMode mode, const Extent& visible,
                 const BlitAxis& x, const BlitAxis& y, const BlitSampler& source)
{
    return SampledBlit(painter, mode, visible, x, y, QImage::Format_RGB32, source);
}
} // namespace raster
