#pragma once
#include "raster/Image.h"

class CDRAVEKDoc;

// The preview a file manager shows: the whole canvas with its background, scaled down.
class CThumbnail
{
public:
    static constexpr int kDefaultSize = 256;
    // The largest side a caller may ask for; the image itself is never larger than the canvas.
    static constexpr int kMaxSize = 16384;

    // The 1000 x 1000 canvas fitted into nSize x nSize, each pixel the mean colour of the
    // area of the canvas it covers; a canvas that
    // already fits is returned at its own size, since enlarging adds nothing.
    static raster::Image Render(const CDRAVEKDoc& doc, int nSize);
};
