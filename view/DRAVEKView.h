#pragma once
#include "CmdTarget.h"
#include "DRAVEKDoc.h"
#include "Point.h"
#include "Rect.h"
#include "Size.h"
#include "Types.h"
#include "View.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>

#include <QRegion>
#include <memory>

#include <functional>
#include <optional>
#include <string>

class CCanvasScale;
class CCmdUI;
class CDC;
class CDRAVEKDoc;
class CGraphObj;
class QMenu;
class QPainter;
class QRect;
class QScrollBar;

// The canvas: a scrolling window over the 1000 x 1000 drawing. It holds the selection (a
// plain pointer into the document's stack, never owned), turns left-button presses, moves
// and releases into drags of the selection, chooses the cursor, and carries the canvas
// commands. It paints by handing the selection to the document's scene rendering.
//
// Canvas point = client point + scroll position. Handlers never paint: every repaint is
// asked for through InvalidateClient, in client coordinates.
//
// The mouse is held from a press that starts a drag to the release that ends it. Qt's
// implicit grab already delivers the moves and the release there, so holding it is only
// m_bCaptured. When the hold is lost first (the window deactivated, the grab taken, the
// release gone elsewhere, a context menu or a command in between), the drag is committed
// at the last point it reached, as a release there would have done.
class CDRAVEKView : public QAbstractScrollArea, public CView, public CCmdTarget
{
public:
    explicit CDRAVEKView(QWidget* parent = nullptr);
    ~CDRAVEKView() override;

    // Attaches the view to pDoc (may be null), leaving any document it showed before.
    void SetDocument(CDRAVEKDoc* pDoc);
    CDRAVEKDoc* GetDocument() const;

    // Makes obj (may be null) the selection and repaints the old and new extents.
    void SetSelection(const CGraphObj* obj);
    // For every new or opened drawing: repaints everything and sets the canvas size.
    void OnInitialUpdate();
    void OnUpdate(CView* pSender, long lHint, CObject* pHint) override;
    void OnDocumentDiscarding() override;
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

    // Window messages, fed from the Qt events. Points are client coordinates; the key
    // flags are never examined.
    void OnDraw(CDC* pDC);
    BOOL OnEraseBkgnd(CDC* pDC);
    // screenPoint is where the mouse is; TRUE when a cursor of the view's own was set.
    BOOL OnSetCursor(QWidget* pWnd, CPoint screenPoint);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnContextMenu(QWidget* pWnd, CPoint screenPoint);
    // The Menu key or Shift+F10: the selection's menu, at the selection; nothing without one.
    void OnKeyboardContextMenu();
    // Chooses the cursor again for a mouse that has not moved: what lies under it may have
    // gone or changed.
    void RefreshCursor();
    // The mouse hold was lost: a drag in progress is committed at its last point.
    void OnCaptureChanged();
    // A drag of the selection is in progress: the mouse is held from its press.
    bool IsDragInProgress() const { return m_bCaptured != FALSE; }
    // Called once a drag in progress has ended, committed or dropped with its object.
    std::function<void()> m_onDragEnded;

    // Asks the user for a picture file for "Carrega Bitmap": given the dialog's filter and
    // default extension, the chosen path, or nothing when cancelled. Installed by the
    // application; without one the command does nothing. The chooser's dialog runs the
    // event loop, so the view checks its object still exists once it returns.
    using PictureFileChooser =
        std::function<std::optional<std::string>(const char* filter, const char* defaultExt)>;
    static void SetPictureFileChooser(PictureFileChooser chooser);

    // Canvas commands and their update handlers.
    void OnToolLine();
    void OnToolCircle();
    void OnToolTriangle();
    void OnToolRect();
    void OnToolBitmap();
    void ApplyColor(COLORREF c);
    void UpdateColorCheck(CCmdUI* pCmdUI, COLORREF c);
    void OnColorWhite();
    void OnUpdateColorWhite(CCmdUI* pCmdUI);
    void OnColorGray();
    void OnUpdateColorGray(CCmdUI* pCmdUI);
    void OnColorBlack();
    void OnUpdateColorBlack(CCmdUI* pCmdUI);
    void OnColorRed();
    void OnUpdateColorRed(CCmdUI* pCmdUI);
    void OnColorGreen();
    void OnUpdateColorGreen(CCmdUI* pCmdUI);
    void OnColorBlue();
    void OnUpdateColorBlue(CCmdUI* pCmdUI);
    void OnColorYellow();
    void OnUpdateColorYellow(CCmdUI* pCmdUI);
    void OnColorMagenta();
    void OnUpdateColorMagenta(CCmdUI* pCmdUI);
    void OnColorCyan();
    void OnUpdateColorCyan(CCmdUI* pCmdUI);
    void OnEditRemove();
    void OnUpdateEditRemove(CCmdUI* pCmdUI);
    void OnObjTop();
    void OnUpdateObjTop(CCmdUI* pCmdUI);
    void OnObjBottom();
    void OnUpdateObjBottom(CCmdUI* pCmdUI);
    void OnObjLoadBitmap();
    void OnUpdateObjLoadBitmap(CCmdUI* pCmdUI);

    // The canvas point shown at a client point.
    CPoint ClientToCanvas(CPoint point) const;
    CPoint GetScrollPosition() const;
    // The client area, in client coordinates: (0, 0, width, height).
    CRect GetClientRect() const;
    // How canvas units lie on the device pixels now; client coordinates are those units.
    CCanvasScale GetScale() const;
    // The client point under a point of the viewport (its logical coordinates).
    CPoint ClientAt(const QPointF& viewportPoint) const;
    // The screen point at the centre of a client unit.
    QPoint ClientToGlobal(const CPoint& client) const;

    const CGraphObj* m_pSelection;
    // The drag of the selection in progress, through which the document learns where it
    // goes; empty between drags.
    CEdit<CGraphObj> m_drag;
    QCursor m_hHandleCursor; // over a handle of the selection
    QCursor m_hObjectCursor; // over the body of any object
    // Where a command chosen from the context menu goes, and where its enable state is
    // asked: the frame installs its own routing; by default this view, then the document.
    std::function<BOOL(UINT nID, CCmdUI* pCmdUI)> m_routeCmd;
    // How a paint that ran out of memory is reported: called once when paints start to
    // fail, after the paint has returned (a message box is a modal loop, never run inside a
    // paint), and not again until a paint of every area that failed has succeeded. By
    // default nothing is said; the frame shows its message.
    std::function<void()> m_reportOutOfMemory;

    static constexpr CSize kCanvasSize = CSize(1000, 1000);

protected:
    // The one way a repaint is asked for: a client rectangle, or the whole client area
    // when null.
    virtual void InvalidateClient(const CRect* pClientRect);
    // Shows the popup at a screen point as a modal loop (CModalRunner); returns the chosen
    // command, or 0.
    virtual UINT TrackPopupMenu(QMenu& menu, const QPoint& globalPos);

    // Gives pDC the scroll position as its viewport origin.
    void OnPrepareDC(CDC* pDC) const;
    // Sets the canvas size; page and line steps are a tenth and a hundredth of it.
    void SetScrollSizes(CSize sizeTotal);

    BOOL m_bCaptured;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Composes one rectangle of the viewport, in its logical coordinates.
    void PaintArea(QPainter& painter, const QRect& dirty);
    // Copies again, from the document's kept bitmap, the parts of region (logical) whose
    // pixels were composed and have not changed since; returns what it copied.
    QRegion ShowKeptPixels(QPainter& painter, const QRegion& region);
    // The same where a unit is not one logical pixel.
    void PaintScaledArea(QPainter& painter, const CCanvasScale& scale, const QRect& dirty);
    // The image the client area is drawn into, one pixel a unit, at the client's size.
    // std::bad_alloc when it cannot be had.
    raster::Image& UnitImage(const CRect& client);
    // Shows the part r (logical) of an image of the client area in the window.
    void ShowPixels(QPainter& painter, const raster::Image& pixels, const QRect& r);
    // Chooses the cursor for the mouse at a client point; TRUE when it is one of the view's.
    BOOL SetCursorAt(CPoint client);
    // The view's cursors drawn for a device pixel ratio.
    void MakeCursors(double ratio);
    // Brings cursors, bars and pixels up to the viewport's device pixel ratio when it changed
    // (the window went to another screen).
    void FollowScale();
    // A paint of region ran out of memory: it waits to be painted again, and the first
    // failure of a run of them is reported once the paint is over.
    void OnPaintFailed(const QRegion& region);
    void ReportPaintFailure();
    void InvalidateCanvasRect(const CRect& rect);
    void SetCapture();
    void ReleaseCapture();
    // Commits the selection's drag at a canvas point, as a release there does.
    void EndSelectionDrag(const CPoint& point);
    void AddShape(const CGraphObj* (CDRAVEKDoc::*pfnAdd)(const CPoint*));
    BOOL RouteCmdMsg(UINT nID, CCmdUI* pCmdUI);
    // Shows the context menu of the selection at a screen point and runs its choice.
    void TrackSelectionMenu(const QPoint& globalPos);
    // Where the keyboard opens the selection's menu: its centre, kept inside the window.
    QPoint SelectionMenuPoint() const;
    void UpdateMenuItems(QMenu& menu);
    void UpdateScrollBars();
    // The viewport's size with no scroll bar, and the width of the vertical bar and the
    // height of the horizontal one as the viewport loses them.
    QSize GetBareViewportSize() const;
    QSize GetScrollBarExtents() const;
    void OnScrollBarAction(QScrollBar* pBar, int page, int action);

    CSize m_totalSize;
    CSize m_pageSize; // what a page click or Page Up/Down scrolls
    BOOL m_bUpdatingBars;
    CPoint m_lastDragPoint;     // canvas point the drag in progress last reached
    double m_cursorRatio = 1.0; // the device pixel ratio the cursors were drawn for
    // The client area one pixel a unit: everything is drawn into it, then shown. Its pixels
    // are those of a buffer of the largest size it has had.
    raster::Image m_unitImage;
    std::unique_ptr<std::uint32_t[]> m_unitPixels;
    int m_unitWidth = 0, m_unitHeight = 0;
    // Where the document's kept bitmap holds what the window shows now (logical pixels), for
    // the document and kept-bitmap epoch it was composed in; emptied by any repaint request.
    QRegion m_keptValid;
    const CDRAVEKDoc* m_pKeptDoc = nullptr;
    std::uint64_t m_nKeptEpoch = 0;
    // Where the mouse last was over the canvas, on the screen; none once it has left.
    std::optional<QPointF> m_mouseScreenPos;
    bool m_bCursorRefreshPending = false;
    // Client areas whose paint failed and that no paint has covered since; while it is not
    // empty, failures are not reported again.
    QRegion m_unpainted;
    bool m_bReportingPaintFailure = false;
    bool m_bRetryQueued = false;
};
