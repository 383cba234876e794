#pragma once
#include "Bitmap.h"
#include "Brush.h"
#include "GdiObject.h"
#include "Pen.h"
#include "Point.h"
#include "Rect.h"
#include "Types.h"
#include "raster/Extent.h"
#include "raster/RasterOps.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "raster/Image.h"

namespace raster {
struct PenInfo;
}

// Background modes: whether the gaps of dashed lines are painted in the background colour.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Results of the clipping calls.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

// A device context: the selected pen, brush and (for a memory context) bitmap, a current
// position, a viewport origin and a clip rectangle, painting into an image's rows.
//
// Coordinates given to drawing calls are logical; device = logical + viewport origin,
// formed in 64 bits. Any 32-bit value is accepted: shapes wholly outside the device or the
// clip are skipped, and huge ones are cut down to the device before they reach the
// scan converters, keeping the pixels inside the device as they would be. The pixels themselves
// are drawn by the raster primitives in raster/, which the context hands device extents,
// the resolved pen and colours, and the rows to draw into.
//
// Coverage follows the old platform: Rectangle and Ellipse exclude their right and bottom
// edges and fill one pixel less each way without a pen; LineTo leaves out its end point.
// Dashed styles are followed by lines, rectangles and polygons; ellipse outlines are solid.
//
// Two kinds of context:
// - an image context paints into an image (RGB32 or ARGB32_Premultiplied; a null image
//   gives a context that draws nothing); its client area is the image;
// - a memory context (CreateCompatibleDC) paints into the bitmap selected into it. It
//   starts with a 1 x 1 placeholder bitmap of its own: the first SelectObject(CBitmap*)
//   returns that placeholder, which is selected back before the bitmap is released. Its
//   client area is that of the context it was made compatible with, or the selected
//   bitmap's when that was null.
//
// Pens and brushes are read when they are selected; the pointer is kept only to be given
// back by the next SelectObject. A new context has the stock BLACK_PEN and WHITE_BRUSH.
class CDC
{
public:
    CDC();
    explicit CDC(raster::Image* target);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Makes this empty context a memory context; pDC may be null. FALSE when this context
    // already paints somewhere.
    BOOL CreateCompatibleDC(CDC* pDC);
    // Ends painting and lets go of the selected objects; the context is empty afterwards.
    BOOL DeleteDC();

    // Each returns the object replaced, or nullptr when the object cannot be selected (null,
    // never created, a bitmap on a context that is not a memory context or that is selected
    // into another context), leaving the selection as it was.
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CBitmap* SelectObject(CBitmap* pBitmap);
    CGdiObject* SelectObject(CGdiObject* pObject);
    CGdiObject* SelectStockObject(int nIndex);

    CPen* GetCurrentPen() const { return m_pPen; }
    CBrush* GetCurrentBrush() const { return m_pBrush; }
    CBitmap* GetCurrentBitmap() const { return m_pBitmap; }

    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(const CRect& rect);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(const CRect& rect);
    // Filled alternate (even-odd) and outlined, closed automatically; needs 2 points.
    BOOL Polygon(const CPoint* pPoints, int nCount);
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint point) { return LineTo(point.x, point.y); }
    CPoint GetCurrentPosition() const { return m_currentPos; }
    // A new context is OPAQUE with a white background, as the old platform's were, so the
    // gaps of a dashed line show white.
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return m_bkMode; }
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_bkColor; }
    // Fills rect with pBrush (not the selected brush); an empty rect fills nothing.
    void FillRect(const CRect& rect, CBrush* pBrush);

    // The source must be an image or memory context. Source pixels outside its image are
    // not transferred. Negative sizes (mirroring) are not supported and return FALSE.
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                DWORD dwRop);
    // Scales the source rectangle onto the destination, nearest neighbour.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, DWORD dwRop);
    // The same from an RGB32 image that is only read, never selected into a context, so it
    // may be shared with other threads while it is drawn; source coordinates are its pixels.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, const raster::Image& source, int xSrc,
                    int ySrc, int nSrcWidth, int nSrcHeight, DWORD dwRop);
    // The whole of a source of nSrcWidth x nSrcHeight pixels that gives only the pixels the
    // blit samples (raster::BlitSampler): asked for just those the visible destination
    // pixels take, so a large source costs what is drawn. The same pixels as the image form.
    using Sampler = std::function<bool(const std::vector<int>& cols, const std::vector<int>& rows,
                                       raster::Image& patch)>;
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, const Sampler& source, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);

    CPoint GetViewportOrg() const { return m_viewportOrg; }
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(CPoint point) { return SetViewportOrg(point.x, point.y); }
    // Conversions wrap like 32-bit arithmetic.
    void DPtoLP(CPoint* pPoints, int nCount = 1) const;
    void DPtoLP(CRect* pRect) const;
    void LPtoDP(CPoint* pPoints, int nCount = 1) const;
    void LPtoDP(CRect* pRect) const;

    // The client area, in device units, of the window this context paints.
    CRect GetClientRect() const;

    // Narrows the clip to a logical rectangle; returns NULLREGION, SIMPLEREGION or
    // RGN_ERROR for an empty context.
    int IntersectClipRect(const CRect& rect);
    int IntersectClipRect(int x1, int y1, int x2, int y2)
    {
        return IntersectClipRect(CRect(x1, y1, x2, y2));
    }
    // The logical rectangle that may be painted: the whole device when no clip was set.
    int GetClipBox(CRect* pRect) const;

    // A device rectangle with 64-bit edges, right and bottom excluded.
    using Extent = raster::Extent;

private:
    friend class CGdiObject;

    enum class Kind
    {
        None,
        Image,
        Memory
    };

    void InitSelection();
    void OnGdiObjectDestroyed(CGdiObject* pObject);
    // The image this context paints, or null when it has none.
    raster::Image* TargetImage() const;
    Extent DeviceBounds() const;
    Extent PaintArea() const;
    // The selected pen as read at selection, with the background for its gaps.
    raster::PenInfo CurrentPen() const;
    // The device box of a shape given by two corners, edges sorted.
    Extent DeviceBox(int x1, int y1, int x2, int y2) const;
    std::int64_t ToDeviceX(std::int64_t x) const { return x + m_viewportOrg.x; }
    std::int64_t ToDeviceY(std::int64_t y) const { return y + m_viewportOrg.y; }
    BOOL Blit(std::int64_t x, std::int64_t y, std::int64_t nWidth, std::int64_t nHeight,
              CDC* pSrcDC, std::int64_t xSrc, std::int64_t ySrc, std::int64_t nSrcWidth,
              std::int64_t nSrcHeight, DWORD dwRop);
    BOOL Blit(std::int64_t x, std::int64_t y, std::int64_t nWidth, std::int64_t nHeight,
              const raster::Image* source, std::int64_t sx0, std::int64_t sy0,
              std::int64_t nSrcWidth, std::int64_t nSrcHeight, DWORD dwRop);
    // What both blits share: checks, the visible part, the axes; source is an image or a
    // sampler, of srcLimitX x srcLimitY pixels. Defined and used in DC.cpp only.
    template <class Source>
    BOOL BlitFrom(std::int64_t x, std::int64_t y, std::int64_t nWidth, std::int64_t nHeight,
                  const Source& source, std::int64_t sx0, std::int64_t sy0, std::int64_t nSrcWidth,
                  std::int64_t nSrcHeight, std::int64_t srcLimitX, std::int64_t srcLimitY,
                  DWORD dwRop);

    Kind m_kind = Kind::None;
    raster::Image* m_pTarget = nullptr;     // image context: the image painted
    std::unique_ptr<CBitmap> m_placeholder; // memory context: the bitmap it starts with
    CRect m_clientRect;
    BOOL m_clientFromBitmap = FALSE;

    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CBitmap* m_pBitmap = nullptr;
    // What the selected pen and brush were when selected.
    int m_penStyle = PS_SOLID;
    int m_penWidth = 0;
    COLORREF m_penColor = 0;
    BOOL m_brushHollow = FALSE;
    COLORREF m_brushColor = 0;

    CPoint m_currentPos;
    int m_bkMode = OPAQUE;
    COLORREF m_bkColor = 0x00FFFFFF;
    CPoint m_viewportOrg;
    BOOL m_hasClip = FALSE;
    Extent m_clip; // device units
};
