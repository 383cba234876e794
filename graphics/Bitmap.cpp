#include "Bitmap.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {
constexpr qsizetype kHugePage = qsizetype(2) << 20;

// A new RGB32 image. A large one is written whole soon after (filled, then painted), so
// it is put on huge-page boundaries and the kernel asked to back it with huge pages: a
// few page faults instead of one for every 4 KB.
QImage NewImage(int nWidth, int nHeight)
{
    const qsizetype bytesPerLine = qsizetype(nWidth) * 4;
    const qsizetype bytes = bytesPerLine * nHeight;
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage && bytes <= (qsizetype(1) << 30)) {
        const size_t size = size_t((bytes + kHugePage - 1) / kHugePage * kHugePage);
        void* pBits = std::aligned_alloc(size_t(kHugePage), size);
        if (pBits != nullptr) {
            ::madvise(pBits, size, MADV_HUGEPAGE); // only advice: failing changes nothing
            QImage image(
                static_cast<uchar*>(pBits), nWidth, nHeight, bytesPerLine, QImage::Format_RGB32,
                [](void* p) { std::free(p); }, pBits);
            if (!image.isNull()) {
                return image;
            }
            std::free(pBits);
        }
    }
#endif
    return QImage(nWidth, nHeight, QImage::Format_RGB32);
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
    QImage image = NewImage(nWidth, nHeight);
    if (image.isNull()) {
        return FALSE;
    }
    image.fill(0xFF000000u);
    m_image = image;
    m_bCreated = TRUE;
    return TRUE;
}

BOOL CBitmap::Attach(const QImage& image)
{
    if (IsSelected() || image.isNull()) {
        return FALSE;
    }
    QImage converted = image.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull()) {
        return FALSE;
    }
    m_image = converted;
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
    pBitmap->bmBitsPixel = WORD(m_image.depth());
    return int(sizeof(BITMAP));
}

void CBitmap::ReleaseResource()
{
    m_image = QImage();
}
