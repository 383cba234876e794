// The canvas view driven through real mouse events: choosing what to drag, drags of every
// kind, scrolling, cursors, painting, losing the mouse mid-drag, and document updates.
#include "QtImages.h"
#include "ViewTestSupport.h"

#include "BitmapObj.h"
#include "CircleObj.h"
#include "LineObj.h"
#include "RectObj.h"
#include "TriangObj.h"
#include "resource.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <functional>
#include <vector>

using namespace viewtest;

namespace {

// Two rectangles: A below, with body (120, 120)-(220, 220); B on top of it, with body
// (170, 170)-(270, 270), covering A's bottom-right handle at (220, 220).
class TwoRectsTest : public ViewFixture
{
protected:
    // B must be added second, because the later object lies on top and the overlap rows depend on
    // that. Adding the rectangles would count as an edit, so the flag is cleared last and
    // IsModified then reports only what the test itself does.
    void SetUp() override
    {
        ViewFixture::SetUp();
        const CPoint a(100, 100), b(150, 150);
        m_a = m_doc.AddRect(&a);
        m_b = m_doc.AddRect(&b);
        m_doc.SetModifiedFlag(FALSE);
    }
    // Any name other than 'A' or 'B' gives null, so a row uses 0 to say that nothing is, or should
    // be, selected.
    const CGraphObj* Obj(char name) { return name == 'A' ? m_a : name == 'B' ? m_b : nullptr; }

    // The document owns both rectangles. Once RemoveObject or OnNewDocument has destroyed them,
    // these pointers must not be followed.
    const CGraphObj* m_a = nullptr;
    const CGraphObj* m_b = nullptr;
};

// Every row runs on the same two rectangles. That works because each press is released at the same
// point: a commit in place leaves both extents as they were, which the end of the loop checks, so
// the coordinates in the table hold for the next row.
TEST_F(TwoRectsTest, PressChoosesWhatToDragAndReleaseCommitsIt)
{
    struct Case
    {
        const char* what;
        char selected; // before the press: 'A', 'B' or 0
        QPoint press;
        char expectSelected;
        // Order matters: when B loses the selection to A, the old selection's extent is repainted
        // first and the new one's second. Pressing on the current selection changes nothing on
        // screen, so its list is empty.
        std::vector<char> pressRepaints; // extents repainted by the press, in order
        bool expectCaptured;
    };
    // The rows fix the order of the hit test: handles of the selection, then its body, then the
    // topmost body. At (200, 200), inside both bodies, B is taken when nothing is selected but A
    // when A is selected. The point (118, 118) is two units outside A's corner at (120, 120), so
    // only a handle could catch it, and an unselected object offers none.
    const Case cases[] = {
        {"empty canvas clears the selection", 'A', {50, 50}, 0, {'A'}, false},
        {"empty canvas with nothing selected", 0, {50, 50}, 0, {}, false},
        {"a body selects its object", 0, {130, 130}, 'A', {'A'}, true},
        {"the selection's body drags it in place", 'A', {130, 130}, 'A', {}, true},
        {"where both overlap the topmost is taken", 0, {200, 200}, 'B', {'B'}, true},
        {"the selection wins over an object above it", 'A', {200, 200}, 'A', {}, true},
        {"a handle of the selection under another object", 'A', {220, 220}, 'A', {}, true},
        {"an unselected object's handle outside its body", 0, {118, 118}, 0, {}, false},
        {"another object takes over the selection", 'B', {130, 130}, 'A', {'B', 'A'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_view.SetSelection(Obj(c.selected));
        m_doc.SetModifiedFlag(FALSE);
        const CRect a0 = ClientExtent(m_a), b0 = ClientExtent(m_b);
        // Cleared after SetSelection, so that repaints caused by preparing the row are not taken
        // for the press's own.
        m_view.m_repaints.clear();

        Press(c.press);
        EXPECT_EQ(m_view.m_pSelection, Obj(c.expectSelected));
        EXPECT_EQ(m_view.IsCaptured(), c.expectCaptured);
        std::vector<Repaint> expected;
        for (char name : c.pressRepaints) {
            expected.push_back(name == 'A' ? a0 : b0);
        }
        EXPECT_EQ(m_view.m_repaints, expected);
        // A press only starts a drag; the document counts as modified from the release on.
        EXPECT_FALSE(m_doc.IsModified());

        // Released where it was pressed: a complete drag, committed in place.
        m_view.m_repaints.clear();
        Release(c.press);
        EXPECT_FALSE(m_view.IsCaptured());
        // The commit marks the document modified even though the mouse never moved. Comparing with
        // FALSE turns the flag into a bool that can be matched against expectCaptured.
        EXPECT_EQ(m_doc.IsModified() != FALSE, c.expectCaptured);
        if (c.expectCaptured) {
            EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{ClientExtent(m_view.m_pSelection)});
        } else {
            // With no drag in progress the release has nothing to commit, so it repaints nothing.
            EXPECT_TRUE(m_view.m_repaints.empty());
        }
        EXPECT_EQ(ClientExtent(m_a), a0);
        EXPECT_EQ(ClientExtent(m_b), b0);
    }
}

// The press at (220, 220) is inside B's body, yet A's handle gets it because A is selected. The
// mouse travels (20, 30), so A's 100 by 100 body becomes 120 by 130 while its top-left corner
// stays at (120, 120). The commit also moves m_origin from (100, 100) to that corner, which is why
// m_rect starts at (0, 0).
TEST_F(TwoRectsTest, HandleOfTheSelectionReshapesItEvenUnderAnotherObject)
{
    m_view.SetSelection(m_a);
    Press({220, 220});
    Move({240, 250});
    Release({240, 250});
    const auto* a = static_cast<const CRectObj*>(m_a);
    EXPECT_EQ(a->m_origin, CPoint(120, 120));
    EXPECT_EQ(a->m_rect, CRect(0, 0, 120, 130));
    EXPECT_EQ(static_cast<const CRectObj*>(m_b)->m_origin, CPoint(150, 150));
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(TwoRectsTest, MovesRepaintTheDragAndNothingWithoutOne)
{
    // Moves without a button, first over empty canvas and then over A, may change the cursor but
    // must not repaint.
    Hover({60, 60});
    Hover({130, 130});
    EXPECT_TRUE(m_view.m_repaints.empty());

    Press({130, 130}); // selects A
    m_view.m_repaints.clear();
    const CRect before = ClientExtent(m_a);
    Move({140, 135});
    CRect expected;
    // One rectangle covers both the place the object left and the place it reached; repainting
    // only the new extent would leave a trail of the old picture.
    expected.UnionRect(before, ClientExtent(m_a));
    EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{expected});
    EXPECT_FALSE(m_doc.IsModified());
    Release({140, 135});
    // The body's corner (120, 120) moved by (10, 5). The origin is now that corner, no longer the
    // point given to AddRect.
    EXPECT_EQ(static_cast<const CRectObj*>(m_a)->m_origin, CPoint(130, 125));
}

TEST_F(TwoRectsTest, CursorShowsWhatAPressWouldTake)
{
    // Handle and Hand both appear as Qt::BitmapCursor, so the shape alone cannot tell them apart;
    // the hot spot and the pixmap do.
    enum Expect
    {
        Arrow,
        Handle,
        Hand
    };
    struct Case
    {
        const char* what;
        QPoint at;
        Expect cursor;
    };
    // The order matches that of a press. The point (219, 219) lies in both bodies and on A's
    // handle, and the handle wins. B's own corner at (270, 170) gives an arrow, because B is not
    // selected and a press there would take nothing.
    const Case cases[] = {
        {"a handle of the selection under another body", {220, 220}, Handle},
        {"a handle of the selection outside every body", {118, 118}, Handle},
        {"a handle of the selection on both bodies", {219, 219}, Handle},
        {"the body of both", {200, 200}, Hand},
        {"the body of the unselected object only", {250, 250}, Hand},
        {"a handle of the unselected object outside every body", {270, 170}, Arrow},
        {"empty canvas", {50, 50}, Arrow},
    };
    m_view.SetSelection(m_a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hover(c.at);
        const QCursor cursor = Viewport()->cursor();
        switch (c.cursor) {
        case Arrow:
            EXPECT_EQ(cursor.shape(), Qt::ArrowCursor);
            break;
        case Handle:
            EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(cursor.hotSpot(), QPoint(10, 10));
            // The cache key identifies the pixmap's data without comparing pixels: it matches only
            // when the viewport shares the picture of the view's own cursor.
            EXPECT_EQ(cursor.pixmap().cacheKey(), m_view.m_hHandleCursor.pixmap().cacheKey());
            break;
        case Hand:
            EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_EQ(cursor.hotSpot(), QPoint(12, 1));
            EXPECT_EQ(cursor.pixmap().cacheKey(), m_view.m_hObjectCursor.pixmap().cacheKey());
            break;
        }
    }
}

TEST(ViewCursors, LoadFromTheResourcesWithTransparency)
{
    CDRAVEKView view;
    struct Case
    {
        const QCursor& cursor;
        QPoint hotSpot;
    };
    const Case cases[] = {{view.m_hHandleCursor, {10, 10}}, {view.m_hObjectCursor, {12, 1}}};
    for (const Case& c : cases) {
        const QPixmap pixmap = c.cursor.pixmap();
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(32, 32));
        EXPECT_EQ(c.cursor.hotSpot(), c.hotSpot);
        const QImage image = pixmap.toImage();
        EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0); // a corner lets the screen through
        // The hot spot is on the picture: the arrows' centre, the fingertip.
        EXPECT_EQ(image.pixel(c.hotSpot) & 0xFFFFFFu, 0u);
        // Checked besides the colour, because a fully transparent pixel can also read as black
        // once its alpha is masked off.
        EXPECT_EQ(qAlpha(image.pixel(c.hotSpot)), 255);
    }
}

// Mouse points and recorded repaints are in window coordinates, object extents in canvas
// coordinates, and the two differ by the scroll position. Scrolled by (300, 250), the canvas point
// (450, 350) is pressed at (150, 100).
TEST_F(ViewFixture, ScrolledPressActsOnTheCanvasPointAndRepaintsShiftedBack)
{
    // Smaller than the canvas in both directions, so that there is room to scroll to each of the
    // positions below.
    m_view.resize(300, 200);
    const CPoint at(400, 300);
    const CGraphObj* obj = m_doc.AddRect(&at); // body (420, 320)-(520, 420)
    struct Case
    {
        int sx, sy;
    };
    const Case cases[] = {{300, 250}, {250, 200}, {341, 299}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scrolled by " << c.sx << ", " << c.sy);
        m_view.SetSelection(nullptr);
        m_view.ScrollTo(c.sx, c.sy);
        // A scroll beyond the range would be cut short and every point computed below would be
        // off, so the row stops here.
        ASSERT_EQ(m_view.GetScrollPosition(), CPoint(c.sx, c.sy));
        CRect extent;
        // Read anew in each pass, because the pass before moved the object by (10, 5). The pressed
        // canvas point (450, 350) stays inside the body throughout: by the third pass it starts at
        // (440, 330).
        obj->GetBoundRect(extent);
        m_view.m_repaints.clear();

        const QPoint press(450 - c.sx, 350 - c.sy);
        Press(press);
        ASSERT_EQ(m_view.m_pSelection, obj);
        CRect shifted = extent;
        shifted.OffsetRect(-c.sx, -c.sy);
        EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{shifted});

        m_view.m_repaints.clear();
        Move(press + QPoint(10, 5));
        CRect moved = extent;
        moved.OffsetRect(10, 5);
        CRect union_;
        // The union is formed in canvas coordinates and shifted once afterwards, which gives the
        // same rectangle as shifting both extents first.
        union_.UnionRect(extent, moved);
        union_.OffsetRect(-c.sx, -c.sy);
        EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{union_});
        Release(press + QPoint(10, 5));
        CRect committed;
        obj->GetBoundRect(committed);
        EXPECT_EQ(committed, moved);
    }
}

TEST_F(ViewFixture, ScrollBarsCoverTheCanvasAndVanishWhenItFits)
{
    // The sizes give both bars, only the horizontal one, and none.
    const QSize sizes[] = {{300, 200}, {700, 1200}, {1100, 1050}};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        m_view.resize(size);
        // Taken after the resize, since a visible bar takes its space from the viewport and so
        // lengthens the other bar's range.
        const QSize client = Viewport()->size();
        const QScrollBar* bars[] = {m_view.horizontalScrollBar(), m_view.verticalScrollBar()};
        const int clientExtent[] = {client.width(), client.height()};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bars[i]->minimum(), 0);
            // The canvas is 1000 units each way: a viewport 700 wide leaves 300 to scroll, and one
            // of 1000 or more leaves 0, never a negative range.
            EXPECT_EQ(bars[i]->maximum(), std::max(0, 1000 - clientExtent[i]));
            EXPECT_EQ(bars[i]->pageStep(), clientExtent[i]);
            EXPECT_EQ(bars[i]->singleStep(), 10);
            EXPECT_EQ(bars[i]->isVisible(), bars[i]->maximum() > 0);
        }
    }
    // Beyond the canvas a press is handled like any other.
    const CPoint at(1000, 980);
    // The body, (1020, 1000)-(1120, 1100), lies wholly outside the canvas. The window still has
    // the last size, 1100 by 1050, so nothing is scrolled and the press can use canvas coordinates
    // directly.
    const CGraphObj* obj = m_doc.AddRect(&at);
    Press({1030, 1010});
    EXPECT_EQ(m_view.m_pSelection, obj);
    Release({1030, 1010});
}

TEST_F(ViewFixture, PaintShowsTheScrolledScene)
{
    m_view.resize(300, 200);
    const CPoint at(400, 300);
    const CGraphObj* obj = m_doc.AddRect(&at); // body (420, 320)-(520, 420)
    CRect unused;
    m_doc.Edit(obj)->SetColor(RGB(255, 0, 0), &unused);
    m_view.ScrollTo(300, 250);
    const QImage image = Viewport()->grab().toImage();
    // The mask drops the alpha byte, so only the colour is compared. Window point (150, 100) plus
    // the scroll (300, 250) falls inside the red body; the next point falls 20 units short of its
    // corner, on the background.
    EXPECT_EQ(image.pixel(150, 100) & 0xFFFFFFu, 0xFF0000u); // canvas (450, 350)
    EXPECT_EQ(image.pixel(100, 50) & 0xFFFFFFu, 0xFFFFFFu);  // canvas (400, 300)
}

// A drag through real events ends with the kind's own geometry.
TEST_F(ViewFixture, DragsOfEveryKindEndWithTheirGeometry)
{
    struct Case
    {
        const char* what;
        std::function<const CGraphObj*(CDRAVEKDoc&)> add;
        QPoint press;
        // Where there are several points, the earlier ones lead elsewhere, so the result shows
        // that only the last one counts and that no rounding or offset builds up on the way.
        std::vector<QPoint> moves; // the last one is where the button goes up
        std::function<void(const CGraphObj*)> check;
    };
    auto at = [](LONG x, LONG y) { return CPoint(x, y); };
    const Case cases[] = {
        {"rectangle moved by its body",
         [&](CDRAVEKDoc& d) {
             CPoint p = at(0, 0);
             return d.AddRect(&p);
         },
         {50, 50},
         {{55, 52}, {60, 45}},
         [](const CGraphObj* o) {
             const auto* r = static_cast<const CRectObj*>(o);
             // From (50, 50) to (60, 45) the mouse moves (10, -5), which takes the body's corner
             // from (20, 20) to (30, 15).
             EXPECT_EQ(r->m_origin, CPoint(30, 15));
             EXPECT_EQ(r->m_rect, CRect(0, 0, 100, 100));
         }},
        {"circle resized by its east handle",
         [&](CDRAVEKDoc& d) {
             CPoint p = at(0, 0);
             return d.AddCircle(&p);
         },
         {70, 40},
         {{60, 60}, {49, 49}},
         [](const CGraphObj* o) {
             const auto* c = static_cast<const CCircleObj*>(o);
             EXPECT_EQ(c->m_radius, 12); // truncated distance sqrt(162) from the centre
             // Resizing keeps the centre on the canvas. With radius 12 the origin becomes (28,
             // 28), the corner of the circle's box, and the centre is stored relative to it.
             EXPECT_EQ(c->m_origin + c->m_center, CPoint(40, 40));
             EXPECT_EQ(c->m_center, CPoint(12, 12));
         }},
        {"line's first end point dragged",
         [&](CDRAVEKDoc& d) {
             CPoint p = at(100, 100);
             return d.AddLine(&p);
         },
         {120, 120},
         {{100, 130}, {70, 150}},
         [](const CGraphObj* o) {
             const auto* l = static_cast<const CLineObj*>(o);
             // The origin is the smaller x and the smaller y of the two ends, (70, 150) and (220,
             // 120), so it need not be an end point itself. Both ends are stored relative to it.
             EXPECT_EQ(l->m_origin, CPoint(70, 120));
             EXPECT_EQ(l->m_pt1, CPoint(0, 30));
             EXPECT_EQ(l->m_pt2, CPoint(150, 0));
         }},
        {"triangle's vertex 0 dragged",
         [&](CDRAVEKDoc& d) {
             CPoint p = at(100, 100);
             return d.AddTriangle(&p);
         },
         {121, 119},
         {{90, 150}},
         [](const CGraphObj* o) {
             const auto* t = static_cast<const CTriangObj*>(o);
             // The vertex ends exactly at the last mouse point. It is now also the leftmost and
             // topmost of the three, so the origin falls on it; the others stay at (120, 220) and
             // (220, 220).
             EXPECT_EQ(t->m_origin, CPoint(90, 150));
             EXPECT_EQ(t->m_vertex[0], CPoint(0, 0));
             EXPECT_EQ(t->m_vertex[1], CPoint(30, 70));
             EXPECT_EQ(t->m_vertex[2], CPoint(130, 70));
         }},
        {"picture resized by its bottom-right handle",
         [&](CDRAVEKDoc& d) {
             CPoint p = at(100, 100);
             return d.AddBitmap(&p);
         },
         {132, 132},
         {{150, 150}, {180, 160}},
         [](const CGraphObj* o) {
             const auto* b = static_cast<const CBitmapObj*>(o);
             EXPECT_EQ(b->m_origin, CPoint(100, 100));
             // Each side follows the mouse by itself: 180 - 100 gives 80 and 160 - 100 gives 60,
             // with no fixed proportion.
             EXPECT_EQ(b->m_rect, CRect(0, 0, 80, 60));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CGraphObj* obj = c.add(m_doc);
        m_view.SetSelection(obj); // handles are offered for the selection only
        m_doc.SetModifiedFlag(FALSE);
        Press(c.press);
        ASSERT_TRUE(m_view.IsCaptured());
        for (const QPoint& p : c.moves) {
            Move(p);
        }
        Release(c.moves.back());
        EXPECT_EQ(m_view.m_pSelection, obj);
        EXPECT_FALSE(m_view.IsCaptured());
        EXPECT_TRUE(m_doc.IsModified());
        c.check(obj);
        // The selection is dropped before the object goes, so the view never holds a pointer to a
        // destroyed object. The removal keeps this shape from lying under the next row's press.
        m_view.SetSelection(nullptr);
        m_doc.RemoveObject(obj);
    }
}

// Losing the mouse in the middle of a drag commits it where it last was, as a release
// there would; the release that may still come afterwards does nothing.
TEST_F(ViewFixture, LosingTheMouseMidDragCommitsAtTheLastPoint)
{
    struct Case
    {
        const char* what;
        std::function<void()> lose;
    };
    const Case cases[] = {
        {"the window is deactivated",
         [this] {
             QEvent e(QEvent::WindowDeactivate);
             QApplication::sendEvent(&m_view, &e);
         }},
        {"the grab is taken away",
         [this] {
             // Sent to the viewport, the widget that receives the mouse events, whereas
             // deactivation goes to the view itself.
             QEvent e(QEvent::UngrabMouse);
             QApplication::sendEvent(Viewport(), &e);
         }},
        {"the button went up elsewhere",
         [this] {
             // A move with no button down tells the view that it missed the release. The drag ends
             // at its last point, not at (200, 200).
             Hover({200, 200});
         }},
        {"a context menu opens",
         [this] {
             RightClick({150, 150});
         }},
        {"a command arrives", [this] { m_view.OnCmdMsg(ID_COLOR_RED, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPoint at(0, 0);
        const CGraphObj* obj = m_doc.AddRect(&at); // body (20, 20)-(120, 120)
        m_view.SetSelection(nullptr);
        m_doc.SetModifiedFlag(FALSE);
        Press({50, 50});
        Move({70, 80});
        const CRect before = ClientExtent(obj);
        m_view.m_repaints.clear();

        c.lose();
        const auto* r = static_cast<const CRectObj*>(obj);
        // The last drag point was (70, 80), a move of (20, 30) from the press, so the corner (20,
        // 20) lands on (40, 50).
        EXPECT_EQ(r->m_origin, CPoint(40, 50));
        EXPECT_EQ(r->m_rect, CRect(0, 0, 100, 100));
        EXPECT_FALSE(m_view.IsCaptured());
        EXPECT_TRUE(m_doc.IsModified());
        // Must stop the test when the list is empty, because front() on an empty vector is
        // undefined. Only the first repaint is compared, as whatever ended the drag, such as the
        // colour command, may add its own.
        ASSERT_FALSE(m_view.m_repaints.empty());
        EXPECT_EQ(m_view.m_repaints.front(), Repaint(before)); // the drag's last extent

        m_view.m_repaints.clear();
        Release({90, 90});
        EXPECT_EQ(r->m_origin, CPoint(40, 50));
        EXPECT_TRUE(m_view.m_repaints.empty());
        m_view.SetSelection(nullptr);
        m_doc.RemoveObject(obj);
    }
}

TEST_F(TwoRectsTest, UpdateKeepsASelectionStillInTheDrawing)
{
    m_view.SetSelection(m_a);
    m_view.m_repaints.clear();
    m_view.OnUpdate(nullptr, 0, nullptr);
    EXPECT_EQ(m_view.m_pSelection, m_a);
    EXPECT_TRUE(m_view.m_repaints.empty());

    // Destroyed without the view being told: forgotten without being touched, all
    // repainted.
    m_doc.RemoveObject(m_a);
    m_view.OnUpdate(nullptr, 0, nullptr);
    EXPECT_EQ(m_view.m_pSelection, nullptr);
    // An empty Repaint stands for the whole window. The extent of the destroyed object can no
    // longer be asked for, so nothing smaller would do.
    EXPECT_EQ(m_view.m_repaints, std::vector<Repaint>{std::nullopt});
}

TEST_F(TwoRectsTest, EmptyingTheDocumentDropsTheSelectionEvenMidDrag)
{
    m_view.SetSelection(m_a);
    Press({130, 130});
    Move({140, 140});
    m_view.m_repaints.clear();
    ASSERT_TRUE(m_doc.OnNewDocument()); // destroys both rectangles
    EXPECT_EQ(m_view.m_pSelection, nullptr);
    EXPECT_FALSE(m_view.IsCaptured());
    // A drag that was committed here would have recorded a repaint of the object's extent, so the
    // empty list shows that it was abandoned.
    EXPECT_TRUE(m_view.m_repaints.empty());
    // Nothing of the old drawing is reached again.
    Move({150, 150});
    Release({150, 150});
    Hover({130, 130});
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(m_view.m_repaints.empty());
}

TEST_F(TwoRectsTest, CursorIsChosenAgainWhenWhatLiesUnderAStillMouseChanges)
{
    struct Case
    {
        const char* what;
        QPoint at;
        Qt::CursorShape before, after;
        std::function<void()> change;
    };
    // The rows share one document and depend on their order. The first removes A, the second adds
    // a shape, and the third still finds B under (200, 200) before it empties the drawing.
    // Emptying must come last, because m_a and m_b dangle afterwards.
    const Case cases[] = {
        {"the object under it removed",
         {130, 130},
         Qt::BitmapCursor,
         Qt::ArrowCursor,
         [&] {
             // The remove command acts on the selection, so the object has to be selected first.
             m_view.SetSelection(m_a);
             m_view.OnCmdMsg(ID_EDIT_REMOVE, nullptr);
         }},
        {"a shape added under it",
         {50, 50},
         Qt::ArrowCursor,
         Qt::BitmapCursor,
         [&] { m_view.OnCmdMsg(ID_TOOL_RECT, nullptr); }},
        {"the drawing emptied",
         {200, 200},
         Qt::BitmapCursor,
         Qt::ArrowCursor,
         [&] {
             ASSERT_TRUE(m_doc.OnNewDocument());
             m_view.OnInitialUpdate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_view.SetSelection(nullptr);
        Hover(c.at);
        ASSERT_EQ(Viewport()->cursor().shape(), c.before);
        c.change();
        // Lets work queued by the change run. No mouse event is sent after the hover, so a new
        // cursor can come only from the change itself.
        QCoreApplication::processEvents();
        EXPECT_EQ(Viewport()->cursor().shape(), c.after);
    }
}

} // namespace
