#pragma once
#include "Point.h"
#include "Size.h"

#include "raster/Image.h"

#include <functional>
#include <string>
#include <string_view>

class CDRAVEKDoc;
class CGraphObj;

// Turns a drawing into what the tool writes: a raster image exactly as the canvas shows
// it, a JSON description of every field, and an SVG picture of the whole canvas.
class CSceneExport
{
public:
    // The canvas as DrawScene paints it into a window of clientSize scrolled to scroll.
    static raster::Image Render(const CDRAVEKDoc& doc, const CSize& clientSize,
                                const CPoint& scroll, const CGraphObj* pSelection);

    // Takes the text as it is made, in pieces of about kTextChunk bytes, so that no more
    // than that is held at once.
    using TextSink = std::function<void(std::string_view)>;
    static constexpr size_t kTextChunk = 64 * 1024;

    // {"prototypes": {...}, "background": C, "objects": [...]}, objects from the top down.
    static void WriteJson(const CDRAVEKDoc& doc, const TextSink& sink);
    static std::string ToJson(const CDRAVEKDoc& doc);

    // The 1000 x 1000 canvas, background first and objects from the bottom up.
    static void WriteSvg(const CDRAVEKDoc& doc, const TextSink& sink);
    static std::string ToSvg(const CDRAVEKDoc& doc);

    // The canvas' size in units.
    static constexpr int kCanvasSize = 1000;
};
