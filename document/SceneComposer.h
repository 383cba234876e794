#pragma once
#include "Point.h"
#include "Rect.h"
#include "Size.h"
#include "Types.h"
#include "Workers.h"
#include "raster/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CBitmap;
class CDC;
class CDRAVEKDoc;
class CGraphObj;
class CObList;
class CObjectIndex;

// Composes a document's scene: the background and the stack, culled through the index,
// in bands on the composition threads for large areas, into a kept off-screen bitmap
// copied to the window, or straight into an image. Each document has one; it reads the
// document's stack, index and background as they are at each call, and keeps only what
// it composed and for what.
class CSceneComposer
{
public:
    explicit CSceneComposer(const CDRAVEKDoc& doc);
    ~CSceneComposer();
    CSceneComposer(const CSceneComposer&) = delete;
    CSceneComposer& operator=(const CSceneComposer&) = delete;

    // Renders the background and the stack off-screen, the selection last with its
    // handles when it is in the stack, and copies the visible part into pDC in one blit.
    // Only pDC's clip box is composed and copied, from the objects whose extents reach
    // it; what pDC shows there is the same as after a full render. While pSelection is the
    // object a drag holds (CDRAVEKDoc::BeginDrag), what lies beneath it is composed
    // once into a kept window-sized bitmap and later frames copy it from there.
    // TRUE when the kept bitmap now holds what was composed (ShowKeptScene can copy it
    // again); FALSE for a window past the coordinate range, composed in a fresh bitmap.
    BOOL DrawScene(CDC* pDC, const CGraphObj* pSelection) const;
    // Copies into pDC's clip box what the kept bitmap of DrawScene holds there, composing
    // nothing: for a window whose pixels were lost (a resize, an expose) where nothing has
    // changed since DrawScene drew them. FALSE, copying nothing, when there is no kept
    // bitmap of the window's size or it was last composed for another viewport origin.
    BOOL ShowKeptScene(CDC* pDC) const;
    // The kept bitmap when it holds what a window of that client size, its viewport origin
    // at org, shows now (pixel for pixel the client's), for a caller that shows it itself;
    // null when it does not.
    const raster::Image* KeptSceneImage(const CSize& client, const CPoint& org) const;
    // Moves on whenever the kept bitmap is composed for a viewport origin other than the
    // one before: what it holds for other areas is then of no use to a window that relied
    // on it.
    std::uint64_t GetKeptSceneEpoch() const { return m_nKeptSceneEpoch; }
    // A window scrolled from viewport origin from to to: the kept bitmap's pixels move with
    // the canvas, as the window's do, and stay of use for the new origin without a new
    // epoch; what moves beyond the bitmap's size is lost. FALSE (nothing moved) when the
    // bitmap was not composed for from.
    BOOL ScrollKeptScene(const CPoint& from, const CPoint& to) const;
    // The size of the kept bitmap: what it holds lies within it.
    CSize GetKeptSceneSize() const { return m_sceneBitmapSize; }
    // How many pixels every composition of this process has filled, for tests and benchmarks.
    static std::uint64_t GetComposedPixels();
    // The same pixels as a window of size scrolled so that its viewport origin is org shows
    // after DrawScene, composed straight into the image returned (null when no bitmap of
    // that size can be made): for renders with no window to copy into.
    raster::Image RenderScene(const CSize& size, const CPoint& org,
                              const CGraphObj* pSelection) const;

    // How many threads a composition of a large area may use; 0 (the default) takes the
    // machine's cores, at most kDefaultMaxThreads.
    static void SetCompositionThreads(int threads);
    static int CompositionThreads();
    static constexpr int kDefaultMaxThreads = 8;
    // For tests: called on the composing thread as each piece of a composition begins,
    // with the piece's number (0 for a composition in one piece); what it throws fails
    // the composition as a lack of memory there would. Empty by default.
    static void SetPieceHook(std::function<void(int piece)> hook);
    // For tests and benchmarks: the least work, in microseconds of one thread, worth a band
    // of its own (kMinBandMicros by default); 0 splits any area as far as the threads and
    // its rows allow.
    static void SetMinBandMicros(double micros);
    // Less work than this is not worth a thread: starting one and waking it costs some tens
    // of microseconds, much more on a busy machine where it waits for a processor.
    static constexpr double kMinBandMicros = 1000;

private:
    const CObjectIndex& Index() const;

    // What is composed, all the document's.
    const CDRAVEKDoc& m_doc;
    const CObList& m_objects;
    const CObjectIndex& m_index;
    const COLORREF& m_background;
    const std::uint64_t& m_nRemovalSerial;
    const std::uint64_t& m_nGeometryGeneration;
    CGraphObj* const& m_pChanging;

    // The off-screen bitmap of the scene, kept from one paint to the next while the
    // window keeps its size; every paint refills the part it copies.
    CBitmap* SceneBitmap(const CSize& size) const;

    // Composes area (logical units) of the scene into the bitmap selected into dcMem,
    // whose image scene is, at dcMem's viewport origin; clipped when area is exactly what
    // is to be copied, else the whole stack is drawn over a fresh bitmap.
    void Compose(CDC& dcMem, raster::Image& scene, const CRect& area, BOOL clipped,
                 const CGraphObj* pSelection) const;
    // How many bands of rows to compose area in: one for each kMinBandMicros of the work
    // the area holds, within the threads allowed.
    int BandsFor(const CRect& area) const;
    // About how long one thread takes to compose area, in microseconds.
    double CompositionMicros(const CRect& area) const;
    // Composes area (logical units, viewport origin org) of scene but pSelection, in
    // bands on the composition threads.
    void ComposeBands(raster::Image& scene, const CPoint& org, const CRect& area, int bands,
                      const CGraphObj* pSelection) const;
    static CWorkers& CompositionWorkers();
    // Fewer rows than these are not worth a band.
    static constexpr int kMinBandRows = 8;
    // The cost model behind CompositionMicros, measured on full paints of generated
    // drawings: filling pixels, and drawing an object the index holds near a cell. Where
    // rectangles cover one another the walk of a cell's tiles stops at the first cover, so
    // past a point more objects add little; where nothing covers anything (circles and
    // lines) every one of them is drawn, so the bound is high.
    static constexpr double kPixelsPerMicro = 2500;
    static constexpr double kMicrosPerEntry = 1.1;
    static constexpr std::int64_t kEntriesThatShow = 2000;
    // About how far an object reaches beyond a part of a cell it is counted for.
    static constexpr std::int64_t kObjectReach = 64;
    static int s_compositionThreads;
    static std::function<void(int piece)> s_pieceHook;
    static double s_minBandMicros;

    mutable std::unique_ptr<CBitmap> m_pSceneBitmap;
    // What the kept bitmap was last composed for: the viewport origin, the selection drawn
    // on top, and the stack and background as they were (a change any window failed to
    // repaint must not be shown from it).
    struct CKeptScene
    {
        CPoint org;
        const CGraphObj* pSelection = nullptr;
        std::uint64_t nListChanges = 0;
        std::uint64_t nRemovalSerial = 0;
        COLORREF background = 0;
        bool operator==(const CKeptScene&) const = default;
    };
    CKeptScene KeptSceneNow(const CPoint& org, const CGraphObj* pSelection) const;
    mutable CKeptScene m_keptScene;
    mutable std::uint64_t m_nKeptSceneEpoch = 0; // see GetKeptSceneEpoch
    mutable CSize m_sceneBitmapSize;

    // While the selection is dragged only it changes on the screen, so the scene without it
    // is kept in a window-sized bitmap, composed tile by tile as a frame first needs each
    // part, and a frame is a copy of that with the selection drawn over it. It is kept only
    // while everything it was composed from stays as it was.
    struct SUnderKey
    {
        std::uint64_t changes = 0;
        std::uint64_t removals = 0;
        std::uint64_t generation = 0;
        COLORREF background = 0;
        const CGraphObj* selection = nullptr;
        CPoint org;
        CSize size;
        bool operator==(const SUnderKey&) const = default;
    };
    // Composes the tiles of deviceArea that the kept scene lacks; false when it cannot be
    // kept (no bitmap of the size, or a scroll position past the 32-bit range).
    bool PrepareUnder(const CSize& size, const CPoint& org, const CRect& deviceArea,
                      const CGraphObj* pSelection) const;
    void DropUnder() const;
    // The background and the stack but pSelection over area (logical units), clipped to it.
    void ComposeStack(CDC& dcMem, raster::Image& scene, const CRect& area,
                      const CGraphObj* pSelection) const;
    static constexpr int kUnderTileSide = 32;
    mutable std::unique_ptr<CBitmap> m_pUnderBitmap;
    mutable SUnderKey m_underKey;
    mutable std::vector<std::uint8_t> m_underTiles; // non-zero where the bitmap is composed
    mutable int m_underTilesAcross = 0;
};
