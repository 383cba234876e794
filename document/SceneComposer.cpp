#include "SceneComposer.h"

#include "Bitmap.h"
#include "Brush.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "GraphObj.h"
#include "ObList.h"
#include "ObjectIndex.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {
CGraphObj* AsGraphObj(CObject* pOb)
{
    return static_cast<CGraphObj*>(pOb);
}

// Draws objects in order. Those of an area lie anywhere in memory: each is fetched (both
// cache lines an object spans) a few draws ahead, so that its first look costs no wait.
void DrawAll(const std::vector<const CGraphObj*>& objects, CDC& dc)
{
    constexpr std::size_t kAhead = 8;
    const std::size_t n = objects.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const char* next = reinterpret_cast<const char*>(objects[i + kAhead]);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        objects[i]->Draw(&dc, FALSE);
    }
}

// A device rectangle in the logical units of a context with this viewport origin; false
// when those do not fit in 32 bits.
bool ToLogical(const CRect& device, const CPoint& org, CRect& logical)
{
    const std::int64_t edges[4] = {
        std::int64_t(device.left) - org.x, std::int64_t(device.top) - org.y,
        std::int64_t(device.right) - org.x, std::int64_t(device.bottom) - org.y};
    for (std::int64_t v : edges) {
        if (v < INT32_MIN || v > INT32_MAX) {
            return false;
        }
    }
    logical = CRect(LONG(edges[0]), LONG(edges[1]), LONG(edges[2]), LONG(edges[3]));
    return true;
}

// The part of pDC's window its clip box asks for, in device units; false when nothing of
// the window may be painted. The logical clip box converts back exactly, since device
// coordinates are small.
bool ClipBoxOnDevice(CDC* pDC, CRect& deviceArea)
{
    CRect clipBox;
    if (pDC->GetClipBox(&clipBox) != SIMPLEREGION) {
        return false;
    }
    const CPoint org = pDC->GetViewportOrg();
    deviceArea = CRect(WrapToLong(std::int64_t(clipBox.left) + org.x),
                       WrapToLong(std::int64_t(clipBox.top) + org.y),
                       WrapToLong(std::int64_t(clipBox.right) + org.x),
                       WrapToLong(std::int64_t(clipBox.bottom) + org.y));
    return deviceArea.IntersectRect(deviceArea, pDC->GetClientRect()) != FALSE;
}
} // namespace

CSceneComposer::CSceneComposer(const CDRAVEKDoc& doc)
    : m_doc(doc), m_objects(doc.m_objects), m_index(doc.m_index), m_background(doc.m_background),
      m_nRemovalSerial(doc.m_nRemovalSerial), m_nGeometryGeneration(doc.m_nGeometryGeneration),
      m_pChanging(doc.m_pChanging)
{
}

CSceneComposer::~CSceneComposer() = default;

const CObjectIndex& CSceneComposer::Index() const
{
    return m_doc.Index();
}

CBitmap* CSceneComposer::SceneBitmap(const CSize& size) const
{
    if (!m_pSceneBitmap || m_sceneBitmapSize != size) {
        auto bitmap = std::make_unique<CBitmap>();
        // A size the bitmap cannot take leaves it uncreated, as a fresh one would be.
        bitmap->CreateCompatibleBitmap(nullptr, size.cx, size.cy);
        // A window that changes size keeps its top-left pixels: so does the bitmap, so that
        // they need not be composed again.
        raster::Image& image = bitmap->GetImage();
        const raster::Image* old = m_pSceneBitmap ? &m_pSceneBitmap->GetImage() : nullptr;
        if (old != nullptr && !old->isNull() && !image.isNull() &&
            old->format() == image.format()) {
            const int rows = std::min(old->height(), image.height());
            const size_t bytes = size_t(std::min(old->width(), image.width())) * 4;
            for (int y = 0; y < rows; ++y) {
                std::memcpy(image.scanLine(y), old->constScanLine(y), bytes);
            }
        } else {
            ++m_nKeptSceneEpoch;
        }
        m_pSceneBitmap = std::move(bitmap);
        m_sceneBitmapSize = size;
    }
    return m_pSceneBitmap.get();
}

CSceneComposer::CKeptScene CSceneComposer::KeptSceneNow(const CPoint& org,
                                                        const CGraphObj* pSelection) const
{
    return CKeptScene{org, pSelection, m_objects.GetChangeCount(), m_nRemovalSerial, m_background};
}

BOOL CSceneComposer::ScrollKeptScene(const CPoint& from, const CPoint& to) const
{
    if (!m_pSceneBitmap || m_pSceneBitmap->GetImage().isNull() || !(m_keptScene.org == from)) {
        return FALSE;
    }
    raster::Image& image = m_pSceneBitmap->GetImage();
    const std::int64_t dx = std::int64_t(to.x) - from.x;
    const std::int64_t dy = std::int64_t(to.y) - from.y;
    const int w = image.width();
    const int h = image.height();
    if (dx > -w && dx < w && dy > -h && dy < h) {
        // Rows are moved in the order that reads each before it is overwritten.
        const int columns = w - int(std::abs(dx));
        const int srcX = dx < 0 ? int(-dx) : 0;
        const int dstX = dx > 0 ? int(dx) : 0;
        const int rows = h - int(std::abs(dy));
        for (int i = 0; i < rows; ++i) {
            const int y = dy > 0 ? rows - 1 - i : i;
            const int srcY = dy < 0 ? y + int(-dy) : y;
            const int dstY = dy > 0 ? y + int(dy) : y;
            std::memmove(image.scanLine(dstY) + std::ptrdiff_t(dstX),
                         image.constScanLine(srcY) + std::ptrdiff_t(srcX), size_t(columns) * 4);
        }
    }
    m_keptScene.org = to;
    return TRUE;
}

const raster::Image* CSceneComposer::KeptSceneImage(const CSize& client, const CPoint& org) const
{
    if (!m_pSceneBitmap || !(KeptSceneNow(org, m_keptScene.pSelection) == m_keptScene)) {
        return nullptr;
    }
    // A window that changed size: the bitmap takes the new size, keeping its top-left
    // pixels; one that could not keep them says so by its epoch.
    const std::uint64_t nEpoch = m_nKeptSceneEpoch;
    const CBitmap* pBitmap = SceneBitmap(client);
    if (pBitmap->GetImage().isNull() || m_nKeptSceneEpoch != nEpoch) {
        return nullptr;
    }
    return &pBitmap->GetImage();
}

BOOL CSceneComposer::ShowKeptScene(CDC* pDC) const
{
    const CRect client = pDC->GetClientRect();
    CRect deviceArea;
    if (!ClipBoxOnDevice(pDC, deviceArea)) {
        return TRUE; // nothing of the window is to be painted
    }
    const CPoint org = pDC->GetViewportOrg();
    if (KeptSceneImage(client.Size(), org) == nullptr) {
        return FALSE;
    }
    CRect area;
    if (!ToLogical(deviceArea, org, area)) {
        return FALSE;
    }
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CBitmap* pOldBitmap = dcMem.SelectObject(m_pSceneBitmap.get());
    dcMem.SetViewportOrg(org);
    pDC->BitBlt(area.left, area.top, area.Width(), area.Height(), &dcMem, area.left, area.top,
                SRCCOPY);
    dcMem.SelectObject(pOldBitmap);
    return TRUE;
}

BOOL CSceneComposer::DrawScene(CDC* pDC, const CGraphObj* pSelection) const
{
    const CRect client = pDC->GetClientRect();
    CRect deviceArea;
    if (!ClipBoxOnDevice(pDC, deviceArea)) {
        return TRUE; // nothing of the window is to be painted
    }
    const CPoint org = pDC->GetViewportOrg();
    // The same area in logical units, unless the scroll position carries it past the
    // 32-bit range; then the whole window is composed as it always was.
    CRect area;
    const BOOL clipped = ToLogical(deviceArea, org, area);
    if (!clipped) {
        area = client;
        pDC->DPtoLP(&area);
    }

    // Declared in reverse order of release: a fresh bitmap, then the memory context. The
    // kept bitmap stays with the document.
    CBitmap freshBitmap;
    CBitmap* pBitmap = &freshBitmap;
    if (clipped) {
        pBitmap = SceneBitmap(client.Size());
        const CKeptScene now = KeptSceneNow(org, pSelection);
        if (!(now == m_keptScene)) {
            m_keptScene = now;
            ++m_nKeptSceneEpoch;
        }
    } else {
        // What is copied here is not all refilled, so it must start as a new bitmap does.
        freshBitmap.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
    }
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CBitmap* pOldBitmap = dcMem.SelectObject(pBitmap);
    dcMem.SetViewportOrg(org);
    // A frame of a drag: what lies beneath the selection is copied from the kept scene.
    const bool dragging = pSelection != nullptr && pSelection == m_pChanging;
    if (clipped && dragging && PrepareUnder(client.Size(), org, deviceArea, pSelection)) {
        const raster::Image& under = m_pUnderBitmap->GetImage();
        raster::Image& scene = pBitmap->GetImage();
        const size_t rowBytes = size_t(deviceArea.Width()) * 4;
        for (int y = deviceArea.top; y < deviceArea.bottom; ++y) {
            std::memcpy(scene.scanLine(y) + std::ptrdiff_t(deviceArea.left),
                        under.constScanLine(y) + std::ptrdiff_t(deviceArea.left), rowBytes);
        }
        dcMem.IntersectClipRect(area);
        if (Index().Contains(pSelection)) {
            pSelection->Draw(&dcMem, TRUE);
        }
    } else {
        if (!dragging) {
            DropUnder();
        }
        Compose(dcMem, pBitmap->GetImage(), area, clipped, pSelection);
    }
    pDC->BitBlt(area.left, area.top, area.Width(), area.Height(), &dcMem, area.left, area.top,
                SRCCOPY);
    dcMem.SelectObject(pOldBitmap);
    return clipped;
}

void CSceneComposer::DropUnder() const
{
    m_pUnderBitmap.reset();
    m_underTiles.clear();
    m_underKey = SUnderKey();
}

bool CSceneComposer::PrepareUnder(const CSize& size, const CPoint& org, const CRect& deviceArea,
                                  const CGraphObj* pSelection) const
{
    const raster::Image* scene = m_pSceneBitmap ? &m_pSceneBitmap->GetImage() : nullptr;
    if (scene == nullptr || scene->isNull()) {
        return false;
    }
    const SUnderKey key{m_objects.GetChangeCount(),
                        m_nRemovalSerial,
                        m_nGeometryGeneration,
                        m_background,
                        pSelection,
                        org,
                        size};
    if (!m_pUnderBitmap || key != m_underKey) {
        if (!m_pUnderBitmap || m_underKey.size != size) {
            auto bitmap = std::make_unique<CBitmap>();
            if (!bitmap->CreateCompatibleBitmap(nullptr, size.cx, size.cy) ||
                bitmap->GetImage().format() != scene->format()) {
                DropUnder();
                return false;
            }
            m_pUnderBitmap = std::move(bitmap);
        }
        m_underKey = key;
        m_underTilesAcross = (size.cx + kUnderTileSide - 1) / kUnderTileSide;
        const int down = (size.cy + kUnderTileSide - 1) / kUnderTileSide;
        m_underTiles.assign(size_t(m_underTilesAcross) * size_t(down), 0);
    }
    // The tiles the area reaches that are still to be composed, as one rectangle of tiles:
    // composing a tile again gives the pixels it already holds.
    const int tx0 = deviceArea.left / kUnderTileSide;
    const int tx1 = (deviceArea.right - 1) / kUnderTileSide;
    const int ty0 = deviceArea.top / kUnderTileSide;
    const int ty1 = (deviceArea.bottom - 1) / kUnderTileSide;
    CRect missing(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            if (m_underTiles[size_t(ty) * size_t(m_underTilesAcross) + size_t(tx)] == 0) {
                missing.left = std::min<LONG>(missing.left, tx);
                missing.top = std::min<LONG>(missing.top, ty);
                missing.right = std::max<LONG>(missing.right, tx + 1);
                missing.bottom = std::max<LONG>(missing.bottom, ty + 1);
            }
        }
    }
    if (missing.left > missing.right) {
        return true;
    }
    CRect device(missing.left * kUnderTileSide, missing.top * kUnderTileSide,
                 missing.right * kUnderTileSide, missing.bottom * kUnderTileSide);
    device.IntersectRect(device, CRect(0, 0, size.cx, size.cy));
    CRect logical;
    if (!ToLogical(device, org, logical)) {
        return false;
    }
    raster::Image& under = m_pUnderBitmap->GetImage();
    CDC dc(&under);
    dc.SetViewportOrg(org);
    ComposeStack(dc, under, logical, pSelection);
    dc.DeleteDC();
    for (LONG ty = missing.top; ty < missing.bottom; ++ty) {
        for (LONG tx = missing.left; tx < missing.right; ++tx) {
            m_underTiles[size_t(ty) * size_t(m_underTilesAcross) + size_t(tx)] = 1;
        }
    }
    return true;
}

raster::Image CSceneComposer::RenderScene(const CSize& size, const CPoint& org,
                                          const CGraphObj* pSelection) const
{
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(nullptr, size.cx, size.cy)) {
        return {};
    }
    const CRect client(0, 0, size.cx, size.cy);
    CRect area;
    const BOOL clipped = ToLogical(client, org, area);
    CDC dcMem;
    dcMem.CreateCompatibleDC(nullptr);
    CBitmap* pOldBitmap = dcMem.SelectObject(&bitmap);
    dcMem.SetViewportOrg(org);
    if (!clipped) {
        area = client;
        dcMem.DPtoLP(&area);
    }
    Compose(dcMem, bitmap.GetImage(), area, clipped, pSelection);
    dcMem.SelectObject(pOldBitmap);
    dcMem.DeleteDC();
    // The bitmap goes before the image is returned, which then holds the only reference.
    return bitmap.GetImage();
}

namespace {
std::atomic<std::uint64_t> g_composedPixels{0};
} // namespace

std::uint64_t CSceneComposer::GetComposedPixels()
{
    return g_composedPixels.load();
}

void CSceneComposer::Compose(CDC& dcMem, raster::Image& scene, const CRect& area, BOOL clipped,
                             const CGraphObj* pSelection) const
{
    g_composedPixels += std::uint64_t(std::int64_t(area.Width()) * area.Height());
    BOOL selectionFound = FALSE;
    if (clipped) {
        ComposeStack(dcMem, scene, area, pSelection);
        selectionFound = pSelection != nullptr && Index().Contains(pSelection);
    } else {
        CBrush brush(m_background);
        if (s_pieceHook) {
            s_pieceHook(0);
        }
        dcMem.FillRect(area, &brush);
        for (POSITION pos = m_objects.GetTailPosition(); pos != nullptr;) {
            CGraphObj* obj = AsGraphObj(m_objects.GetPrev(pos));
            if (obj == pSelection) {
                selectionFound = TRUE;
                continue;
            }
            obj->Draw(&dcMem, FALSE);
        }
    }
    // The selection is drawn above everything, wherever it stands in the stack; one that
    // has left the stack is not drawn at all. It is never passed over: its handles are
    // drawn where its geometry puts them, which an extent that wrapped does not cover.
    if (pSelection != nullptr && selectionFound) {
        pSelection->Draw(&dcMem, TRUE);
    }
}

void CSceneComposer::ComposeStack(CDC& dcMem, raster::Image& scene, const CRect& area,
                                  const CGraphObj* pSelection) const
{
    dcMem.IntersectClipRect(area);
    // Only what can show in the area: the objects that reach it, and of those in each
    // part of it only the ones above the topmost that covers that part. Over a crowded
    // drawing most objects lie beneath others and are never drawn.
    const CObjectIndex& index = Index();
    // A bitmap the window's size could not be made for is left to paint nothing, as
    // the memory context does.
    const int bands = scene.isNull() ? 1 : BandsFor(area);
    if (bands <= 1) {
        if (s_pieceHook) {
            s_pieceHook(0);
        }
        std::vector<const CGraphObj*> showing;
        index.ObjectsShowingIn(area, pSelection, showing);
        CBrush brush(m_background);
        dcMem.FillRect(area, &brush);
        DrawAll(showing, dcMem);
    } else {
        ComposeBands(scene, dcMem.GetViewportOrg(), area, bands, pSelection);
    }
}

int CSceneComposer::s_compositionThreads = 0;
std::function<void(int piece)> CSceneComposer::s_pieceHook;
double CSceneComposer::s_minBandMicros = CSceneComposer::kMinBandMicros;

void CSceneComposer::SetMinBandMicros(double micros)
{
    s_minBandMicros = std::max(0.0, micros);
}

void CSceneComposer::SetPieceHook(std::function<void(int piece)> hook)
{
    s_pieceHook = std::move(hook);
}

void CSceneComposer::SetCompositionThreads(int threads)
{
    s_compositionThreads = std::max(0, threads);
}

int CSceneComposer::CompositionThreads()
{
    if (s_compositionThreads > 0) {
        return s_compositionThreads;
    }
    return std::clamp(IdealThreadCount(), 1, kDefaultMaxThreads);
}

double CSceneComposer::CompositionMicros(const CRect& area) const
{
    const std::int64_t pixels = std::int64_t(area.Width()) * area.Height();
    double micros = double(pixels) / kPixelsPerMicro;
    // Each grid cell the area reaches: its objects (and the list every query checks), as
    // many as can show, weighted by the part of the cell the area covers.
    constexpr std::int64_t side = CObjectIndex::kCellSide;
    const auto cellOf = [](std::int64_t v) {
        return v >= 0 ? v / side : -((-v + side - 1) / side);
    };
    const std::int64_t cx0 = cellOf(area.left);
    const std::int64_t cx1 = cellOf(std::int64_t(area.right) - 1);
    const std::int64_t cy0 = cellOf(area.top);
    const std::int64_t cy1 = cellOf(std::int64_t(area.bottom) - 1);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        const std::int64_t top = cy * side;
        const std::int64_t y0 = std::max<std::int64_t>(area.top, top);
        const std::int64_t y1 = std::min<std::int64_t>(area.bottom, top + side);
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const std::int64_t left = cx * side;
            const std::int64_t x0 = std::max<std::int64_t>(area.left, left);
            const std::int64_t x1 = std::min<std::int64_t>(area.right, left + side);
            // The part of the area in this cell: it lies in the one cell, so the index
            // counts that cell's objects.
            const CRect part(static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1),
                             static_cast<LONG>(y1));
            // An object reaches a thin part of a cell (a strip a scroll brings in) about as
            // often as a whole cell: it is itself some dozens of units across.
            const double reachX = std::min(1.0, double(x1 - x0 + kObjectReach) / double(side));
            const double reachY = std::min(1.0, double(y1 - y0 + kObjectReach) / double(side));
            const std::int64_t entries = std::min(m_index.EntriesIn(part), kEntriesThatShow);
            micros += double(entries) * kMicrosPerEntry * reachX * reachY;
        }
    }
    return micros;
}

int CSceneComposer::BandsFor(const CRect& area) const
{
    // Little work is done sooner on one thread than handed out.
    const int threads = CompositionThreads();
    if (threads <= 1 || m_index.GetCount() < 2 || area.IsRectEmpty()) {
        return 1;
    }
    const double micros = CompositionMicros(area);
    const std::int64_t byWork = s_minBandMicros > 0 && micros < threads * s_minBandMicros
                                    ? std::int64_t(micros / s_minBandMicros)
                                    : threads;
    // Pieces are cut across the longer side of the area.
    const std::int64_t byRows = std::max(area.Height(), area.Width()) / kMinBandRows;
    return int(std::max<std::int64_t>(1, std::min<std::int64_t>({threads, byWork, byRows})));
}

void CSceneComposer::ComposeBands(raster::Image& scene, const CPoint& org, const CRect& area,
                                  int bands, const CGraphObj* pSelection) const
{
    // Each piece, whole rows or whole columns of the index's tiles across the area, is
    // composed through its own context on an image over that part of the scene, so no two
    // threads touch the same pixels or the same context; the index is only read. Within a
    // piece every object is drawn in stacking order, as on one thread; a piece is the same
    // translation of the canvas as the whole bitmap, so it gets the same pixels. An area
    // wider than tall (the strip a scroll or a resize brings in) is cut into columns, so
    // that it too is shared out.
    const CObjectIndex& index = m_index;
    std::uint32_t* bits = scene.bits(); // detached here, before any thread writes
    const std::ptrdiff_t stride = scene.stride();
    const raster::Image::Format format = scene.format();
    const bool columns = area.Width() > area.Height();
    constexpr std::int64_t side = CObjectIndex::kTileSide;
    const auto alignDown = [](std::int64_t v) {
        return (v >= 0 ? v / side : -((-v + side - 1) / side)) * side;
    };
    const std::int64_t from = columns ? area.left : area.top;
    const std::int64_t to = columns ? area.right : area.bottom;
    const std::int64_t first = alignDown(from);
    const std::int64_t tiles = (to - first + side - 1) / side;
    // A strip (what a scroll or a resize brings in) is cut into one piece a thread: an
    // object is drawn, clipped, in every piece it reaches, and narrower pieces draw each
    // again (a 10-row strip over a million circles and lines took 40 % more work with two
    // a thread, and no less time). Larger areas get two pieces a thread when there are
    // tiles enough, so that one crowded piece does not hold up the rest.
    const bool strip = std::min(area.Width(), area.Height()) <= CObjectIndex::kCellSide;
    const std::int64_t perThread = strip ? 1 : 2;
    // The tiles are dealt out evenly, so that no thread is left without a piece.
    const int pieces = int(std::max<std::int64_t>(1, std::min(tiles, perThread * bands)));
    const auto tileOf = [&](int piece) { return first + side * (tiles * piece / pieces); };
    std::atomic<int> next{0};
    const std::function<void()> work = [&] {
        CBrush brush(m_background);
        std::vector<const CGraphObj*> showing;
        for (int piece = next++; piece < pieces; piece = next++) {
            // A piece that fails ends the composition: no piece is handed out after it.
            try {
                if (s_pieceHook) {
                    s_pieceHook(piece);
                }
                const LONG lo = LONG(std::max<std::int64_t>(from, tileOf(piece)));
                const LONG hi = LONG(std::min<std::int64_t>(to, tileOf(piece + 1)));
                const CRect logical = columns ? CRect(lo, area.top, hi, area.bottom)
                                              : CRect(area.left, lo, area.right, hi);
                // The piece's image begins at its first row, and for a column at its first
                // column; the rest of each row lies beyond its width.
                const int top = int(std::int64_t(logical.top) + org.y);
                const int left = columns ? int(std::int64_t(logical.left) + org.x) : 0;
                const int width = columns ? logical.Width() : scene.width();
                raster::Image part = raster::Image::View(bits + stride * top + left, width,
                                                         logical.Height(), stride, format);
                CDC dc(&part);
                dc.SetViewportOrg(org.x - left, org.y - top);
                dc.IntersectClipRect(logical);
                dc.FillRect(logical, &brush);
                index.ObjectsShowingIn(logical, pSelection, showing);
                DrawAll(showing, dc);
                dc.DeleteDC();
            } catch (...) {
                next = pieces;
                throw;
            }
        }
    };
    CompositionWorkers().Run(bands, work);
}

CWorkers& CSceneComposer::CompositionWorkers()
{
    static CWorkers s_workers(std::max(IdealThreadCount(), kDefaultMaxThreads) - 1);
    return s_workers;
}
