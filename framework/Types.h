#pragma once
// The fixed-width vocabulary the model code is written in: the same widths the
// drawing files were written with on the original 32-bit machine.
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using LPCTSTR = const char*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A colour as 0x00BBGGRR.
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c)
{
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    return BYTE((c >> 16) & 0xFF);
}

// Narrows a 64-bit intermediate the way 32-bit two's-complement arithmetic wraps.
constexpr LONG WrapToLong(std::int64_t v)
{
    return LONG(std::uint32_t(std::uint64_t(v)));
}

// 128-bit integers for sums of products of 64-bit values, which can take 66 bits.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// The exact product of two 64-bit values. Multiplied unsigned: the bits are the same, and
// no signed 128-bit multiplication needs a run-time helper under the sanitizers.
inline Int128 MulExact(std::int64_t a, std::int64_t b)
{
    return Int128(UInt128(Int128(a)) * UInt128(Int128(b)));
}
