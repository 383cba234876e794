#pragma once
#include <cstdint>

// A pixel's colour as images hold it: 0xAARRGGBB.
namespace raster {
using Rgb = std::uint32_t;

constexpr Rgb MakeRgb(int r, int g, int b)
{
    return 0xFF000000u | (Rgb(r & 0xFF) << 16) | (Rgb(g & 0xFF) << 8) | Rgb(b & 0xFF);
}
constexpr int Red(Rgb c)
{
    return int((c >> 16) & 0xFF);
}
constexpr int Green(Rgb c)
{
    return int((c >> 8) & 0xFF);
}
constexpr int Blue(Rgb c)
{
    return int(c & 0xFF);
}
constexpr int Alpha(Rgb c)
{
    return int(c >> 24);
}
} // namespace raster
