#include "Bitmap.h"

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
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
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
