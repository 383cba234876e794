#pragma once
#include "Point.h"
#include "Types.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class CDRAVEKDoc;
class CGraphObj;
class CPicture;

// Makes reproducible drawings for tests and benchmarks: a mix of the five kinds of object
// (pictures rarer, since each carries about 3 KB of picture data), sized like the
// prototypes, coloured from the nine colours of the colour bar and others, spread over the
// 1000 x 1000 canvas. The same seed always gives the same drawing.
//
// Picture objects share a few 32 x 32 pictures, as those of a drawing read from a file
// whose users placed the same pictures many times do.
class CDrawingGenerator
{
public:
    explicit CDrawingGenerator(std::uint32_t seed);

    // Starts a new drawing in doc and stacks nObjects objects on it, each new one on top.
    void Fill(CDRAVEKDoc& doc, int nObjects);
    // The same with circles and lines only, of the same sizes: no rectangle hides what lies
    // beneath, only the larger discs hide some tiles of the index wholly.
    void FillUnoccluded(CDRAVEKDoc& doc, int nObjects);
    // The same with small discs (radius 2-12) and short lines (up to 20 units each way),
    // none large enough to hide a tile of the index: the drawing the covers cannot serve.
    void FillSmallUnoccluded(CDRAVEKDoc& doc, int nObjects);
    // Moves every object of doc's stack by offset, behind the index's back: only for a
    // drawing just filled, before anything has queried it.
    static void Offset(CDRAVEKDoc& doc, const CPoint& offset);
    // One object of a random kind; the caller owns it.
    CGraphObj* MakeObject();

    // A uniform integer in [lo, hi].
    int Uniform(int lo, int hi);
    // A point of the canvas, or up to margin beyond its edges.
    CPoint RandomPoint(int margin = 0);
    COLORREF RandomColor();

    // Out of a hundred objects, how many are pictures.
    static constexpr int kPicturePercent = 2;
    static constexpr int kPictureVariants = 6;
    static constexpr int kCanvasSide = 1000;

private:
    CGraphObj* MakeRect();
    CGraphObj* MakeCircle();
    CGraphObj* MakeLine();
    CGraphObj* MakeTriangle();
    CGraphObj* MakePicture();

    std::mt19937 m_engine;
    std::vector<std::shared_ptr<CPicture>> m_pictures;
};
