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
// The direct path composes as if in the same strips, as the painter treats a strip of one
// pixel apart.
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

void DrawThroughPainter(QPainter& painter, BlitOp op, const QPoint& at, const QImage& image,
                        const QRect& from)
{
    painter.setCompositionMode(CompositionModeOf(op));
    DrawImageInStrips(painter, at, image, from);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Only these two are read as rows of 32-bit pixels.
bool IsComposable(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

SourceRows RowsOf(const QImage& image)
{
    return SourceRows{reinterpret_cast<const Pixel*>(image.constBits()),
                      image.bytesPerLine() / i64(sizeof(Pixel)),
                      image.format() == QImage::Format_RGB32};
}

PixelRows At(const PixelRows& rows, i64 x, i64 y)
{
    return PixelRows{rows.bits + y * rows.stride + x, rows.stride};
}

// Maps both axes over the visible part and has draw put the sampled pixels, (cols[c],
// rows[r]) at (left + c, top + r).
template <class Draw>
bool SampledBlit(const Extent& visible, const BlitAxis& x, const BlitAxis& y, const Draw& draw)
{
    i64 left = 0;
    i64 top = 0;
    std::vector<int> cols;
    std::vector<int> rows;
    MapAxis(visible.left, visible.right, x, left, cols);
    MapAxis(visible.top, visible.bottom, y, top, rows);
    if (cols.empty() || rows.empty()) {
        return true;
    }
    return draw(cols, rows, left, top);
}
} // namespace

QPainter::CompositionMode CompositionModeOf(BlitOp op)
{
    switch (op) {
    case BlitOp::And:
        return QPainter::RasterOp_SourceAndDestination;
    case BlitOp::Or:
        return QPainter::RasterOp_SourceOrDestination;
    case BlitOp::Xor:
        return QPainter::RasterOp_SourceXorDestination;
    case BlitOp::Copy:
        break;
    }
    return QPainter::CompositionMode_Source;
}

bool StretchBlit(QPainter& painter, const PixelRows& direct, BlitOp op, const Extent& visible,
                 const BlitAxis& x, const BlitAxis& y, const QImage& source)
{
    const bool composed = direct.bits != nullptr && IsComposable(source);
    // Unscaled from another image (a composed scene onto the window): pixel i samples
    // source pixel srcOrigin + i, so the part in the source is one rectangle, drawn
    // straight from it. A blit within one image still goes through a copy.
    const QPaintDevice* target = painter.device();
    const bool sameImage =
        (target != nullptr && target->devType() == QInternal::Image &&
         static_cast<const QImage*>(target)->constBits() == source.constBits()) ||
        (direct.bits != nullptr &&
         direct.bits == reinterpret_cast<const Pixel*>(source.constBits()));
    if (x.n == x.srcN && y.n == y.srcN && !sameImage) {
        const i64 left = std::max(visible.left, x.origin - x.srcOrigin);
        const i64 right = std::min(visible.right, x.origin - x.srcOrigin + x.limit);
        const i64 top = std::max(visible.top, y.origin - y.srcOrigin);
        const i64 bottom = std::min(visible.bottom, y.origin - y.srcOrigin + y.limit);
        if (left >= right || top >= bottom) {
            return true;
        }
        const i64 fromX = left - x.origin + x.srcOrigin;
        const i64 fromY = top - y.origin + y.srcOrigin;
        if (composed) {
            ComposeBlock(op, RowsOf(source), fromX, fromY, right - left, bottom - top, kStripRows,
                         At(direct, left, top));
        } else {
            DrawThroughPainter(painter, op, QPoint(int(left), int(top)), source,
                               QRect(int(fromX), int(fromY), int(right - left), int(bottom - top)));
        }
        return true;
    }
    if (composed && !sameImage) {
        return SampledBlit(
            visible, x, y,
            [&](const std::vector<int>& cols, const std::vector<int>& rows, i64 left, i64 top) {
                ComposeSampled(op, RowsOf(source), cols.data(), rows.data(), i64(cols.size()),
                               i64(rows.size()), kStripRows, At(direct, left, top));
                return true;
            });
    }
    // Built apart from the source first, so a context may blit from itself.
    return SampledBlit(
        visible, x, y,
        [&](const std::vector<int>& cols, const std::vector<int>& rows, i64 left, i64 top) {
            QImage patch(int(cols.size()), int(rows.size()), source.format());
            if (patch.isNull()) {
                return false;
            }
            const PixelRows out{reinterpret_cast<Pixel*>(patch.bits()),
                                patch.bytesPerLine() / i64(sizeof(Pixel))};
            Gather(RowsOf(source), cols.data(), rows.data(), i64(cols.size()), i64(rows.size()),
                   out);
            if (composed) {
                ComposeBlock(op, RowsOf(patch), 0, 0, patch.width(), patch.height(), kStripRows,
                             At(direct, left, top));
            } else {
                DrawThroughPainter(painter, op, QPoint(int(left), int(top)), patch, patch.rect());
            }
            return true;
        });
}

bool StretchBlit(QPainter& painter, const PixelRows& direct, BlitOp op, const Extent& visible,
                 const BlitAxis& x, const BlitAxis& y, const BlitSampler& source)
{
    return SampledBlit(
        visible, x, y,
        [&](const std::vector<int>& cols, const std::vector<int>& rows, i64 left, i64 top) {
            QImage patch(int(cols.size()), int(rows.size()), QImage::Format_RGB32);
            if (patch.isNull() || !source(cols, rows, patch)) {
                return false;
            }
            // A patch given another shape or format by the source goes as it is to the painter.
            if (direct.bits != nullptr && IsComposable(patch) &&
                patch.width() == int(cols.size()) && patch.height() == int(rows.size())) {
                ComposeBlock(op, RowsOf(patch), 0, 0, patch.width(), patch.height(), kStripRows,
                             At(direct, left, top));
            } else {
                DrawThroughPainter(painter, op, QPoint(int(left), int(top)), patch, patch.rect());
            }
            return true;
        });
}
} // namespace raster
