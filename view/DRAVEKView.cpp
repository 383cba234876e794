#include "DRAVEKView.h"

#include "BitmapObj.h"
#include "CanvasScale.h"
#include "CmdUI.h"
#include "ContextMenu.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "Exception.h"
#include "GraphObj.h"
#include "MenuStyle.h"
#include "ModalRunner.h"
#include "Picture.h"
#include "PictureFile.h"
#include "resource.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The cursors live in a static library, where nothing else would keep their initialiser;
// Q_INIT_RESOURCE must be used outside any namespace.
static void InitViewResources()
{
    static const bool s_done = [] {
        Q_INIT_RESOURCE(dravek_res);
        return true;
    }();
    (void)s_done;
}

namespace {
// Draws the part from of image at at. In strips: Qt hands a larger blend to its thread
// pool, which may have no thread to run it when memory is short.
void DrawInStrips(QPainter& painter, const QPoint& at, const QImage& image, const QRect& from)
{
    constexpr int kStripRows = 64;
    for (int y = 0; y < from.height(); y += kStripRows) {
        painter.drawImage(
            QPoint(at.x(), at.y() + y), image,
            QRect(from.x(), from.y() + y, from.width(), std::min(kStripRows, from.height() - y)));
    }
}

// Key-state flags handed to the mouse handlers.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

UINT KeyFlags(const QMouseEvent& e)
{
    UINT flags = 0;
    if (e.buttons() & Qt::LeftButton) {
        flags |= MK_LBUTTON;
    }
    if (e.buttons() & Qt::RightButton) {
        flags |= MK_RBUTTON;
    }
    if (e.buttons() & Qt::MiddleButton) {
        flags |= MK_MBUTTON;
    }
    if (e.modifiers() & Qt::ShiftModifier) {
        flags |= MK_SHIFT;
    }
    if (e.modifiers() & Qt::ControlModifier) {
        flags |= MK_CONTROL;
    }
    return flags;
}

CPoint ToCPoint(const QPoint& p)
{
    return CPoint(p.x(), p.y());
}

// A repaint region of more pieces than this is composed as its bounding box.
constexpr int kMaxPaintPieces = 8;
// How soon an area whose paint failed again after the report is tried once more.
constexpr int kPaintRetryMs = 1000;

using Entry = CCmdEntry<CDRAVEKView>;
const Entry kCommands[] = {
    {ID_TOOL_LINE, &CDRAVEKView::OnToolLine, nullptr},
    {ID_TOOL_CIRCLE, &CDRAVEKView::OnToolCircle, nullptr},
    {ID_TOOL_TRIANGLE, &CDRAVEKView::OnToolTriangle, nullptr},
    {ID_TOOL_RECT, &CDRAVEKView::OnToolRect, nullptr},
    {ID_TOOL_BITMAP, &CDRAVEKView::OnToolBitmap, nullptr},
    {ID_COLOR_WHITE, &CDRAVEKView::OnColorWhite, &CDRAVEKView::OnUpdateColorWhite},
    {ID_COLOR_GRAY, &CDRAVEKView::OnColorGray, &CDRAVEKView::OnUpdateColorGray},
    {ID_COLOR_BLACK, &CDRAVEKView::OnColorBlack, &CDRAVEKView::OnUpdateColorBlack},
    {ID_COLOR_RED, &CDRAVEKView::OnColorRed, &CDRAVEKView::OnUpdateColorRed},
    {ID_COLOR_GREEN, &CDRAVEKView::OnColorGreen, &CDRAVEKView::OnUpdateColorGreen},
    {ID_COLOR_BLUE, &CDRAVEKView::OnColorBlue, &CDRAVEKView::OnUpdateColorBlue},
    {ID_COLOR_YELLOW, &CDRAVEKView::OnColorYellow, &CDRAVEKView::OnUpdateColorYellow},
    {ID_COLOR_MAGENTA, &CDRAVEKView::OnColorMagenta, &CDRAVEKView::OnUpdateColorMagenta},
    {ID_COLOR_CYAN, &CDRAVEKView::OnColorCyan, &CDRAVEKView::OnUpdateColorCyan},
    {ID_EDIT_REMOVE, &CDRAVEKView::OnEditRemove, &CDRAVEKView::OnUpdateEditRemove},
    {ID_OBJ_TOP, &CDRAVEKView::OnObjTop, &CDRAVEKView::OnUpdateObjTop},
    {ID_OBJ_BOTTOM, &CDRAVEKView::OnObjBottom, &CDRAVEKView::OnUpdateObjBottom},
    {ID_OBJ_LOADBITMAP, &CDRAVEKView::OnObjLoadBitmap, &CDRAVEKView::OnUpdateObjLoadBitmap},
};
} // namespace

CDRAVEKView::CDRAVEKView(QWidget* parent)
    : QAbstractScrollArea(parent), m_pSelection(nullptr), m_bCaptured(FALSE), m_bUpdatingBars(FALSE)
{
    InitViewResources();
    MakeCursors(1.0);
    m_routeCmd = [this](UINT nID, CCmdUI* pCmdUI) { return RouteCmdMsg(nID, pCmdUI); };

    // The document paints every visible pixel off-screen, so nothing is erased first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // What the window shows stays where it is when it grows: only the new part is
    // painted, and scrolling moves the pixels already shown.
    viewport()->setAttribute(Qt::WA_StaticContents);
    // The cursor follows the mouse without a button held.
    viewport()->setMouseTracking(true);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        OnScrollBarAction(horizontalScrollBar(), m_pageSize.cx, action);
    });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollBarAction(verticalScrollBar(), m_pageSize.cy, action); });
    UpdateScrollBars();
}

CDRAVEKView::~CDRAVEKView()
{
    if (m_pDocument != nullptr) {
        m_pDocument->RemoveView(this);
    }
}

void CDRAVEKView::SetDocument(CDRAVEKDoc* pDoc)
{
    if (m_pDocument == pDoc) {
        return;
    }
    if (m_pDocument != nullptr) {
        m_pDocument->RemoveView(this);
    }
    // Whatever was selected belongs to the other drawing.
    m_pSelection = nullptr;
    m_keptValid = QRegion();
    ReleaseCapture();
    if (pDoc != nullptr) {
        pDoc->AddView(this);
    }
}

CDRAVEKDoc* CDRAVEKView::GetDocument() const
{
    return static_cast<CDRAVEKDoc*>(m_pDocument);
}

// --- coordinates and repainting

CPoint CDRAVEKView::GetScrollPosition() const
{
    return CPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

CRect CDRAVEKView::GetClientRect() const
{
    const CCanvasScale scale = GetScale();
    return CRect(0, 0, scale.CoveringUnits(viewport()->width()),
                 scale.CoveringUnits(viewport()->height()));
}

CCanvasScale CDRAVEKView::GetScale() const
{
    return CCanvasScale::Of(viewport());
}

CPoint CDRAVEKView::ClientAt(const QPointF& viewportPoint) const
{
    return GetScale().ClientAt(viewportPoint);
}

QPoint CDRAVEKView::ClientToGlobal(const CPoint& client) const
{
    return viewport()->mapToGlobal(GetScale().LogicalCentreOf(client)).toPoint();
}

void CDRAVEKView::MakeCursors(double ratio)
{
    // Drawn at the size the theme's own cursors take on this screen, pixel for pixel.
    auto make = [ratio](const char* path, int hotX, int hotY) {
        QPixmap pixmap(QString::fromLatin1(path));
        if (ratio != 1.0 && !pixmap.isNull()) {
            const QSize size(int(std::lround(pixmap.width() * ratio)),
                             int(std::lround(pixmap.height() * ratio)));
            pixmap = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            pixmap.setDevicePixelRatio(ratio);
        }
        return QCursor(pixmap, hotX, hotY);
    };
    m_hHandleCursor = make(":/res/images/cursor133.xpm", 10, 10);
    m_hObjectCursor = make(":/res/images/cursor134.xpm", 12, 1);
    m_cursorRatio = ratio;
}

void CDRAVEKView::FollowScale()
{
    const double ratio = viewport()->devicePixelRatioF();
    if (ratio == m_cursorRatio) {
        return;
    }
    MakeCursors(ratio);
    UpdateScrollBars();
    InvalidateClient(nullptr);
}

void CDRAVEKView::OnPrepareDC(CDC* pDC) const
{
    const CPoint scroll = GetScrollPosition();
    pDC->SetViewportOrg(-scroll.x, -scroll.y);
}

CPoint CDRAVEKView::ClientToCanvas(CPoint point) const
{
    CDC dc;
    OnPrepareDC(&dc);
    dc.DPtoLP(&point);
    return point;
}

void CDRAVEKView::InvalidateCanvasRect(const CRect& rect)
{
    CDC dc;
    OnPrepareDC(&dc);
    CRect client = rect;
    dc.LPtoDP(&client);
    InvalidateClient(&client);
}

void CDRAVEKView::InvalidateClient(const CRect* pClientRect)
{
    // Whatever changes on the screen may change what lies under a mouse that stays put.
    if (!m_bCursorRefreshPending) {
        m_bCursorRefreshPending = true;
        QTimer::singleShot(0, this, [this] {
            m_bCursorRefreshPending = false;
            RefreshCursor();
        });
    }
    if (pClientRect == nullptr) {
        m_keptValid = QRegion();
        viewport()->update();
        return;
    }
    // Only the visible part can be repainted; cutting first also keeps an object far off
    // the canvas from overflowing QRect's edges.
    CRect visible;
    if (visible.IntersectRect(*pClientRect, GetClientRect())) {
        const QRect logical = GetScale().LogicalCovering(visible);
        m_keptValid -= logical;
        viewport()->update(logical);
    }
}

void CDRAVEKView::SetScrollSizes(CSize sizeTotal)
{
    m_totalSize = sizeTotal;
    UpdateScrollBars();
}

QSize CDRAVEKView::GetBareViewportSize() const
{
    const QMargins margins = viewportMargins();
    const int frame = 2 * frameWidth();
    return QSize(width() - frame - margins.left() - margins.right(),
                 height() - frame - margins.top() - margins.bottom());
}

QSize CDRAVEKView::GetScrollBarExtents() const
{
    // How much of the viewport each bar takes when it shows: none for bars drawn over it.
    const int spacing =
        frameStyle() != QFrame::NoFrame &&
                style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)
            ? style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, this)
            : 0;
    const int overlap = style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, this);
    const int barWidth = overlap > 0 ? 0 : verticalScrollBar()->sizeHint().width() + spacing;
    const int barHeight = overlap > 0 ? 0 : horizontalScrollBar()->sizeHint().height() + spacing;
    return QSize(barWidth, barHeight);
}

void CDRAVEKView::UpdateScrollBars()
{
    // Laying the bars out resizes the viewport, which comes back here.
    if (m_bUpdatingBars) {
        return;
    }
    m_bUpdatingBars = TRUE;
    // Decided here from the widget's own size rather than left to Qt, which shows and hides
    // the bars only later and whose answer depends on the bars shown before: a bar shows
    // exactly when its direction cannot show the whole canvas, given the other bar.
    // Measured in canvas units, which at a display scale other than 1 are not logical pixels.
    const CCanvasScale scale = GetScale();
    const QSize bareLogical = GetBareViewportSize();
    const QSize barsLogical = GetScrollBarExtents();
    const QSize bare(scale.WholeUnits(bareLogical.width()), scale.WholeUnits(bareLogical.height()));
    const QSize bars(bare.width() - scale.WholeUnits(bareLogical.width() - barsLogical.width()),
                     bare.height() - scale.WholeUnits(bareLogical.height() - barsLogical.height()));
    bool needH = m_totalSize.cx > bare.width();
    bool needV = m_totalSize.cy > bare.height();
    if (needH && !needV) {
        needV = m_totalSize.cy > bare.height() - bars.height();
    }
    if (needV && !needH) {
        needH = m_totalSize.cx > bare.width() - bars.width();
    }
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

    // Qt sizes a thumb as page step / (range + page step) of its track; with the page step
    // the visible extent, the thumb is the visible part of the canvas. A page click still
    // moves by the canvas' page (OnScrollBarAction).
    const int visibleX = std::max(1, bare.width() - (needV ? bars.width() : 0));
    const int visibleY = std::max(1, bare.height() - (needH ? bars.height() : 0));
    m_pageSize = CSize(m_totalSize.cx / 10, m_totalSize.cy / 10);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, m_totalSize.cx - visibleX));
    h->setPageStep(visibleX);
    h->setSingleStep(std::max(1, m_pageSize.cx / 10));
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, m_totalSize.cy - visibleY));
    v->setPageStep(visibleY);
    v->setSingleStep(std::max(1, m_pageSize.cy / 10));
    m_bUpdatingBars = FALSE;
}

void CDRAVEKView::wheelEvent(QWheelEvent* event)
{
    // Qt turns a wheel turned with Ctrl or Shift into a page of the bar's page step, which
    // is the visible extent here; it stays the canvas' page.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    const int visibleX = h->pageStep();
    const int visibleY = v->pageStep();
    h->setPageStep(std::max(1, m_pageSize.cx));
    v->setPageStep(std::max(1, m_pageSize.cy));
    QAbstractScrollArea::wheelEvent(event);
    h->setPageStep(visibleX);
    v->setPageStep(visibleY);
}

void CDRAVEKView::OnScrollBarAction(QScrollBar* pBar, int page, int action)
{
    // Called before the bar takes its new position, which may still be changed here.
    if (action == QAbstractSlider::SliderPageStepAdd) {
        pBar->setSliderPosition(pBar->value() + page);
    } else if (action == QAbstractSlider::SliderPageStepSub) {
        pBar->setSliderPosition(pBar->value() - page);
    }
}

// --- the selection and the document

void CDRAVEKView::SetSelection(const CGraphObj* obj)
{
    if (obj == m_pSelection) {
        return;
    }
    CRect r;
    if (m_pSelection != nullptr) {
        m_pSelection->GetBoundRect(r);
        InvalidateCanvasRect(r);
    }
    m_pSelection = obj;
    if (obj != nullptr) {
        obj->GetBoundRect(r);
        InvalidateCanvasRect(r);
    }
}

void CDRAVEKView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
    SetScrollSizes(kCanvasSize);
}

void CDRAVEKView::OnUpdate(CView*, long, CObject*)
{
    CDRAVEKDoc* pDoc = GetDocument();
    if (m_pSelection != nullptr) {
        if (pDoc != nullptr && pDoc->HasObject(m_pSelection)) {
            return;
        }
        // Gone from the drawing: forget it without touching it.
        m_drag = {};
        m_pSelection = nullptr;
        ReleaseCapture();
    }
    InvalidateClient(nullptr);
}

void CDRAVEKView::OnDocumentDiscarding()
{
    // The objects are about to be destroyed: nothing of them may be reached again.
    m_drag = {};
    m_pSelection = nullptr;
    ReleaseCapture();
}

// --- painting

void CDRAVEKView::OnDraw(CDC* pDC)
{
    if (CDRAVEKDoc* pDoc = GetDocument()) {
        pDoc->DrawScene(pDC, m_pSelection);
    }
}

BOOL CDRAVEKView::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CDRAVEKView::paintEvent(QPaintEvent* event)
{
    FollowScale();
    QPainter painter(viewport());
    if (GetDocument() == nullptr) {
        // Nothing to show, but an opaque widget must still cover what was there.
        painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
        return;
    }
    // The scene is composed only where the window is being repainted: a drag step or the
    // strip a scroll brings into view costs the objects there, not the whole drawing. A
    // region of a few separate pieces (a scroll in both directions exposes two strips) is
    // composed piece by piece when that spares much of its bounding box. Where the window
    // only lost its pixels (a resize repaints all of it, an expose) and nothing changed
    // since they were composed, they are copied again from the document's kept bitmap.
    const QRegion& asked = event->region();
    const QRegion region = asked - ShowKeptPixels(painter, asked);
    const QRect box = region.boundingRect();
    const std::int64_t boxArea = std::int64_t(box.width()) * box.height();
    std::int64_t piecesArea = 0;
    for (const QRect& r : region) {
        piecesArea += std::int64_t(r.width()) * r.height();
    }
    try {
        if (region.rectCount() > 1 && region.rectCount() <= kMaxPaintPieces &&
            piecesArea * 4 < boxArea * 3) {
            for (const QRect& r : region) {
                PaintArea(painter, r);
            }
        } else if (!region.isEmpty()) {
            PaintArea(painter, box);
        }
    } catch (const std::bad_alloc&) {
        OnPaintFailed(asked);
        return;
    } catch (const CMemoryException&) {
        OnPaintFailed(asked);
        return;
    }
    if (!m_unpainted.isEmpty()) {
        m_unpainted -= asked;
        m_unpainted &= viewport()->rect();
    }
}

QRegion CDRAVEKView::ShowKeptPixels(QPainter& painter, const QRegion& region)
{
    CDRAVEKDoc* pDoc = GetDocument();
    // The kept pixels are the document's, for one viewport origin, one pixel a unit.
    if (pDoc != m_pKeptDoc || pDoc->GetKeptSceneEpoch() != m_nKeptEpoch ||
        !GetScale().IsIdentity()) {
        m_keptValid = QRegion();
        return QRegion();
    }
    const QRegion shown = region & m_keptValid;
    if (shown.isEmpty()) {
        return shown;
    }
    const CPoint scroll = GetScrollPosition();
    const raster::Image* kept = nullptr;
    try {
        kept = pDoc->KeptSceneImage(GetClientRect().Size(), CPoint(-scroll.x, -scroll.y));
    } catch (const std::bad_alloc&) {
        // the composition below meets it and says so
    }
    if (kept == nullptr) {
        m_keptValid = QRegion();
        return QRegion(); // composed below instead, every part of it
    }
    for (const QRect& r : shown) {
        ShowPixels(painter, *kept, r);
    }
    return shown;
}

void CDRAVEKView::OnPaintFailed(const QRegion& region)
{
    // What the window showed there stays until a paint succeeds; the drawing itself is
    // untouched, since a paint only reads it.
    const bool first = m_unpainted.isEmpty() && !m_bReportingPaintFailure;
    m_unpainted += region;
    if (first) {
        m_bReportingPaintFailure = true;
        QTimer::singleShot(0, this, [this] { ReportPaintFailure(); });
    } else if (!m_bReportingPaintFailure && !m_bRetryQueued) {
        // Already reported: look again now and then, without a word, until memory is back.
        m_bRetryQueued = true;
        QTimer::singleShot(kPaintRetryMs, this, [this] {
            m_bRetryQueued = false;
            if (!m_unpainted.isEmpty()) {
                viewport()->update(m_unpainted);
            }
        });
    }
}

void CDRAVEKView::ReportPaintFailure()
{
    // Paints that fail while the message shows join this run of failures: one message.
    if (m_reportOutOfMemory) {
        m_reportOutOfMemory();
    }
    m_bReportingPaintFailure = false;
    // Told, the user may have freed memory: the areas that failed are painted again.
    if (!m_unpainted.isEmpty()) {
        viewport()->update(m_unpainted);
    }
}

void CDRAVEKView::PaintArea(QPainter& painter, const QRect& dirty)
{
    const CCanvasScale scale = GetScale();
    if (!scale.IsIdentity()) {
        PaintScaledArea(painter, scale, dirty);
        return;
    }
    CDRAVEKDoc* pDoc = GetDocument();
    if (pDoc == nullptr) {
        return;
    }
    const std::uint64_t nEpochBefore = pDoc->GetKeptSceneEpoch();
    BOOL bKept = FALSE;
    {
        CDC dc(&UnitImage(GetClientRect()));
        OnPrepareDC(&dc);
        CRect clip(dirty.left(), dirty.top(), dirty.left() + dirty.width(),
                   dirty.top() + dirty.height());
        dc.DPtoLP(&clip);
        dc.IntersectClipRect(clip);
        OnEraseBkgnd(&dc);
        bKept = pDoc->DrawScene(&dc, m_pSelection);
    }
    ShowPixels(painter, m_unitImage, dirty);
    // A composition for another viewport origin left the rest of the kept pixels useless.
    if (pDoc != m_pKeptDoc || pDoc->GetKeptSceneEpoch() != nEpochBefore ||
        nEpochBefore != m_nKeptEpoch) {
        m_keptValid = QRegion();
    }
    m_pKeptDoc = pDoc;
    m_nKeptEpoch = pDoc->GetKeptSceneEpoch();
    if (bKept) {
        m_keptValid |= dirty & viewport()->rect();
    }
}

raster::Image& CDRAVEKView::UnitImage(const CRect& client)
{
    const int width = std::max<LONG>(1, client.Width());
    const int height = std::max<LONG>(1, client.Height());
    if (m_unitImage.width() != width || m_unitImage.height() != height) {
        // A window resized step by step keeps its buffer, as large as it has been: a new
        // one for every step would cost more than the step's pixels.
        if (width > m_unitWidth || height > m_unitHeight) {
            const int w = std::max(width, m_unitWidth), h = std::max(height, m_unitHeight);
            m_unitImage = raster::Image();
            m_unitPixels.reset(); // the old one first: both may not fit
            m_unitPixels.reset(new std::uint32_t[size_t(w) * size_t(h)]);
            m_unitWidth = w;
            m_unitHeight = h;
        }
        m_unitImage = raster::Image::View(m_unitPixels.get(), width, height, m_unitWidth,
                                          raster::Image::Format_RGB32);
        if (m_unitImage.isNull()) {
            throw std::bad_alloc();
        }
    }
    return m_unitImage;
}

void CDRAVEKView::ShowPixels(QPainter& painter, const raster::Image& pixels, const QRect& r)
{
    if (pixels.isNull()) {
        return;
    }
    // The toolkit's image over the same rows, only read.
    const QImage image(reinterpret_cast<const uchar*>(pixels.constBits()), pixels.width(),
                       pixels.height(), qsizetype(pixels.bytesPerLine()), QImage::Format_RGB32);
    const QRect part = r & image.rect();
    DrawInStrips(painter, part.topLeft(), image, part);
}

void CDRAVEKView::PaintScaledArea(QPainter& painter, const CCanvasScale& scale, const QRect& dirty)
{
    // The scene is composed one pixel a unit, as at scale 1, into an image of the client
    // area; the part repainted is then copied with each unit a square of whole device
    // pixels, drawn with no transform left between it and the device.
    const CRect client = GetClientRect();
    CRect area;
    if (!area.IntersectRect(scale.ClientCovering(dirty), client)) {
        return;
    }
    {
        CDC dc(&UnitImage(client));
        OnPrepareDC(&dc);
        CRect clip = area;
        dc.DPtoLP(&clip);
        dc.IntersectClipRect(clip);
        OnEraseBkgnd(&dc);
        OnDraw(&dc);
    }
    const int k = scale.UnitPixels();
    QImage patch(area.Width() * k, area.Height() * k, QImage::Format_RGB32);
    if (patch.isNull()) {
        throw std::bad_alloc();
    }
    for (int y = 0; y < area.Height(); ++y) {
        const auto* in =
            reinterpret_cast<const QRgb*>(m_unitImage.constScanLine(area.top + y)) + area.left;
        auto* first = reinterpret_cast<QRgb*>(patch.scanLine(y * k));
        for (int x = 0; x < area.Width(); ++x) {
            std::fill_n(first + x * k, k, in[x]);
        }
        for (int copy = 1; copy < k; ++copy) {
            std::copy_n(first, patch.width(),
                        reinterpret_cast<QRgb*>(patch.scanLine(y * k + copy)));
        }
    }
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1.0 / scale.Ratio(), 1.0 / scale.Ratio()));
    DrawInStrips(painter, QPoint(area.left * k, area.top * k), patch, patch.rect());
    painter.restore();
}

// --- the mouse

void CDRAVEKView::SetCapture()
{
    m_bCaptured = TRUE;
}

void CDRAVEKView::ReleaseCapture()
{
    if (!m_bCaptured) {
        return;
    }
    m_bCaptured = FALSE;
    // Work held back while the user dragged may go on now.
    if (m_onDragEnded) {
        m_onDragEnded();
    }
}

void CDRAVEKView::OnLButtonDown(UINT, CPoint point)
{
    const CPoint pt = ClientToCanvas(point);
    // The selection is drawn on top, so its handles and body win over anything above it.
    CDRAVEKDoc* pDoc = GetDocument();
    if (pDoc == nullptr) {
        SetSelection(nullptr);
        return;
    }
    m_drag = pDoc->BeginDrag(m_pSelection, pt, TRUE);
    if (m_drag) {
        m_lastDragPoint = pt;
        SetCapture();
        return;
    }
    // A press outside the selection drags the topmost object whose body is under it: for
    // every kind that is the one whose body drag begins there, found through the index.
    const CGraphObj* obj = pDoc->ObjectAt(pt);
    m_drag = pDoc->BeginDrag(obj, pt, FALSE);
    if (m_drag) {
        m_lastDragPoint = pt;
        SetSelection(obj);
        SetCapture();
        return;
    }
    SetSelection(nullptr);
}

void CDRAVEKView::OnMouseMove(UINT, CPoint point)
{
    if (!m_drag) {
        return;
    }
    const CPoint pt = ClientToCanvas(point);
    CRect r;
    if (m_drag->DragTo(pt, &r)) {
        m_lastDragPoint = pt;
        InvalidateCanvasRect(r);
    }
}

void CDRAVEKView::OnLButtonUp(UINT, CPoint point)
{
    EndSelectionDrag(ClientToCanvas(point));
}

void CDRAVEKView::EndSelectionDrag(const CPoint& point)
{
    if (!m_drag) {
        return;
    }
    CRect r;
    const BOOL ended = m_drag->EndDrag(point, TRUE, &r);
    // The document learns where the object ended up before any work held back for the
    // drag runs.
    m_drag.End();
    if (ended) {
        InvalidateCanvasRect(r);
        ReleaseCapture();
        if (CDRAVEKDoc* pDoc = GetDocument()) {
            pDoc->SetModifiedFlag(TRUE);
        }
    }
}

void CDRAVEKView::OnCaptureChanged()
{
    if (!m_bCaptured) {
        return;
    }
    EndSelectionDrag(m_lastDragPoint);
    // Held for a drag that is no longer there: nothing is left to end.
    ReleaseCapture();
}

BOOL CDRAVEKView::OnSetCursor(QWidget* pWnd, CPoint screenPoint)
{
    if (pWnd == viewport()) {
        return SetCursorAt(
            ClientAt(viewport()->mapFromGlobal(QPointF(screenPoint.x, screenPoint.y))));
    }
    viewport()->setCursor(Qt::ArrowCursor);
    return FALSE;
}

BOOL CDRAVEKView::SetCursorAt(CPoint client)
{
    const CPoint pt = ClientToCanvas(client);
    if (m_pSelection != nullptr && (m_pSelection->HitTest(pt) & HIT_HANDLE)) {
        viewport()->setCursor(m_hHandleCursor);
        return TRUE;
    }
    CDRAVEKDoc* pDoc = GetDocument();
    if (pDoc != nullptr && pDoc->ObjectAt(pt) != nullptr) {
        viewport()->setCursor(m_hObjectCursor);
        return TRUE;
    }
    viewport()->setCursor(Qt::ArrowCursor);
    return FALSE;
}

void CDRAVEKView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A press while still held means the release was lost.
        OnCaptureChanged();
        OnLButtonDown(KeyFlags(*event), ClientAt(event->position()));
    }
}

void CDRAVEKView::RefreshCursor()
{
    // During a drag the cursor stays the one it began with.
    if (m_mouseScreenPos && !m_bCaptured) {
        SetCursorAt(ClientAt(viewport()->mapFromGlobal(*m_mouseScreenPos)));
    }
}

void CDRAVEKView::mouseMoveEvent(QMouseEvent* event)
{
    m_mouseScreenPos = event->globalPosition();
    if (m_bCaptured && !(event->buttons() & Qt::LeftButton)) {
        OnCaptureChanged(); // the button went up where the view did not hear it
    }
    if (!m_bCaptured) {
        SetCursorAt(ClientAt(event->position()));
    }
    OnMouseMove(KeyFlags(*event), ClientAt(event->position()));
}

void CDRAVEKView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(KeyFlags(*event), ClientAt(event->position()));
        SetCursorAt(ClientAt(event->position()));
    }
}

void CDRAVEKView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu takes the mouse: a drag still in progress ends first.
    OnCaptureChanged();
    // From the keyboard the point is only the window's middle: choosing by it would select
    // whatever lies there.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        OnKeyboardContextMenu();
        return;
    }
    OnContextMenu(viewport(), ToCPoint(event->globalPos()));
}

void CDRAVEKView::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 is the other key for the context menu; Qt turns only the Menu key into one.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        OnCaptureChanged();
        OnKeyboardContextMenu();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CDRAVEKView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        FollowScale();
        m_mouseScreenPos = static_cast<QEnterEvent*>(event)->globalPosition();
        SetCursorAt(ClientAt(static_cast<QEnterEvent*>(event)->position()));
        break;
    case QEvent::Leave:
        m_mouseScreenPos.reset();
        break;
    case QEvent::UngrabMouse:
        OnCaptureChanged();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool CDRAVEKView::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        OnCaptureChanged();
    } else if (event->type() == QEvent::ScreenChangeInternal) {
        FollowScale();
    }
    return QAbstractScrollArea::event(event);
}

void CDRAVEKView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // What lies beyond a smaller window is not kept.
    m_keptValid &= viewport()->rect();
    FollowScale();
    UpdateScrollBars();
}

void CDRAVEKView::scrollContentsBy(int dx, int dy)
{
    // The pixels on screen move with the canvas; Qt then asks for the strip that came
    // into view (and moves what was waiting to be repainted along with them). A unit
    // that is not a whole number of logical pixels cannot be moved that way.
    // The kept pixels move with the window's, or are of no use at the new position.
    const CCanvasScale scale = GetScale();
    CDRAVEKDoc* pDoc = GetDocument();
    const CPoint scroll = GetScrollPosition();
    const CPoint to(-scroll.x, -scroll.y);
    const CPoint from(WrapToLong(std::int64_t(to.x) - dx), WrapToLong(std::int64_t(to.y) - dy));
    if (scale.IsIdentity() && pDoc != nullptr && pDoc == m_pKeptDoc &&
        pDoc->GetKeptSceneEpoch() == m_nKeptEpoch && !m_keptValid.isEmpty() &&
        pDoc->ScrollKeptScene(from, to)) {
        // Pixels moved beyond the kept bitmap (the window may have grown since it was
        // composed) are lost.
        const CSize kept = pDoc->GetKeptSceneSize();
        m_keptValid.translate(dx, dy);
        m_keptValid &= QRect(0, 0, kept.cx, kept.cy) & viewport()->rect();
    } else {
        m_keptValid = QRegion();
    }
    if (scale.IsIdentity() || scale.Ratio() == double(scale.UnitPixels())) {
        viewport()->scroll(dx, dy);
        if (!m_unpainted.isEmpty()) {
            m_unpainted.translate(dx, dy);
            m_unpainted &= viewport()->rect();
        }
    } else {
        viewport()->update();
    }
    RefreshCursor();
}

// --- the context menu

void CDRAVEKView::OnContextMenu(QWidget*, CPoint screenPoint)
{
    const CPoint pt =
        ClientToCanvas(ClientAt(viewport()->mapFromGlobal(QPointF(screenPoint.x, screenPoint.y))));
    CDRAVEKDoc* pDoc = GetDocument();
    SetSelection(pDoc != nullptr ? pDoc->ObjectAt(pt) : nullptr);
    TrackSelectionMenu(QPoint(screenPoint.x, screenPoint.y));
}

void CDRAVEKView::OnKeyboardContextMenu()
{
    TrackSelectionMenu(viewport()->mapToGlobal(SelectionMenuPoint()));
}

QPoint CDRAVEKView::SelectionMenuPoint() const
{
    if (m_pSelection == nullptr) {
        return QPoint();
    }
    CRect r;
    m_pSelection->GetBoundRect(r);
    CDC dc;
    OnPrepareDC(&dc);
    dc.LPtoDP(&r);
    // In 64 bits: an object far off the canvas may lie beyond what an int sums.
    const std::int64_t x = (std::int64_t(r.left) + r.right) / 2;
    const std::int64_t y = (std::int64_t(r.top) + r.bottom) / 2;
    const CRect client = GetClientRect();
    const CPoint centre(LONG(std::clamp<std::int64_t>(x, client.left, client.right - 1)),
                        LONG(std::clamp<std::int64_t>(y, client.top, client.bottom - 1)));
    return GetScale().LogicalCentreOf(centre).toPoint();
}

void CDRAVEKView::TrackSelectionMenu(const QPoint& globalPos)
{
    CDRAVEKDoc* pDoc = GetDocument();
    if (m_pSelection == nullptr || pDoc == nullptr) {
        return;
    }

    QMenu menu(this);
    menu.setObjectName(QString::fromUtf8(kObjCtxMenu.pszTitle));
    CMenuStyle::Apply(&menu);
    // A highlighted item's prompt goes to its action's parent; from the view it reaches the
    // frame's status bar, as the main menu's prompts do.
    std::vector<std::unique_ptr<QAction>> actions;
    for (const CMenuItemDef& item : kObjCtxMenu.items) {
        if (item.nID == 0) {
            menu.addSeparator();
            continue;
        }
        auto& action =
            actions.emplace_back(std::make_unique<QAction>(QString::fromUtf8(item.pszText), this));
        action->setData(item.nID);
        action->setStatusTip(QString::fromUtf8(item.pszPrompt));
        menu.addAction(action.get());
    }
    connect(&menu, &QMenu::aboutToHide, this, [this] {
        QStatusTipEvent tip{QString()};
        QCoreApplication::sendEvent(this, &tip);
    });
    UpdateMenuItems(menu);
    const CGraphObj* const pTarget = m_pSelection;
    const std::uint64_t nRemovalSerial = pDoc->GetRemovalSerial();
    const UINT nID = TrackPopupMenu(menu, globalPos);
    // The menu ran the event loop: its object may have gone or stopped being the selection.
    if (nID == 0 || GetDocument() != pDoc || !pDoc->IsLiveObject(pTarget, nRemovalSerial) ||
        m_pSelection != pTarget) {
        return;
    }
    m_routeCmd(nID, nullptr);
}

UINT CDRAVEKView::TrackPopupMenu(QMenu& menu, const QPoint& globalPos)
{
    QAction* chosen = CModalRunner::Exec(menu, globalPos);
    return chosen != nullptr ? chosen->data().toUInt() : 0;
}

void CDRAVEKView::UpdateMenuItems(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            continue;
        }
        CCmdUI ui(action->data().toUInt());
        const BOOL known = m_routeCmd(ui.m_nID, &ui);
        // An item nobody handles is disabled; one whose update handler leaves the enable
        // state alone is enabled.
        action->setEnabled(ui.m_bEnableChanged ? ui.m_bEnabled != FALSE : known != FALSE);
        if (ui.m_bCheckChanged) {
            action->setCheckable(true);
            action->setChecked(ui.m_nCheck != 0);
        }
    }
}

// --- commands

BOOL CDRAVEKView::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    if (pCmdUI == nullptr) {
        // A command arriving mid-drag (a shortcut) finishes the drag before it acts.
        OnCaptureChanged();
    }
    return DispatchCmdMsg<CDRAVEKView>(this, std::span<const Entry>(kCommands), nID, pCmdUI);
}

BOOL CDRAVEKView::RouteCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    if (OnCmdMsg(nID, pCmdUI)) {
        return TRUE;
    }
    CDRAVEKDoc* pDoc = GetDocument();
    return pDoc != nullptr && pDoc->OnCmdMsg(nID, pCmdUI);
}

void CDRAVEKView::AddShape(const CGraphObj* (CDRAVEKDoc::*pfnAdd)(const CPoint*))
{
    CDRAVEKDoc* pDoc = GetDocument();
    if (pDoc == nullptr) {
        return;
    }
    // The canvas point at the window's top-left corner: the scroll position.
    const CPoint point = ClientToCanvas(GetClientRect().TopLeft());
    SetSelection((pDoc->*pfnAdd)(&point));
    pDoc->SetModifiedFlag(TRUE);
}

void CDRAVEKView::OnToolLine()
{
    AddShape(&CDRAVEKDoc::AddLine);
}
void CDRAVEKView::OnToolCircle()
{
    AddShape(&CDRAVEKDoc::AddCircle);
}
void CDRAVEKView::OnToolTriangle()
{
    AddShape(&CDRAVEKDoc::AddTriangle);
}
void CDRAVEKView::OnToolRect()
{
    AddShape(&CDRAVEKDoc::AddRect);
}
void CDRAVEKView::OnToolBitmap()
{
    AddShape(&CDRAVEKDoc::AddBitmap);
}

void CDRAVEKView::ApplyColor(COLORREF c)
{
    CDRAVEKDoc* pDoc = GetDocument();
    if (pDoc == nullptr) {
        return;
    }
    if (m_pSelection != nullptr) {
        CRect r;
        if (!pDoc->Edit(m_pSelection)->SetColor(c, &r)) {
            return;
        }
        pDoc->SetModifiedFlag(TRUE);
        InvalidateCanvasRect(r);
        return;
    }
    if (c == pDoc->m_background) {
        return;
    }
    pDoc->m_background = c;
    pDoc->SetModifiedFlag(TRUE);
    InvalidateClient(nullptr);
}

void CDRAVEKView::UpdateColorCheck(CCmdUI* pCmdUI, COLORREF c)
{
    if (m_pSelection != nullptr) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(c == m_pSelection->m_color ? 1 : 0);
        return;
    }
    // The enable state is left alone: a command with a handler is enabled anyway.
    CDRAVEKDoc* pDoc = GetDocument();
    pCmdUI->SetCheck(pDoc != nullptr && c == pDoc->m_background ? 1 : 0);
}

void CDRAVEKView::OnColorWhite()
{
    ApplyColor(RGB(255, 255, 255));
}
void CDRAVEKView::OnUpdateColorWhite(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(255, 255, 255));
}
void CDRAVEKView::OnColorGray()
{
    ApplyColor(RGB(128, 128, 128));
}
void CDRAVEKView::OnUpdateColorGray(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(128, 128, 128));
}
void CDRAVEKView::OnColorBlack()
{
    ApplyColor(RGB(0, 0, 0));
}
void CDRAVEKView::OnUpdateColorBlack(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(0, 0, 0));
}
void CDRAVEKView::OnColorRed()
{
    ApplyColor(RGB(255, 0, 0));
}
void CDRAVEKView::OnUpdateColorRed(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(255, 0, 0));
}
void CDRAVEKView::OnColorGreen()
{
    ApplyColor(RGB(0, 255, 0));
}
void CDRAVEKView::OnUpdateColorGreen(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(0, 255, 0));
}
void CDRAVEKView::OnColorBlue()
{
    ApplyColor(RGB(0, 0, 255));
}
void CDRAVEKView::OnUpdateColorBlue(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(0, 0, 255));
}
void CDRAVEKView::OnColorYellow()
{
    ApplyColor(RGB(255, 255, 0));
}
void CDRAVEKView::OnUpdateColorYellow(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(255, 255, 0));
}
void CDRAVEKView::OnColorMagenta()
{
    ApplyColor(RGB(255, 0, 255));
}
void CDRAVEKView::OnUpdateColorMagenta(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(255, 0, 255));
}
void CDRAVEKView::OnColorCyan()
{
    ApplyColor(RGB(0, 255, 255));
}
void CDRAVEKView::OnUpdateColorCyan(CCmdUI* pCmdUI)
{
    UpdateColorCheck(pCmdUI, RGB(0, 255, 255));
}

void CDRAVEKView::OnEditRemove()
{
    CDRAVEKDoc* pDoc = GetDocument();
    if (m_pSelection == nullptr || pDoc == nullptr) {
        return;
    }
    // Taken while the object still exists.
    CRect r;
    m_pSelection->GetBoundRect(r);
    CDC dc;
    OnPrepareDC(&dc);
    dc.LPtoDP(&r);
    m_drag = {};
    pDoc->RemoveObject(m_pSelection);
    // Not through SetSelection, which would reach the destroyed object.
    m_pSelection = nullptr;
    ReleaseCapture();
    InvalidateClient(&r);
}

void CDRAVEKView::OnUpdateEditRemove(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pSelection != nullptr);
}

// Restacking repaints nothing: the selection is drawn on top wherever it stands.
void CDRAVEKView::OnObjTop()
{
    if (CDRAVEKDoc* pDoc = GetDocument()) {
        pDoc->MoveToTop(m_pSelection);
    }
}

void CDRAVEKView::OnUpdateObjTop(CCmdUI* pCmdUI)
{
    CDRAVEKDoc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && !pDoc->IsTop(m_pSelection));
}

void CDRAVEKView::OnObjBottom()
{
    if (CDRAVEKDoc* pDoc = GetDocument()) {
        pDoc->MoveToBottom(m_pSelection);
    }
}

void CDRAVEKView::OnUpdateObjBottom(CCmdUI* pCmdUI)
{
    CDRAVEKDoc* pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && !pDoc->IsBottom(m_pSelection));
}

namespace {
CDRAVEKView::PictureFileChooser& Chooser()
{
    static CDRAVEKView::PictureFileChooser s_chooser;
    return s_chooser;
}
} // namespace

void CDRAVEKView::SetPictureFileChooser(PictureFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

void CDRAVEKView::OnObjLoadBitmap()
{
    if (m_pSelection == nullptr || !m_pSelection->IsKindOf(RUNTIME_CLASS(CBitmapObj))) {
        return;
    }
    CDRAVEKDoc* pDoc = GetDocument();
    if (pDoc == nullptr) {
        return;
    }
    const auto* const pObj = static_cast<const CBitmapObj*>(m_pSelection);
    const std::uint64_t nRemovalSerial = pDoc->GetRemovalSerial();
    const std::optional<std::string> path =
        Chooser() ? Chooser()(CBitmapObj::kPictureFileFilter, CBitmapObj::kPictureFileExt)
                  : std::nullopt;
    // The dialog ran the event loop: the object may have been removed or the drawing replaced.
    if (!path || GetDocument() != pDoc || !pDoc->IsLiveObject(pObj, nRemovalSerial)) {
        return;
    }
    // The object takes the new picture's size, so everything is repainted.
    if (pDoc->Edit(pObj)->SetPicture(ReadPictureFile(*path))) {
        InvalidateClient(nullptr);
    }
}

void CDRAVEKView::OnUpdateObjLoadBitmap(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_pSelection != nullptr && m_pSelection->IsKindOf(RUNTIME_CLASS(CBitmapObj)));
}
