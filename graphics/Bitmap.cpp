#include "Bitmap.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {
constexpr std::ptrdiff_t kHugePage = std::ptrdiff_t(2) << 20;

// A new RGB32 image. A large one is written whole soon after (filled, then painted), so
// it is put on huge-page boundaries and the kernel asked to back it with huge pages: a
// few page faults instead of one for every 4 KB.
raster::Image NewImage(int nWidth, int nHeight)
{
    const std::ptrdiff_t bytesPerLine = std::ptrdiff_t(nWidth) * 4;
    const std::ptrdiff_t bytes = bytesPerLine * nHeight;
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage && bytes <= (std::ptrdiff_t(1) << 30)) {
        const size_t size = size_t((bytes + kHugePage - 1) / kHugePage * kHugePage);
        void* pBits = std::aligned_alloc(size_t(kHugePage), size);
        if (pBits != nullptr) {
            ::madvise(pBits, size, MADV_HUGEPAGE); // only advice: failing changes nothing
            return raster::Image::Adopt(static_cast<std::uint32_t*>(pBits), nWidth, nHeight,
                                        raster::Image::Format_RGB32,
                                        [](std::uint32_t* p) { std::free(p); });
        }
    }
#endif
    return raster::Image(nWidth, nHeight, raster::Image::Format_RGB32);
}
} // namespace

CBitmap::~CBitmap()
{
    // A context painting into m_image must stop before the image goes.
    ReleaseFromDCs();
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* /*pDC*/, int nWidth, int nHeight)
{
    if (IsSelected() || nWidth < 0 || nHeight < 0 || nWidth > kMaxDimension ||
        nHeight > kMaxDimension) {
        return FALSE;
    }
    if (nWidth == 0 || nHeight == 0) {
        nWidth = 1;
        nHeight = 1;
    }
    raster::Image image = NewImage(nWidth, nHeight);
    if (image.isNull()) {
        return FALSE;
    }
    image.fill(0xFF000000u);
    m_image = image;
    m_bCreated = TRUE;
    return TRUE;
}

BOOL CBitmap::Attach(const raster::Image& image)
{
    if (IsSelected() || image.isNull()) {
        return FALSE;
    }
    if (image.format() != raster::Image::Format_RGB32) {
        return FALSE;
    }
    m_image = image;
    m_bCreated = TRUE;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* pBitmap) const
{
    if (pBitmap == nullptr || !m_bCreated || m_image.isNull()) {
        return 0;
    }
    pBitmap->bmType = 0;
    pBitmap->bmWidth = m_image.width();
    pBitmap->bmHeight = m_image.height();
    pBitmap->bmWidthBytes = LONG(m_image.bytesPerLine());
    pBitmap->bmPlanes = 1;
    pBitmap->bmBitsPixel = 32;
    return int(sizeof(BITMAP));
}

void CBitmap::ReleaseResource()
{
    m_image = raster::Image();
}
