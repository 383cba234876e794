#pragma once
#include "raster/Extent.h"
#include "raster/PolygonFill.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Where the raster primitives' pixels go, and the solid-span writer.
//
// Given the image that a context's own painter paints, solid spans are written straight
// into its rows: QPainter's cost per call outweighs the short spans drawn here. Without
// one they are filled through the painter. Both ways give the same pixels, as an own
// painter has no transform, its clip is the paint area that every span is cut to, and the
// colours are opaque.
//
// A SpanSurface holds only the painter and the image's rows it was made with. Direct
// writes touch no pixel outside the spans asked for and no other state; going through the
// painter changes the painter's pen and brush.
namespace raster {
// Only for extents already cut down to the device.
inline QRect ToQRect(const Extent& e)
{
    return QRect(int(e.left), int(e.top), int(e.right - e.left), int(e.bottom - e.top));
}

// Sets n pixels from p to color, four a store: the spans drawn are mostly a few dozen
// pixels, which a loop of single stores fills at a quarter of the speed.
inline void FillPixels(QRgb* p, i64 n, QRgb color)
{
    using Quad = std::uint32_t __attribute__((vector_size(16)));
    const Quad quad = {color, color, color, color};
    i64 i = 0;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(p + i, &quad, sizeof quad);
    }
    for (; i < n; ++i) {
        p[i] = color;
    }
}

class SpanSurface
{
public:
    // image: the one the context's own painter paints, or null to fill through the painter.
    SpanSurface(QPainter& painter, const QImage* image) : m_painter(painter)
    {
        if (image != nullptr) {
            // constBits: the image must not detach from the buffer the painter holds.
            m_bits = const_cast<uchar*>(image->constBits());
            m_stride = image->bytesPerLine();
            m_device = Extent{0, 0, image->width(), image->height()};
        }
    }

    QPainter& Painter() const { return m_painter; }
    bool IsDirect() const { return m_bits != nullptr; }
    // Direct surfaces only; y lies in the paint area.
    QRgb* Row(i64 y) const { return reinterpret_cast<QRgb*>(m_bits + y * m_stride); }
    // Direct surfaces only: pixels from one row to the next, for walks across rows.
    i64 RowPixels() const { return m_stride / i64(sizeof(QRgb)); }

    // e lies inside the paint area and is not empty.
    void FillRect(const Extent& e, QRgb color) const
    {
        if (m_bits == nullptr) {
            m_painter.fillRect(ToQRect(e), QColor(color));
            return;
        }
        for (i64 y = e.top; y < e.bottom; ++y) {
            FillPixels(Row(y) + e.left, e.right - e.left, color);
        }
    }

    // The even-odd fill of shape, cut down to just beyond area, the paint area. Direct
    // surfaces scan-convert it themselves, to the painter's pixels.
    void FillPolygon(const QPolygonF& shape, const Extent& area, QRgb color) const
    {
        if (m_bits == nullptr) {
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(QColor(color));
            m_painter.drawPolygon(shape, Qt::OddEvenFill);
            return;
        }
        std::vector<PointD> pts;
        pts.reserve(std::size_t(shape.size()));
        for (const QPointF& p : shape) {
            pts.push_back(PointD{p.x(), p.y()});
        }
        std::vector<Run> runs;
        PolygonRuns(pts.data(), pts.size(), m_device, area, runs);
        for (const Run& run : runs) {
            FillPixels(Row(run.y) + run.left, run.right - run.left, color);
        }
    }

private:
    QPainter& m_painter;
    uchar* m_bits = nullptr;
    i64 m_stride = 0;
    Extent m_device;
};

// Fills the part of e inside area; e may reach anywhere.
inline void Fill(const SpanSurface& surface, const Extent& e, const Extent& area, QRgb color)
{
    const Extent visible = Intersect(e, area);
    if (!IsEmpty(visible)) {
        surface.FillRect(visible, color);
    }
}
} // namespace raster
