#pragma once
#include "Types.h"

// Raster operation codes for BitBlt and StretchBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;  // destination OR source
constexpr DWORD SRCAND = 0x008800C6;    // destination AND source
constexpr DWORD SRCINVERT = 0x00660046; // destination XOR source
