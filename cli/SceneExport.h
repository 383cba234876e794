#pragma once
#include "Point.h"
#include "Size.h"

#include <QByteArray>
#include <QImage>

#include <string>

class CDRAVEKDoc;
class CGraphObj;

// Turns a drawing into what the tool writes: a raster image exactly as the canvas shows
// it, a JSON description of every field, and an SVG picture of the whole canvas.
class CSceneExport
{
public:
    // The canvas as DrawScene paints it into a window of clientSize scrolled to scroll.
    static QImage Render(const CDRAVEKDoc& doc, const CSize& clientSize, const CPoint& scroll,
                         CGraphObj* pSelection);

    // {"prototypes": {...}, "background": C, "objects": [...]}, objects from the top down.
    static std::string ToJson(const CDRAVEKDoc& doc);

    // The 1000 x 1000 canvas, background first and objects from the bottom up.
    static QByteArray ToSvg(const CDRAVEKDoc& doc);

    // The canvas' size in units.
    static constexpr int kCanvasSize = 1000;
};
