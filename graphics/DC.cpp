/*
 * Draws shapes, lines and pixel copies onto a caller's image or onto the bitmap selected into a
 * memory context. A drawing call finds its target image, turns logical coordinates into 64-bit
 * device extents, works out the paintable area from surface and clip, and hands both to the raster
 * code. Selecting a pen or brush copies its attributes, and shapes are drawn from those copies.
 * Objects passed to SelectObject are told which context holds them, so that OnGdiObjectDestroyed
 * can replace the pointer when one goes away first. CreateCompatibleDC has to succeed before a
 * bitmap can be selected.
 */
#include "DC.h"

#include "raster/Blit.h"
#include "raster/Clipping.h"
#include "raster/EllipseSpans.h"
#include "raster/Extent.h"
#include "raster/RasterPen.h"
#include "raster/Rectangles.h"
#include "raster/SpanSurface.h"
#include "raster/Strokes.h"

#include <algorithm>
#include <vector>

// The context turns logical coordinates and its selection into device extents, a pen and
// colours, and leaves the pixels to the raster primitives.
using raster::BlitAxis;
using raster::Bounding;
using raster::Fill;
using raster::i64;
using raster::Inflate;
using raster::Intersect;
using raster::IsEmpty;
using raster::kSafeMargin;
using raster::PenInfo;
using raster::SpanSurface;
using raster::ToRgb;

CDC::CDC()
{
    InitSelection();
}

CDC::CDC(raster::Image* target)
{
    // Comes before the target is checked, so a context without a surface still has a pen and a
    // brush; SelectObject and DeleteDC use both pointers without a null test.
    InitSelection();
    if (target == nullptr || target->isNull()) {
        return;
    }
    m_kind = Kind::Image;
    m_pTarget = target;
    m_clientRect = CRect(0, 0, target->width(), target->height());
}

CDC::~CDC()
{
    // Withdraws this context from its selected objects, which would otherwise keep a pointer to it
    // after it is gone.
    DeleteDC();
}

// Selects the stock pen and brush and copies their attributes. AddSelection is not called here, so
// RemoveSelection may later be called on a stock object that was never told of this context.
void CDC::InitSelection()
{
    m_pPen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    m_pBrush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    m_penStyle = m_pPen->GetStyle();
    m_penWidth = m_pPen->GetWidth();
    m_penColor = m_pPen->GetColor();
    m_brushHollow = m_pBrush->IsHollow();
    m_brushColor = m_pBrush->GetColor();
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    if (m_kind != Kind::None) {
        return FALSE;
    }
    // Built in a local first: when the bitmap cannot be made, the context is left exactly as it
    // was.
    auto placeholder = std::make_unique<CBitmap>();
    if (!placeholder->CreateCompatibleBitmap(nullptr, 1, 1)) {
        return FALSE;
    }
    m_kind = Kind::Memory;
    // The reference context's client rectangle is copied now and does not follow later changes
    // there. Without a reference, GetClientRect reports the size of whichever bitmap is selected.
    m_clientRect = pDC != nullptr ? pDC->GetClientRect() : CRect();
    m_clientFromBitmap = pDC == nullptr;
    m_placeholder = std::move(placeholder);
    // From here on a memory context has a bitmap, if only this one of 1 by 1 pixel; DeviceBounds
    // and GetClientRect rely on that and do not test the pointer.
    m_pBitmap = m_placeholder.get();
    m_pBitmap->AddSelection(this);
    return TRUE;
}

// Returns the context to having no surface, after which CreateCompatibleDC can be used on it
// again. The result tells whether there was a surface to give up, so a second call in a row
// returns FALSE.
BOOL CDC::DeleteDC()
{
    const BOOL hadSurface = m_kind != Kind::None;
    m_pPen->RemoveSelection(this);
    m_pBrush->RemoveSelection(this);
    if (m_pBitmap != nullptr) {
        m_pBitmap->RemoveSelection(this);
        m_pBitmap = nullptr;
    }
    // Destroyed only after the selected bitmap, which may be this very one, has been told and its
    // pointer cleared.
    m_placeholder.reset();
    InitSelection();
    m_kind = Kind::None;
    m_pTarget = nullptr;
    m_clientRect = CRect();
    m_clientFromBitmap = FALSE;
    m_currentPos = CPoint();
    m_viewportOrg = CPoint();
    m_hasClip = FALSE;
    m_clip = Extent();
    return hadSurface;
}

raster::Image* CDC::TargetImage() const
{
    switch (m_kind) {
    case Kind::Image:
        return m_pTarget;
    case Kind::Memory:
        return m_pBitmap != nullptr ? &m_pBitmap->GetImage() : nullptr;
    default:
        return nullptr;
    }
}

CDC::Extent CDC::DeviceBounds() const
{
    switch (m_kind) {
    case Kind::Image:
        return Extent{0, 0, m_pTarget->width(), m_pTarget->height()};
    case Kind::Memory: {
        const raster::Image& image = m_pBitmap->GetImage();
        return Extent{0, 0, image.width(), image.height()};
    }
    case Kind::None:
        break;
    }
    return Extent();
}

// The clip is stored without regard to the surface and cut to it on each call, so it stays right
// when a bitmap of another size is selected.
CDC::Extent CDC::PaintArea() const
{
    const Extent bounds = DeviceBounds();
    return m_hasClip ? Intersect(bounds, m_clip) : bounds;
}

// Uses the attributes copied at selection, not m_pPen, which may already be a stock pen standing
// in for a destroyed one.
PenInfo CDC::CurrentPen() const
{
    return raster::MakePenInfo(m_penStyle, m_penWidth, m_penColor, m_bkMode == OPAQUE, m_bkColor);
}

// Sorts the corners before converting them, so they may be given in any order: x values 30 and 20
// make a box from 20 to 30. The result is 64 bits wide, so adding the viewport origin does not
// overflow.
CDC::Extent CDC::DeviceBox(int x1, int y1, int x2, int y2) const
{
    return Extent{ToDeviceX(std::min(x1, x2)), ToDeviceY(std::min(y1, y2)),
                  ToDeviceX(std::max(x1, x2)), ToDeviceY(std::max(y1, y2))};
}

void CDC::OnGdiObjectDestroyed(CGdiObject* pObject)
{
    // Keep painting with what was read at selection; only the pointer given back changes.
    if (pObject == m_pPen) {
        m_pPen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    }
    if (pObject == m_pBrush) {
        m_pBrush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    }
    // Unlike a pen's attributes, the pixels go with the bitmap, so painting moves to the
    // placeholder, which is registered again because it was withdrawn when the other bitmap was
    // selected.
    if (pObject == m_pBitmap) {
        m_pBitmap = m_placeholder.get();
        if (m_pBitmap != nullptr) {
            m_pBitmap->AddSelection(this);
        }
    }
}

// Returns the pen held before, or null with the selection unchanged when the new one is null or
// not created. After a selected pen was destroyed, the pen returned is the stock one.
CPen* CDC::SelectObject(CPen* pPen)
{
    if (pPen == nullptr || !pPen->IsCreated()) {
        return nullptr;
    }
    CPen* pOld = m_pPen;
    // Selecting the same pen again leaves the registration alone but still rereads the attributes
    // below, so changes made to the pen since then take effect.
    if (pOld != pPen) {
        pOld->RemoveSelection(this);
        pPen->AddSelection(this);
    }
    m_pPen = pPen;
    m_penStyle = pPen->GetStyle();
    m_penWidth = pPen->GetWidth();
    m_penColor = pPen->GetColor();
    return pOld;
}

// Follows the rules of the pen version, including the reread when the same brush is selected
// again.
CBrush* CDC::SelectObject(CBrush* pBrush)
{
    if (pBrush == nullptr || !pBrush->IsCreated()) {
        return nullptr;
    }
    CBrush* pOld = m_pBrush;
    if (pOld != pBrush) {
        pOld->RemoveSelection(this);
        pBrush->AddSelection(this);
    }
    m_pBrush = pBrush;
    m_brushHollow = pBrush->IsHollow();
    m_brushColor = pBrush->GetColor();
    return pOld;
}

// Works only on a memory context. The first call returns the placeholder, which this context goes
// on owning; selecting it back frees the caller's bitmap for use elsewhere.
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    if (m_kind != Kind::Memory || pBitmap == nullptr || !pBitmap->IsCreated() ||
        pBitmap->GetImage().isNull()) {
        return nullptr;
    }
    // Has to precede the IsSelected test, which would refuse the bitmap this context itself holds.
    if (pBitmap == m_pBitmap) {
        return pBitmap;
    }
    // A bitmap is painted by one context at a time.
    if (pBitmap->IsSelected()) {
        return nullptr;
    }
    CBitmap* pOld = m_pBitmap;
    pOld->RemoveSelection(this);
    pBitmap->AddSelection(this);
    m_pBitmap = pBitmap;
    return pOld;
}

// Picks the overload by the object's dynamic type. A null pointer fails all three casts and gives
// null.
CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    if (auto* pPen = dynamic_cast<CPen*>(pObject)) {
        return SelectObject(pPen);
    }
    if (auto* pBrush = dynamic_cast<CBrush*>(pObject)) {
        return SelectObject(pBrush);
    }
    if (auto* pBitmap = dynamic_cast<CBitmap*>(pObject)) {
        return SelectObject(pBitmap);
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    return SelectObject(GetStockObject(nIndex));
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    raster::Image* image = TargetImage();
    if (image == nullptr) {
        return FALSE;
    }
    const Extent area = PaintArea();
    const PenInfo pen = CurrentPen();
    const Extent box = DeviceBox(x1, y1, x2, y2);
    // Nothing to show is still success; FALSE is kept for a context without a surface.
    if (IsEmpty(box) || !raster::CanShow(box, pen, area)) {
        return TRUE;
    }
    const raster::Rgb brushColor = ToRgb(m_brushColor);
    // A null colour pointer stands for a hollow brush: the inside is left as it is.
    raster::DrawRectangle(SpanSurface(*image), area, box, pen,
                          m_brushHollow ? nullptr : &brushColor);
    return TRUE;
}

BOOL CDC::Rectangle(const CRect& rect)
{
    return Rectangle(rect.left, rect.top, rect.right, rect.bottom);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    raster::Image* image = TargetImage();
    if (image == nullptr) {
        return FALSE;
    }
    const Extent area = PaintArea();
    const PenInfo pen = CurrentPen();
    const Extent box = DeviceBox(x1, y1, x2, y2);
    if (IsEmpty(box) || !raster::CanShow(box, pen, area)) {
        return TRUE;
    }
    // Scan-converted row by row: huge ones cost only the rows that can be seen.
    const raster::Rgb brushColor = ToRgb(m_brushColor);
    raster::DrawEllipse(SpanSurface(*image), area, box, pen, m_brushHollow ? nullptr : &brushColor);
    return TRUE;
}

BOOL CDC::Ellipse(const CRect& rect)
{
    return Ellipse(rect.left, rect.top, rect.right, rect.bottom);
}

// Two points are enough for an outline, but the fill needs at least three. All vertices are
// converted to 64 bits first, so coordinates far off the canvas keep their exact place.
BOOL CDC::Polygon(const CPoint* pPoints, int nCount)
{
    raster::Image* image = TargetImage();
    if (image == nullptr || pPoints == nullptr || nCount < 2) {
        return FALSE;
    }
    std::vector<i64> xs(static_cast<std::size_t>(nCount));
    std::vector<i64> ys(static_cast<std::size_t>(nCount));
    // Starts as the first vertex alone, so the bounds grow from real vertices and take in no other
    // point.
    Extent bounds{ToDeviceX(pPoints[0].x), ToDeviceY(pPoints[0].y), ToDeviceX(pPoints[0].x),
                  ToDeviceY(pPoints[0].y)};
    for (int i = 0; i < nCount; ++i) {
        xs[i] = ToDeviceX(pPoints[i].x);
        ys[i] = ToDeviceY(pPoints[i].y);
        bounds = Bounding(bounds, Extent{xs[i], ys[i], xs[i], ys[i]});
    }
    const Extent area = PaintArea();
    const PenInfo pen = CurrentPen();
    bounds.right += 1; // the outline may cover the rightmost and bottommost vertices
    bounds.bottom += 1;
    if (!raster::CanShow(bounds, pen, area)) {
        return TRUE;
    }
    // Only the fill uses the shape limited to the window around the paint area. The outline below
    // gets the full vertex lists, because edges made by the limiting are not edges of the polygon.
    const std::vector<raster::PointD> shape =
        raster::PolygonInWindow(xs, ys, Inflate(area, kSafeMargin));
    const SpanSurface surface(*image);
    if (!m_brushHollow && shape.size() >= 3) {
        surface.FillPolygon(shape, area, ToRgb(m_brushColor));
    }
    // Drawn after the fill so that the outline lies on top of it.
    if (pen.visible) {
        raster::StrokePolygon(surface, pen, xs, ys, area);
    }
    return TRUE;
}

int CDC::SetBkMode(int nBkMode)
{
    const int old = m_bkMode;
    // Any value other than TRANSPARENT counts as OPAQUE, so the stored mode is one of the two.
    m_bkMode = nBkMode == TRANSPARENT ? TRANSPARENT : OPAQUE;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    const COLORREF old = m_bkColor;
    m_bkColor = crColor;
    return old;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_currentPos;
    m_currentPos = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    raster::Image* image = TargetImage();
    if (image == nullptr) {
        return FALSE;
    }
    const CPoint from = m_currentPos;
    // Moves on before the visibility tests, so a chain of LineTo calls keeps its place across
    // segments that draw nothing. Without a surface the position stays where it was.
    m_currentPos = CPoint(x, y);
    const PenInfo pen = CurrentPen();
    const Extent area = PaintArea();
    if (!pen.visible || IsEmpty(area)) {
        return TRUE;
    }
    raster::StrokeLine(SpanSurface(*image), pen, ToDeviceX(from.x), ToDeviceY(from.y), ToDeviceX(x),
                       ToDeviceY(y), area);
    return TRUE;
}

// Paints with the given brush and leaves the selected one alone. The corners are passed on as they
// are, not sorted as DeviceBox does.
void CDC::FillRect(const CRect& rect, CBrush* pBrush)
{
    raster::Image* image = TargetImage();
    if (image == nullptr || pBrush == nullptr || !pBrush->IsCreated() || pBrush->IsHollow()) {
        return;
    }
    const Extent e{ToDeviceX(rect.left), ToDeviceY(rect.top), ToDeviceX(rect.right),
                   ToDeviceY(rect.bottom)};
    Fill(SpanSurface(*image), e, PaintArea(), ToRgb(pBrush->GetColor()));
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop)
{
    // The source size equals the destination size, so pixels are copied without scaling.
    return Blit(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nWidth, nHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop)
{
    return Blit(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, const raster::Image& source, int xSrc,
                     int ySrc, int nSrcWidth, int nSrcHeight, DWORD dwRop)
{
    return Blit(x, y, nWidth, nHeight, &source, xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

// The common end of all copies, for an image or a Sampler as source. Negative sizes and raster
// operations that BlitOpOf does not know return FALSE, while a zero size is a success that draws
// nothing. Source coordinates arrive already in device units; only the destination is converted
// here.
template <class Source>
BOOL CDC::BlitFrom(i64 x, i64 y, i64 nWidth, i64 nHeight, const Source& source, i64 sx0, i64 sy0,
                   i64 nSrcWidth, i64 nSrcHeight, i64 srcLimitX, i64 srcLimitY, DWORD dwRop)
{
    raster::Image* image = TargetImage();
    raster::BlitOp op = raster::BlitOp::Copy;
    if (image == nullptr || !raster::BlitOpOf(dwRop, op) || nWidth < 0 || nHeight < 0 ||
        nSrcWidth < 0 || nSrcHeight < 0) {
        return FALSE;
    }
    if (nWidth == 0 || nHeight == 0 || nSrcWidth == 0 || nSrcHeight == 0) {
        return TRUE;
    }
    const i64 dx0 = ToDeviceX(x);
    const i64 dy0 = ToDeviceY(y);
    const Extent visible = Intersect(Extent{dx0, dy0, dx0 + nWidth, dy0 + nHeight}, PaintArea());
    if (IsEmpty(visible)) {
        return TRUE;
    }
    // The axes carry the whole destination and source lengths, not the visible part, so clipping
    // does not change the scale: 50 source pixels over 100 stay two to one even when only 30 of
    // the 100 can be seen.
    const BlitAxis xAxis{dx0, nWidth, sx0, nSrcWidth, srcLimitX};
    const BlitAxis yAxis{dy0, nHeight, sy0, nSrcHeight, srcLimitY};
    // The source is read before anything is written (a context may blit from its own image),
    // and its rows, when they are the target's own, are those written.
    const raster::PixelRows out{image->bits(), image->stride()};
    return raster::StretchBlit(out, op, visible, xAxis, yAxis, source) ? TRUE : FALSE;
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, const Sampler& source, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    // An empty Sampler is refused before anything could call it. Otherwise the whole source is
    // used, from (0, 0) up to its stated size, which also serves as the limit.
    if (!source) {
        return FALSE;
    }
    return BlitFrom(x, y, nWidth, nHeight, source, 0, 0, nSrcWidth, nSrcHeight, nSrcWidth,
                    nSrcHeight, dwRop);
}

BOOL CDC::Blit(i64 x, i64 y, i64 nWidth, i64 nHeight, CDC* pSrcDC, i64 xSrc, i64 ySrc,
               i64 nSrcWidth, i64 nSrcHeight, DWORD dwRop)
{
    if (pSrcDC == nullptr) {
        return FALSE;
    }
    // The source corner goes through the source context's own viewport origin, while its clip
    // plays no part. A source context without a surface yields a null image, which the next
    // overload refuses.
    return Blit(x, y, nWidth, nHeight, pSrcDC->TargetImage(), pSrcDC->ToDeviceX(xSrc),
                pSrcDC->ToDeviceY(ySrc), nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::Blit(i64 x, i64 y, i64 nWidth, i64 nHeight, const raster::Image* source, i64 sx0, i64 sy0,
               i64 nSrcWidth, i64 nSrcHeight, DWORD dwRop)
{
    if (source == nullptr || source->isNull()) {
        return FALSE;
    }
    return BlitFrom(x, y, nWidth, nHeight, *source, sx0, sy0, nSrcWidth, nSrcHeight,
                    source->width(), source->height(), dwRop);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = m_viewportOrg;
    m_viewportOrg = CPoint(x, y);
    return old;
}

// Subtracts the viewport origin: with origin (10, 20), device point (15, 50) becomes (5, 30). A
// null array or a count of zero or less does nothing, and results outside 32 bits wrap.
void CDC::DPtoLP(CPoint* pPoints, int nCount) const
{
    for (int i = 0; pPoints != nullptr && i < nCount; ++i) {
        pPoints[i].x = WrapToLong(i64(pPoints[i].x) - m_viewportOrg.x);
        pPoints[i].y = WrapToLong(i64(pPoints[i].y) - m_viewportOrg.y);
    }
}

void CDC::DPtoLP(CRect* pRect) const
{
    if (pRect != nullptr) {
        CPoint corners[2] = {pRect->TopLeft(), pRect->BottomRight()};
        DPtoLP(corners, 2);
        *pRect = CRect(corners[0], corners[1]);
    }
}

void CDC::LPtoDP(CPoint* pPoints, int nCount) const
{
    for (int i = 0; pPoints != nullptr && i < nCount; ++i) {
        pPoints[i].x = WrapToLong(ToDeviceX(pPoints[i].x));
        pPoints[i].y = WrapToLong(ToDeviceY(pPoints[i].y));
    }
}

void CDC::LPtoDP(CRect* pRect) const
{
    if (pRect != nullptr) {
        CPoint corners[2] = {pRect->TopLeft(), pRect->BottomRight()};
        LPtoDP(corners, 2);
        *pRect = CRect(corners[0], corners[1]);
    }
}

CRect CDC::GetClientRect() const
{
    // Asked of the bitmap on each call, since another one may have been selected. Other contexts
    // return the rectangle stored when they were set up.
    if (m_kind == Kind::Memory && m_clientFromBitmap) {
        const raster::Image& image = m_pBitmap->GetImage();
        return CRect(0, 0, image.width(), image.height());
    }
    return m_clientRect;
}

// Narrows the clip, which no later call here widens again except DeleteDC. It is stored in device
// units, so moving the viewport origin afterwards does not shift it.
int CDC::IntersectClipRect(const CRect& rect)
{
    if (m_kind == Kind::None) {
        return RGN_ERROR;
    }
    Extent e{ToDeviceX(rect.left), ToDeviceY(rect.top), ToDeviceX(rect.right),
             ToDeviceY(rect.bottom)};
    if (IsEmpty(e)) {
        e = Extent();
    }
    // The first call sets the clip and later ones intersect with it: x ranges 0 to 100 and 50 to
    // 150 leave 50 to 100.
    m_clip = m_hasClip ? Intersect(m_clip, e) : e;
    m_hasClip = TRUE;
    // Judged with the surface included, so a clip lying wholly outside the image also reports
    // NULLREGION.
    return IsEmpty(PaintArea()) ? NULLREGION : SIMPLEREGION;
}

int CDC::GetClipBox(CRect* pRect) const
{
    if (m_kind == Kind::None) {
        return RGN_ERROR;
    }
    // The box is the clip cut to the surface, given in logical units of the current viewport
    // origin. An empty area gives a plain CRect(), and a null pRect asks for the region code
    // alone.
    const Extent area = PaintArea();
    const bool empty = IsEmpty(area);
    if (pRect != nullptr) {
        *pRect = empty ? CRect()
                       : CRect(WrapToLong(area.left - m_viewportOrg.x),
                               WrapToLong(area.top - m_viewportOrg.y),
                               WrapToLong(area.right - m_viewportOrg.x),
                               WrapToLong(area.bottom - m_viewportOrg.y));
    }
    return empty ? NULLREGION : SIMPLEREGION;
}
