#pragma once
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"

#include <cstdint>
#include <map>
#include <memory>

// The seed of every benchmark drawing, so that all benchmarks measure the same scenes.
constexpr std::uint32_t kSeed = 20240611;

// One drawing per size, made once and shared by every benchmark of the executable.
inline CDRAVEKDoc& Drawing(int nObjects)
{
    static std::map<int, std::unique_ptr<CDRAVEKDoc>> s_drawings;
    std::unique_ptr<CDRAVEKDoc>& doc = s_drawings[nObjects];
    if (!doc) {
        doc = std::make_unique<CDRAVEKDoc>();
        CDrawingGenerator(kSeed).Fill(*doc, nObjects);
    }
    return *doc;
}
