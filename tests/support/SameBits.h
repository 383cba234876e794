#pragma once
#include "QtImages.h"

#include <QImage>

#include <cstddef>
#include <cstring>

// Whether two images hold the same format, size and 32 bits in every pixel; QImage's own
// comparison of RGB32 images looks past the fourth byte.
inline bool SameBits(const QImage& a, const QImage& b)
{
    if (a.format() != b.format() || a.size() != b.size()) {
        return false;
    }
    const size_t rowBytes = size_t(a.width()) * size_t(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Either of them one of ours.
template <class A, class B> bool SameBits(const A& a, const B& b)
{
    return SameBits(ToQImage(a), ToQImage(b));
}
