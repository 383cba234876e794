#pragma once
#include "GdiObject.h"
#include "Types.h"

#include "raster/Image.h"

class CDC;

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
};

// A bitmap: an RGB32 image that a memory device context can paint into and blit from.
// While it is selected into a context it cannot be deleted or re-created, since the
// context is painting into its pixels.
class CBitmap : public CGdiObject
{
public:
    CBitmap() = default;
    ~CBitmap() override;

    // A black bitmap of the given size. A zero width or height gives a 1 x 1 bitmap;
    // negative or oversized dimensions fail. pDC may be null: every bitmap is RGB32.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    // Takes a decoded RGB32 image, its pixels shared until either is written to. FALSE for
    // a null image or another format.
    BOOL Attach(const raster::Image& image);

    // Writes the size and format; 0 when the bitmap holds no image or pBitmap is null,
    // else sizeof(BITMAP).
    int GetBitmap(BITMAP* pBitmap) const;

    const raster::Image& GetImage() const { return m_image; }
    raster::Image& GetImage() { return m_image; }

    // The largest width or height CreateCompatibleBitmap accepts.
    static constexpr int kMaxDimension = 32767;

protected:
    void ReleaseResource() override;
    BOOL CanRelease() const override { return !IsSelected(); }

private:
    raster::Image m_image;
};
