#pragma once
#include "Point.h"
#include "Rect.h"

#include <QPointF>
#include <QRect>

class QWidget;

// How the canvas lies on the screen's device pixels. One canvas unit is a square of whole
// device pixels, the device pixel ratio rounded (at least 1), laid out from the device pixel
// where the viewport begins: every one-unit line is then equally wide and every handle
// square, at any ratio. The rest of the window follows Qt's own scaling.
//
// The view's client coordinates are these units. At a ratio of 1 a unit is a logical pixel
// and every mapping here is the identity, so the view paints and hits as it always did.
class CCanvasScale
{
public:
    CCanvasScale() = default;
    // ratio: the viewport's device pixel ratio; offset: where the viewport lies in its
    // top-level window, in logical pixels (its device origin is that scaled and rounded,
    // as the paint engine places it).
    CCanvasScale(double ratio, const QPoint& offset);
    static CCanvasScale Of(const QWidget* viewport);

    bool IsIdentity() const { return m_ratio == 1.0; }
    double Ratio() const { return m_ratio; }
    // Device pixels a unit is wide and tall.
    int UnitPixels() const { return m_unit; }

    // The client unit under a point in the viewport's logical coordinates: the unit of the
    // device pixel the point lies in.
    CPoint ClientAt(const QPointF& logical) const;
    // The centre of a client unit, in the viewport's logical coordinates.
    QPointF LogicalCentreOf(const CPoint& client) const;
    // The client units a logical rectangle touches.
    CRect ClientCovering(const QRect& logical) const;
    // A logical rectangle holding every device pixel of the client units.
    QRect LogicalCovering(const CRect& client) const;
    // Units that fit wholly in a logical extent; units needed to cover it.
    int WholeUnits(int logicalExtent) const;
    int CoveringUnits(int logicalExtent) const;

private:
    // Device pixel (from the viewport's device origin) under a logical coordinate.
    long long DevicePixel(double logical, int offset, long long origin) const;

    double m_ratio = 1.0;
    int m_unit = 1;
    QPoint m_offset;
    long long m_originX = 0; // the viewport's device origin in its window
    long long m_originY = 0;
};
