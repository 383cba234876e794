/*
 * Maps between a viewport's logical coordinates and canvas units by way of device pixels: add the
 * offset, multiply by the ratio, subtract the device origin, then divide by the unit size. The
 * inverse mappings run the same chain backwards. Ratio, unit, offset and origin are set at
 * construction and only read afterwards, so an object describes the viewport as it stood then and
 * must be rebuilt after a move or a ratio change.
 */
#include "CanvasScale.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// A position that names a device pixel's edge exactly may come back a hair below it from
// the division by the ratio; it still means that pixel.
constexpr double kEdgeSlack = 1e-6;

// Rounds toward minus infinity, where plain division truncates toward zero. A pixel just left of
// the viewport then gets its own unit: -1 by 2 gives quotient 0, remainder -1, result -1.
long long FloorDiv(long long a, long long b)
{
    const long long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long long CeilDiv(long long a, long long b)
{
    return -FloorDiv(-a, b);
}

LONG ToLong(long long v)
{
    return LONG(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
} // namespace

// A zero, negative or NaN ratio becomes 1, so the mappings can divide by it.
CCanvasScale::CCanvasScale(double ratio, const QPoint& offset)
    : m_ratio(ratio > 0 ? ratio : 1.0), m_offset(offset)
{
    // Ratio 1.25 gives 1 and 1.5 gives 2; the lower bound keeps a ratio under 0.5 from producing a
    // zero divisor.
    m_unit = std::max(1, int(std::lround(m_ratio)));
    // The paint engine rounds a widget's translation to whole device pixels this way.
    m_originX = std::llround(offset.x() * m_ratio);
    m_originY = std::llround(offset.y() * m_ratio);
}

CCanvasScale CCanvasScale::Of(const QWidget* viewport)
{
    const QWidget* window = viewport->window();
    return CCanvasScale(viewport->devicePixelRatioF(), viewport->mapTo(window, QPoint(0, 0)));
}

long long CCanvasScale::DevicePixel(double logical, int offset, long long origin) const
{
    return (long long)std::floor((logical + offset) * m_ratio - double(origin) + kEdgeSlack);
}

CPoint CCanvasScale::ClientAt(const QPointF& logical) const
{
    return CPoint(ToLong(FloorDiv(DevicePixel(logical.x(), m_offset.x(), m_originX), m_unit)),
                  ToLong(FloorDiv(DevicePixel(logical.y(), m_offset.y(), m_originY), m_unit)));
}

QPointF CCanvasScale::LogicalCentreOf(const CPoint& client) const
{
    if (IsIdentity()) {
        return QPointF(client.x, client.y);
    }
    // Aiming at the middle makes ClientAt return the same unit: at ratio 1.5, offset 0, unit 1
    // maps to (2 + 1) / 1.5 = 2, which is device pixel 3, unit 1.
    const double half = m_unit / 2.0;
    return QPointF((double(m_originX) + double(client.x) * m_unit + half) / m_ratio - m_offset.x(),
                   (double(m_originY) + double(client.y) * m_unit + half) / m_ratio - m_offset.y());
}

CRect CCanvasScale::ClientCovering(const QRect& logical) const
{
    if (IsIdentity()) {
        return CRect(logical.left(), logical.top(), logical.left() + logical.width(),
                     logical.top() + logical.height());
    }
    auto first = [this](int v, int offset, long long origin) {
        const long long device = (long long)std::floor((v + offset) * m_ratio) - origin;
        return FloorDiv(device, m_unit);
    };
    auto past = [this](int v, int offset, long long origin) {
        const long long device = (long long)std::ceil((v + offset) * m_ratio) - origin;
        return CeilDiv(device, m_unit);
    };
    // Left plus width is the exclusive edge, since QRect::right() is one less. At ratio 1.5,
    // offset 0, logical 1 to 3 becomes units 0 to 3.
    return CRect(ToLong(first(logical.left(), m_offset.x(), m_originX)),
                 ToLong(first(logical.top(), m_offset.y(), m_originY)),
                 ToLong(past(logical.left() + logical.width(), m_offset.x(), m_originX)),
                 ToLong(past(logical.top() + logical.height(), m_offset.y(), m_originY)));
}

QRect CCanvasScale::LogicalCovering(const CRect& client) const
{
    if (IsIdentity()) {
        return QRect(client.left, client.top, client.Width(), client.Height());
    }
    // One logical pixel more on each side: Qt rounds an update rectangle to device pixels
    // its own way, and a repaint a little too large costs nothing visible.
    auto from = [this](long long unit, int offset, long long origin) {
        return (long long)std::floor(double(origin + unit * m_unit) / m_ratio) - offset - 1;
    };
    auto to = [this](long long unit, int offset, long long origin) {
        return (long long)std::ceil(double(origin + unit * m_unit) / m_ratio) - offset + 1;
    };
    const long long l = from(client.left, m_offset.x(), m_originX);
    const long long t = from(client.top, m_offset.y(), m_originY);
    const long long r = to(client.right, m_offset.x(), m_originX);
    const long long b = to(client.bottom, m_offset.y(), m_originY);
    // Halved limits keep position plus size within an int.
    return QRect(int(std::clamp<long long>(l, INT32_MIN / 2, INT32_MAX / 2)),
                 int(std::clamp<long long>(t, INT32_MIN / 2, INT32_MAX / 2)),
                 int(std::clamp<long long>(r - l, 0, INT32_MAX / 2)),
                 int(std::clamp<long long>(b - t, 0, INT32_MAX / 2)));
}

int CCanvasScale::WholeUnits(int logicalExtent) const
{
    if (IsIdentity()) {
        return logicalExtent;
    }
    return int(std::floor(logicalExtent * m_ratio / m_unit + kEdgeSlack));
}

int CCanvasScale::CoveringUnits(int logicalExtent) const
{
    if (IsIdentity()) {
        return logicalExtent;
    }
    // The slack is subtracted here so that an exact quotient computed a hair high does not gain a
    // unit. At ratio 1.5, extent 101 is 75.75 units: 76 cover it, 75 fit.
    return int(std::ceil(logicalExtent * m_ratio / m_unit - kEdgeSlack));
}
