#pragma once
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

// The seed of every benchmark drawing, so that all benchmarks measure the same scenes.
constexpr std::uint32_t kSeed = 20240611;

// The drawings benchmarks run over: the generator's typical one, whose opaque rectangles
// hide most of what lies beneath them; the same moved 3000 units right, off a window on the
// canvas; circles and lines only, where little hides anything; and small ones, where
// nothing does.
enum class DrawingKind
{
    Typical,
    FarAway,
    Unoccluded,
    SmallUnoccluded,
};

constexpr int kFarAwayOffset = 3000;

// One drawing per size and kind, made once and shared by every benchmark of the executable.
inline CDRAVEKDoc& Drawing(int nObjects, DrawingKind kind = DrawingKind::Typical)
{
    static std::map<std::pair<int, DrawingKind>, std::unique_ptr<CDRAVEKDoc>> s_drawings;
    std::unique_ptr<CDRAVEKDoc>& doc = s_drawings[{nObjects, kind}];
    if (!doc) {
        doc = std::make_unique<CDRAVEKDoc>();
        CDrawingGenerator gen(kSeed);
        if (kind == DrawingKind::Unoccluded) {
            gen.FillUnoccluded(*doc, nObjects);
        } else if (kind == DrawingKind::SmallUnoccluded) {
            gen.FillSmallUnoccluded(*doc, nObjects);
        } else {
            gen.Fill(*doc, nObjects);
        }
        if (kind == DrawingKind::FarAway) {
            CDrawingGenerator::Offset(*doc, CPoint(kFarAwayOffset, 0));
        }
    }
    return *doc;
}
