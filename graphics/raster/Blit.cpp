#include "raster/Blit.h"

#include <QPoint>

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
    i64 firstX = 0;
    i64 firstY = 0;
    std::vector<int> cols;
    std::vector<int> rows;
    MapAxis(visible.left, visible.right, x, firstX, cols);
    MapAxis(visible.top, visible.bottom, y, firstY, rows);
    if (cols.empty() || rows.empty()) {
        return true;
    }
    // Built apart from the source first, so a context may blit from itself.
    QImage patch(int(cols.size()), int(rows.size()), source.format());
    if (patch.isNull()) {
        return false;
    }
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(rows[r]));
        auto* out = reinterpret_cast<QRgb*>(patch.scanLine(r));
        for (int c = 0; c < int(cols.size()); ++c) {
            out[c] = in[cols[c]];
        }
    }
    painter.setCompositionMode(mode);
    painter.drawImage(QPoint(int(firstX), int(firstY)), patch);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    return true;
}
} // namespace raster
