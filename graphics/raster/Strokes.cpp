#include "raster/Strokes.h"

#include "raster/Clipping.h"
#include "raster/LineStepper.h"

#include <QLineF>
#include <QRectF>

#include <cstddef>

namespace raster {
// Wide pens have round caps and joins: a stroke along the edge of the clip window reaches
// half the widest pen beyond it, which must stay out of the painted area.
static_assert(kMaxPenWidth / 2 < kSafeMargin);

void StrokeLine(const SpanSurface& surface, const PenInfo& pen, i64 x0, i64 y0, i64 x1, i64 y1,
                const Extent& area)
{
    if (pen.cosmetic) {
        i64 phase = 0;
        CosmeticLine(surface, pen, x0, y0, x1, y1, area, phase);
        return;
    }
    PointD a{double(x0) + 0.5, double(y0) + 0.5};
    PointD b{double(x1) + 0.5, double(y1) + 0.5};
    if (ClipSegment(a, b, Inflate(area, kSafeMargin))) {
        surface.Painter().setPen(MakeWidePen(pen));
        surface.Painter().drawLine(QLineF(a.x, a.y, b.x, b.y));
    }
}

void StrokeRectangle(const SpanSurface& surface, const PenInfo& pen, const Extent& box,
                     const Extent& area)
{
    const i64 l = box.left;
    const i64 t = box.top;
    const i64 r = box.right;
    const i64 b = box.bottom;
    if (pen.cosmetic && pen.dash == nullptr) {
        Fill(surface, Extent{l, t, r, t + 1}, area, pen.color);
        Fill(surface, Extent{l, b - 1, r, b}, area, pen.color);
        Fill(surface, Extent{l, t, l + 1, b}, area, pen.color);
        Fill(surface, Extent{r - 1, t, r, b}, area, pen.color);
    } else if (pen.cosmetic) {
        i64 phase = 0;
        CosmeticLine(surface, pen, l, t, r - 1, t, area, phase);
        CosmeticLine(surface, pen, r - 1, t, r - 1, b - 1, area, phase);
        CosmeticLine(surface, pen, r - 1, b - 1, l, b - 1, area, phase);
        CosmeticLine(surface, pen, l, b - 1, l, t, area, phase);
        if (r - l == 1 && b - t == 1) {
            Fill(surface, Extent{l, t, r, b}, area, pen.color);
        }
    } else {
        QPainter& painter = surface.Painter();
        painter.setPen(MakeWidePen(pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRectF(double(l) + 0.5, double(t) + 0.5, double(r - l - 1), double(b - t - 1)));
    }
}

void StrokePolygon(const SpanSurface& surface, const PenInfo& pen, const std::vector<i64>& xs,
                   const std::vector<i64>& ys, const QPolygonF& shape, const Extent& area)
{
    if (pen.cosmetic) {
        const std::size_t count = xs.size();
        i64 phase = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t j = (i + 1) % count;
            CosmeticLine(surface, pen, xs[i], ys[i], xs[j], ys[j], area, phase);
        }
    } else if (shape.size() >= 2) {
        QPainter& painter = surface.Painter();
        painter.setPen(MakeWidePen(pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(shape);
    }
}
} // namespace raster
