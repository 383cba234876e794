// Partial repaints: a window that only ever repaints the rectangles it invalidated, as the
// view does, must show exactly what a full render of the drawing from scratch shows.
#include "Bitmap.h"
#include "Brush.h"
#include "CaseNames.h"
#include "CircleObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "FullRender.h"
#include "LineObj.h"
#include "QtImages.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Where two images differ, for the failure message.
std::string Difference(const QImage& shown, const QImage& expected)
{
    int count = 0;
    std::string first;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != expected.pixel(x, y)) {
                if (count++ == 0) {
                    first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, " + first;
}

// Objects whose coordinates stray far from the canvas or wrap round the 32-bit range:
// their extents cannot always be trusted, and their shapes reach the window from afar.
// Returns them; the extents of those whose geometry wraps do not cover what they paint,
// so no view can repaint them correctly as they move, and they stay where they are.
std::vector<const CGraphObj*> AddStrayObjects(CDRAVEKDoc& doc, CDrawingGenerator& gen)
{
    auto* pTriang = new CTriangObj;
    pTriang->m_vertex[0] = CPoint(-20000, 500);
    pTriang->m_vertex[1] = CPoint(30000, -7000 + gen.Uniform(0, 100));
    pTriang->m_vertex[2] = CPoint(500, 40000);
    pTriang->m_color = gen.RandomColor();
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pTriang));

    auto* pWide = new CRectObj; // spans almost the whole range: its extent wraps
    pWide->m_rect = CRect(INT32_MIN + 2, 300, INT32_MAX - 1, 340);
    pWide->m_color = gen.RandomColor();
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pWide));

    auto* pWrapped = new CRectObj; // its origin carries it round to the canvas
    pWrapped->m_origin = CPoint(INT32_MAX - 100, 0);
    pWrapped->m_rect = CRect(500, 600, 650, 700);
    pWrapped->m_color = gen.RandomColor();
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pWrapped));

    auto* pInsideOut = new CCircleObj; // a negative radius turns its square inside out
    pInsideOut->m_center = CPoint(gen.Uniform(0, 999), gen.Uniform(0, 999));
    pInsideOut->m_radius = -40;
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pInsideOut));

    auto* pHuge = new CCircleObj;
    pHuge->m_center = CPoint(INT32_MIN + 10, 400);
    pHuge->m_radius = INT32_MAX;
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pHuge));

    auto* pLong = new CLineObj;
    pLong->m_pt1 = CPoint(-1000000, 950);
    pLong->m_pt2 = CPoint(2000000, 20);
    pLong->m_penStyle = 2;
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pLong));

    // Trusted extents across many cells of every small size: a rectangle at the bottom that
    // covers all it reaches, a disc and a line far larger than the window.
    auto* pUnder = new CRectObj;
    pUnder->m_origin = CPoint(-300000, -200000);
    pUnder->m_rect = CRect(0, 0, 700000 + gen.Uniform(0, 100), 200350);
    pUnder->m_color = gen.RandomColor();
    doc.AddAtBottom(std::unique_ptr<CGraphObj>(pUnder));

    auto* pDisc = new CCircleObj;
    pDisc->m_center = CPoint(gen.Uniform(-2000, 3000), gen.Uniform(-2000, 3000));
    pDisc->m_radius = 2500;
    pDisc->m_color = gen.RandomColor();
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pDisc));

    auto* pAcross = new CLineObj;
    pAcross->m_pt1 = CPoint(-5000, -4000);
    pAcross->m_pt2 = CPoint(6000, 5000 + gen.Uniform(0, 50));
    doc.AddOnTop(std::unique_ptr<CGraphObj>(pAcross));
    return {pWide, pWrapped, pInsideOut, pHuge, pUnder, pDisc, pAcross};
}

bool IsFixed(const std::vector<const CGraphObj*>& fixed, const CGraphObj* obj)
{
    return std::find(fixed.begin(), fixed.end(), obj) != fixed.end();
}

// A window over the drawing that invalidates and repaints as the view does: canvas
// rectangles become client rectangles, and each paint composes the bounding box of what
// was invalidated since the last one, through the window's clip, onto what it showed.
class CPartialWindow
{
public:
    CPartialWindow(CDRAVEKDoc& doc, QSize size) : m_doc(doc), m_screen(size, QImage::Format_RGB32)
    {
        m_screen.fill(kStale);
        InvalidateAll();
    }

    void InvalidateAll() { Invalidate(CRect(0, 0, m_screen.width(), m_screen.height()), false); }
    void InvalidateCanvas(const CRect& canvas)
    {
        CRect client = canvas;
        client.OffsetRect(-m_scroll.x, -m_scroll.y);
        Invalidate(client, true);
    }

    void SetSelection(const CGraphObj* obj)
    {
        if (obj == m_pSel) {
            return;
        }
        CRect r;
        if (m_pSel != nullptr) {
            m_pSel->GetBoundRect(r);
            InvalidateCanvas(r);
        }
        m_pSel = obj;
        if (obj != nullptr) {
            obj->GetBoundRect(r);
            InvalidateCanvas(r);
        }
    }

    // Scrolls as the view does: the pixels shown move with the canvas, what was waiting to
    // be repainted moves along, and only the strips that come into view are invalidated.
    void ScrollTo(CPoint scroll)
    {
        const int dx = m_scroll.x - scroll.x;
        const int dy = m_scroll.y - scroll.y;
        m_scroll = scroll;
        const int w = m_screen.width();
        const int h = m_screen.height();
        if (std::abs(dx) >= w || std::abs(dy) >= h) {
            InvalidateAll();
            return;
        }
        QImage moved(m_screen.size(), QImage::Format_RGB32);
        moved.fill(kStale);
        for (int y = std::max(0, dy); y < std::min(h, h + dy); ++y) {
            for (int x = std::max(0, dx); x < std::min(w, w + dx); ++x) {
                moved.setPixel(x, y, m_screen.pixel(x - dx, y - dy));
            }
        }
        m_screen = moved;
        for (CRect& r : m_invalid) {
            r.OffsetRect(dx, dy);
        }
        if (dx > 0) {
            Invalidate(CRect(0, 0, dx, h), false);
        } else if (dx < 0) {
            Invalidate(CRect(w + dx, 0, w, h), false);
        }
        if (dy > 0) {
            Invalidate(CRect(0, 0, w, dy), false);
        } else if (dy < 0) {
            Invalidate(CRect(0, h + dy, w, h), false);
        }
    }

    // Resizes as the view does: what stays inside keeps what it showed, only the area the
    // window gained is invalidated.
    void Resize(QSize size)
    {
        const QSize old = m_screen.size();
        QImage resized(size, QImage::Format_RGB32);
        resized.fill(kStale);
        for (int y = 0; y < std::min(old.height(), size.height()); ++y) {
            for (int x = 0; x < std::min(old.width(), size.width()); ++x) {
                resized.setPixel(x, y, m_screen.pixel(x, y));
            }
        }
        m_screen = resized;
        if (size.width() > old.width()) {
            Invalidate(CRect(old.width(), 0, size.width(), size.height()), false);
        }
        if (size.height() > old.height()) {
            Invalidate(CRect(0, old.height(), size.width(), size.height()), false);
        }
    }

    QSize Size() const { return m_screen.size(); }

    // One paint message. With separately, each rectangle is painted on its own, as a
    // window system that does not merge them would.
    void Paint(bool separately)
    {
        std::vector<CRect> areas;
        if (separately) {
            areas = m_invalid;
        } else if (!m_invalid.empty()) {
            CRect box = m_invalid.front();
            for (const CRect& r : m_invalid) {
                box.UnionRect(box, r);
            }
            areas.push_back(box);
        }
        m_invalid.clear();
        for (const CRect& client : areas) {
            CQImageDC dc(&m_screen);
            dc.SetViewportOrg(-m_scroll.x, -m_scroll.y);
            CRect clip = client;
            dc.DPtoLP(&clip);
            dc.IntersectClipRect(clip);
            m_doc.DrawScene(&dc, m_pSel);
        }
    }

    std::string Check() const
    {
        return Difference(m_screen, FullRender(m_doc, m_screen.size(), m_scroll, m_pSel));
    }

    const CGraphObj* m_pSel = nullptr;
    CPoint m_scroll;

private:
    void Invalidate(const CRect& client, bool cut)
    {
        CRect visible = client;
        if (cut &&
            !visible.IntersectRect(client, CRect(0, 0, m_screen.width(), m_screen.height()))) {
            return;
        }
        m_invalid.push_back(visible);
    }

    CDRAVEKDoc& m_doc;
    QImage m_screen;
    std::vector<CRect> m_invalid;
};

const CGraphObj* NthObject(const CDRAVEKDoc& doc, int n)
{
    int i = 0;
    for (const CGraphObj* obj : doc.Stack()) {
        if (i++ == n) {
            return obj;
        }
    }
    return nullptr;
}

// A press that starts a drag of the selection (body or handle) or of an object under it,
// as the view chooses, into drag; false when nothing took it.
bool Press(CDRAVEKDoc& doc, CPartialWindow& window, CDrawingGenerator& gen,
           const std::vector<const CGraphObj*>& fixed, const CPoint& offset, CPoint& at,
           CEdit<CGraphObj>& drag)
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        at = gen.RandomPoint() + offset;
        if (window.m_pSel != nullptr) {
            CRect e;
            window.m_pSel->GetBoundRect(e);
            if (attempt % 2 == 0 && e.Width() > 0 && e.Height() > 0 && e.Width() < 4000 &&
                e.Height() < 4000) {
                at = CPoint(gen.Uniform(e.left, e.right - 1), gen.Uniform(e.top, e.bottom - 1));
            }
            drag = doc.BeginDrag(window.m_pSel, at, TRUE);
            if (drag) {
                return true;
            }
        }
        for (const CGraphObj* obj : doc.Stack()) {
            if (IsFixed(fixed, obj)) {
                continue;
            }
            drag = doc.BeginDrag(obj, at, FALSE);
            if (drag) {
                window.SetSelection(obj);
                return true;
            }
        }
    }
    return false;
}

struct Session
{
    const char* name;
    std::uint32_t seed;
    int objects;
    QSize size;
    int steps;
    // Where the generated drawing and the window's range of scrolling are moved to.
    CPoint offset = CPoint();
    bool unoccluded = false; // circles and lines only: only the larger discs hide a tile
    bool small = false;      // small discs and short lines: nothing hides a tile
};

void PrintTo(const Session& s, std::ostream* os)
{
    *os << s.name << " (seed " << s.seed << ", " << s.objects << " objects, " << s.size.width()
        << " x " << s.size.height() << ", " << s.steps << " steps, offset " << s.offset.x << ", "
        << s.offset.y
        << (s.small        ? ", nothing hidden"
            : s.unoccluded ? ", circles and lines"
                           : "")
        << ")";
}

class DrawSceneClipTest : public ::testing::TestWithParam<Session>
{
};

// The session's drawing, moved to its offset, with the stray objects; returns those.
std::vector<const CGraphObj*> FillSession(const Session& s, CDrawingGenerator& gen, CDRAVEKDoc& doc)
{
    if (s.small) {
        gen.FillSmallUnoccluded(doc, s.objects);
    } else if (s.unoccluded) {
        gen.FillUnoccluded(doc, s.objects);
    } else {
        gen.Fill(doc, s.objects);
    }
    CDrawingGenerator::Offset(doc, s.offset);
    return AddStrayObjects(doc, gen);
}

TEST_P(DrawSceneClipTest, PartialRepaintsShowWhatAFullRenderShows)
{
    const Session& s = GetParam();
    CDrawingGenerator gen(s.seed);
    CDRAVEKDoc doc;
    const std::vector<const CGraphObj*> fixed = FillSession(s, gen, doc);

    CPartialWindow window(doc, s.size);
    window.m_scroll = s.offset;
    window.Paint(false);
    ASSERT_EQ(window.Check(), "") << "first paint";

    for (int step = 0; step < s.steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int op = gen.Uniform(0, 9);
        if (op <= 4) {
            // A drag: press, a few moves with a paint after some of them, release.
            CPoint at;
            CEdit<CGraphObj> drag;
            if (!Press(doc, window, gen, fixed, s.offset, at, drag)) {
                continue;
            }
            const int moves = gen.Uniform(1, 6);
            for (int m = 0; m < moves; ++m) {
                at += CPoint(gen.Uniform(-40, 40), gen.Uniform(-40, 40));
                CRect r;
                ASSERT_TRUE(drag->DragTo(at, &r));
                window.InvalidateCanvas(r);
                if (gen.Uniform(0, 2) != 0) {
                    window.Paint(gen.Uniform(0, 3) == 0);
                    ASSERT_EQ(window.Check(), "") << "during a drag";
                }
            }
            CRect r;
            ASSERT_TRUE(drag->EndDrag(at, TRUE, &r));
            drag.End();
            window.InvalidateCanvas(r);
        } else if (op == 5) {
            const CGraphObj* obj = NthObject(doc, gen.Uniform(0, doc.GetObjectCount() - 1));
            window.SetSelection(IsFixed(fixed, obj) ? nullptr : obj);
        } else if (op == 6) {
            const QSize size = window.Size();
            const int maxX = std::max(0, 1000 - size.width());
            const int maxY = std::max(0, 1000 - size.height());
            CPoint to = window.m_scroll - s.offset;
            switch (gen.Uniform(0, 4)) {
            case 0: // a jump
                to = CPoint(gen.Uniform(0, maxX), gen.Uniform(0, maxY));
                break;
            case 1: // a line step
                to += CPoint(gen.Uniform(-1, 1) * 10, gen.Uniform(-1, 1) * 10);
                break;
            case 2: // a page step
                to += CPoint(gen.Uniform(-1, 1) * 100, gen.Uniform(-1, 1) * 100);
                break;
            default: { // a resize by a few pixels; the scroll position stays in range
                const QSize resized(std::max(20, size.width() + gen.Uniform(-12, 12)),
                                    std::max(20, size.height() + gen.Uniform(-12, 12)));
                window.Resize(resized);
                break;
            }
            }
            to.x = std::clamp<LONG>(to.x, 0, std::max(0, 1000 - window.Size().width()));
            to.y = std::clamp<LONG>(to.y, 0, std::max(0, 1000 - window.Size().height()));
            window.ScrollTo(to + s.offset);
        } else if (op == 7 && window.m_pSel != nullptr) {
            CRect r;
            if (doc.Edit(window.m_pSel)->SetColor(gen.RandomColor(), &r)) {
                window.InvalidateCanvas(r);
            }
        } else if (op == 8 && window.m_pSel != nullptr) {
            // Restacking repaints nothing: the selection is drawn on top anyway.
            if (gen.Uniform(0, 1) == 0) {
                doc.MoveToTop(window.m_pSel);
            } else {
                doc.MoveToBottom(window.m_pSel);
            }
        } else if (op == 9 && window.m_pSel != nullptr) {
            CRect r;
            window.m_pSel->GetBoundRect(r);
            doc.RemoveObject(window.m_pSel);
            window.m_pSel = nullptr;
            window.InvalidateCanvas(r);
        }
        window.Paint(gen.Uniform(0, 3) == 0);
        ASSERT_EQ(window.Check(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawSceneClipTest,
    ::testing::Values(
        Session{"small window", 11, 300, QSize(320, 240), 45},
        Session{"crowded", 12, 1500, QSize(400, 300), 30},
        Session{"sparse", 13, 40, QSize(500, 420), 45},
        Session{"larger than the canvas", 14, 250, QSize(1060, 1030), 8},
        Session{"circles and lines", 15, 1500, QSize(400, 300), 30, CPoint(), true},
        Session{"nothing hidden", 19, 3000, QSize(400, 300), 30, CPoint(), true, true},
        Session{"millions off", 16, 600, QSize(360, 280), 30, CPoint(-3000000, -7000000)},
        Session{"near the upper limits", 17, 400, QSize(300, 300), 30,
                CPoint(INT32_MAX - 1700, INT32_MAX - 1700)},
        Session{"near the lower limits", 18, 400, QSize(300, 300), 30,
                CPoint(INT32_MIN + 2000, INT32_MIN + 2000), true}),
    CCaseName());

// While an object is dragged its frames are drawn over a kept copy of the scene beneath it:
// edits made in the middle of a drag to anything else (another object, the stack, the
// background, the window) must show at once, as a full render shows them.
class DragEditsTest : public ::testing::TestWithParam<Session>
{
protected:
    void TearDown() override
    {
        CDRAVEKDoc::SetCompositionThreads(0);
        CDRAVEKDoc::SetMinBandMicros(CDRAVEKDoc::kMinBandMicros);
    }
};

// Another object of the stack than dragged, or null; mostly one that reaches into its
// extent, where the frames so far have drawn, else any.
const CGraphObj* OtherObject(const CDRAVEKDoc& doc, CDrawingGenerator& gen,
                             const std::vector<const CGraphObj*>& fixed, const CGraphObj* dragged)
{
    if (gen.Uniform(0, 3) != 0) {
        CRect extent;
        dragged->GetBoundRect(extent);
        std::vector<const CGraphObj*> near;
        for (const CGraphObj* obj : doc.Stack()) {
            CRect bound;
            obj->GetBoundRect(bound);
            if (obj != dragged && !IsFixed(fixed, obj) && bound.IntersectRect(bound, extent)) {
                near.push_back(obj);
            }
        }
        if (!near.empty()) {
            return near[size_t(gen.Uniform(0, int(near.size()) - 1))];
        }
    }
    const CGraphObj* obj = NthObject(doc, gen.Uniform(0, int(doc.GetObjectCount()) - 1));
    return obj == nullptr || obj == dragged || IsFixed(fixed, obj) ? nullptr : obj;
}

TEST_P(DragEditsTest, EditsDuringADragShowAtOnce)
{
    const Session& s = GetParam();
    CDrawingGenerator gen(s.seed);
    CDRAVEKDoc doc;
    const std::vector<const CGraphObj*> fixed = FillSession(s, gen, doc);
    if (s.unoccluded) {
        // Here the scene beneath is composed in bands on several threads, however small.
        CDRAVEKDoc::SetCompositionThreads(3);
        CDRAVEKDoc::SetMinBandMicros(0);
    }

    CPartialWindow window(doc, s.size);
    window.m_scroll = s.offset;
    window.Paint(false);
    ASSERT_EQ(window.Check(), "") << "first paint";

    for (int step = 0; step < s.steps; ++step) {
        SCOPED_TRACE("drag " + std::to_string(step));
        CPoint at;
        CEdit<CGraphObj> drag;
        if (!Press(doc, window, gen, fixed, s.offset, at, drag)) {
            continue;
        }
        const CGraphObj* const pDragged = window.m_pSel;
        window.Paint(false);
        ASSERT_EQ(window.Check(), "") << "after the press";
        const int moves = gen.Uniform(10, 30);
        for (int m = 0; m < moves; ++m) {
            SCOPED_TRACE("move " + std::to_string(m));
            at += CPoint(gen.Uniform(-12, 12), gen.Uniform(-12, 12));
            CRect r;
            ASSERT_TRUE(drag->DragTo(at, &r));
            window.InvalidateCanvas(r);
            window.Paint(false);
            ASSERT_EQ(window.Check(), "");

            const int op = gen.Uniform(0, 14);
            const CGraphObj* other = OtherObject(doc, gen, fixed, pDragged);
            std::string what;
            if (op == 0 && other != nullptr) {
                what = "recolour another";
                CRect bound;
                if (doc.Edit(other)->SetColor(gen.RandomColor(), &bound)) {
                    window.InvalidateCanvas(bound);
                }
            } else if (op == 1) {
                what = "background";
                doc.m_background = gen.RandomColor();
                window.InvalidateAll();
            } else if (op == 2) {
                what = "restack the dragged";
                if (gen.Uniform(0, 1) == 0) {
                    doc.MoveToTop(pDragged);
                } else {
                    doc.MoveToBottom(pDragged);
                }
            } else if (op == 3 && other != nullptr) {
                what = "restack another";
                CRect bound;
                other->GetBoundRect(bound);
                if (gen.Uniform(0, 1) == 0) {
                    doc.MoveToTop(other);
                } else {
                    doc.MoveToBottom(other);
                }
                window.InvalidateCanvas(bound);
            } else if (op == 4 && other != nullptr) {
                what = "delete another";
                CRect bound;
                other->GetBoundRect(bound);
                doc.RemoveObject(other);
                window.InvalidateCanvas(bound);
            } else if (op == 5 && other != nullptr) {
                what = "move another";
                CRect before;
                CRect after;
                other->GetBoundRect(before);
                doc.Edit(other)->m_origin += CPoint(gen.Uniform(-30, 30), gen.Uniform(-30, 30));
                other->GetBoundRect(after);
                window.InvalidateCanvas(before);
                window.InvalidateCanvas(after);
            } else if (op == 6) {
                what = "add an object";
                // A new object resets the drag points every object shares, so the dragged
                // one may jump: both its places are repainted.
                CRect bound;
                pDragged->GetBoundRect(bound);
                window.InvalidateCanvas(bound);
                // Near it, where the frames so far have drawn.
                const CPoint where =
                    bound.TopLeft() + CPoint(gen.Uniform(-60, 20), gen.Uniform(-60, 20));
                if (gen.Uniform(0, 1) == 0) {
                    doc.AddCircle(&where)->GetBoundRect(bound);
                } else {
                    doc.AddRect(&where)->GetBoundRect(bound);
                }
                window.InvalidateCanvas(bound);
                pDragged->GetBoundRect(bound);
                window.InvalidateCanvas(bound);
            } else if (op == 7) {
                what = "scroll";
                const int maxX = std::max(0, 1000 - window.Size().width());
                const int maxY = std::max(0, 1000 - window.Size().height());
                CPoint to = window.m_scroll - s.offset +
                            CPoint(gen.Uniform(-1, 1) * 10, gen.Uniform(-1, 1) * 25);
                to.x = std::clamp<LONG>(to.x, 0, maxX);
                to.y = std::clamp<LONG>(to.y, 0, maxY);
                window.ScrollTo(to + s.offset);
                // Shapes far larger than the window may step a pixel differently once the
                // window moves or changes size, drag or no drag: here both repaint it all.
                window.InvalidateAll();
            } else if (op == 8) {
                what = "resize";
                const QSize size = window.Size();
                window.Resize(QSize(std::max(20, size.width() + gen.Uniform(-12, 12)),
                                    std::max(20, size.height() + gen.Uniform(-12, 12))));
                window.InvalidateAll();
            } else if (op == 9 && other != nullptr) {
                what = "select another and back";
                window.SetSelection(other);
                if (gen.Uniform(0, 1) == 0) {
                    window.Paint(false);
                    ASSERT_EQ(window.Check(), "") << "another selected";
                }
                CRect bound;
                if (doc.Edit(other)->SetColor(gen.RandomColor(), &bound)) {
                    window.InvalidateCanvas(bound);
                }
                if (gen.Uniform(0, 1) == 0) {
                    window.Paint(false);
                    ASSERT_EQ(window.Check(), "") << "another recoloured";
                }
                window.SetSelection(pDragged);
            } else if (op == 10) {
                what = "recolour the dragged";
                CRect bound;
                if (doc.Edit(pDragged)->SetColor(gen.RandomColor(), &bound)) {
                    window.InvalidateCanvas(bound);
                }
            } else {
                continue;
            }
            window.Paint(gen.Uniform(0, 3) == 0);
            ASSERT_EQ(window.Check(), "") << what;
        }
        CRect r;
        ASSERT_TRUE(drag->EndDrag(at, TRUE, &r));
        drag.End();
        window.InvalidateCanvas(r);
        window.Paint(false);
        ASSERT_EQ(window.Check(), "") << "after the release";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DragEditsTest,
    ::testing::Values(Session{"typical", 34, 1500, QSize(400, 300), 8},
                      Session{"circles and lines", 32, 2500, QSize(420, 330), 8, CPoint(), true},
                      Session{"nothing hidden", 35, 4000, QSize(420, 330), 8, CPoint(), true, true},
                      Session{"far off", 33, 600, QSize(300, 260), 5, CPoint(-3000000, 7000000),
                              true}),
    CCaseName());

// One clipped paint changes nothing outside its clip, and inside shows the full render,
// for clips that cross the window's edges and scroll positions far off the canvas.
TEST(DrawSceneClipAreaTest, PaintsExactlyTheClipBox)
{
    CDrawingGenerator gen(21);
    CDRAVEKDoc doc;
    gen.Fill(doc, 400);
    AddStrayObjects(doc, gen);
    const QSize size(300, 260);
    const CPoint scrolls[] = {CPoint(0, 0), CPoint(700, 740), CPoint(-150, 90),
                              CPoint(INT32_MAX - 400, 10), CPoint(-2000000000, -100)};
    for (const CPoint& scroll : scrolls) {
        const QImage expected = FullRender(doc, size, scroll, NthObject(doc, 5));
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE("scroll " + std::to_string(scroll.x) + "," + std::to_string(scroll.y) +
                         " clip " + std::to_string(i));
            const int l = gen.Uniform(-50, 320);
            const int t = gen.Uniform(-50, 280);
            const CRect clip(l, t, l + gen.Uniform(0, 200), t + gen.Uniform(0, 200));
            QImage screen(size, QImage::Format_RGB32);
            screen.fill(kStale);
            {
                CQImageDC dc(&screen);
                dc.SetViewportOrg(WrapToLong(-std::int64_t(scroll.x)),
                                  WrapToLong(-std::int64_t(scroll.y)));
                CRect logical = clip;
                dc.DPtoLP(&logical);
                dc.IntersectClipRect(logical);
                doc.DrawScene(&dc, NthObject(doc, 5));
            }
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const bool inside = clip.PtInRect(CPoint(x, y));
                    const QRgb want = inside ? expected.pixel(x, y) : kStale;
                    wrong += screen.pixel(x, y) != want;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A window scrolled so far that its canvas coordinates wrap round the 32-bit range is
// composed whole from a new bitmap, as every paint once was, even after partial paints
// have left other pixels in the kept one.
TEST(DrawSceneClipAreaTest, WindowPastTheCoordinateRangeIsComposedWhole)
{
    CDrawingGenerator gen(22);
    CDRAVEKDoc doc;
    gen.Fill(doc, 200);
    AddStrayObjects(doc, gen);
    const QSize size(400, 300);
    QImage screen(size, QImage::Format_RGB32);
    screen.fill(kStale);
    const CPoint scrolls[] = {CPoint(0, 0), CPoint(INT32_MAX - 150, 0), CPoint(30, 40),
                              CPoint(-100, INT32_MIN + 100)};
    for (const CPoint& scroll : scrolls) {
        SCOPED_TRACE("scroll " + std::to_string(scroll.x) + "," + std::to_string(scroll.y));
        {
            CQImageDC dc(&screen);
            dc.SetViewportOrg(WrapToLong(-std::int64_t(scroll.x)),
                              WrapToLong(-std::int64_t(scroll.y)));
            doc.DrawScene(&dc, nullptr);
        }
        QImage fresh(size, QImage::Format_RGB32);
        fresh.fill(kStale);
        // Pixels the scene leaves alone keep what the window showed before.
        const QImage expected = FullRender(doc, size, scroll, nullptr);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (expected.pixel(x, y) == kStale) {
                    fresh.setPixel(x, y, screen.pixel(x, y));
                } else {
                    fresh.setPixel(x, y, expected.pixel(x, y));
                }
            }
        }
        EXPECT_EQ(Difference(screen, fresh), "");
    }
}

} // namespace

namespace {

// Compositions split into bands on several threads show what one thread shows: large
// clips at odd offsets, for drawings with pictures, stray objects and a selection.
// The drawing's canvas is moved to offset.
void CheckBands(CDRAVEKDoc& doc, CDrawingGenerator& gen, const CPoint& offset)
{
    const QSize size(600, 500);
    // Every clip in bands, however little work it holds.
    CDRAVEKDoc::SetMinBandMicros(0);
    for (int threads : {1, 2, 7}) {
        CDRAVEKDoc::SetCompositionThreads(threads);
        // Clips of every shape, and strips as a scroll or a resize brings in, which are cut
        // into columns when wider than tall.
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE("threads " + std::to_string(threads) + " clip " + std::to_string(i));
            const CPoint scroll = CPoint(gen.Uniform(-50, 500), gen.Uniform(-50, 500)) + offset;
            const CGraphObj* pSel = NthObject(doc, gen.Uniform(0, 50));
            const int l = gen.Uniform(-20, 200);
            const int t = gen.Uniform(-20, 200);
            const CRect clip =
                i < 6   ? CRect(l, t, l + gen.Uniform(150, 500), t + gen.Uniform(150, 400))
                : i < 8 ? CRect(l, t, l + gen.Uniform(300, 600), t + gen.Uniform(8, 40))
                        : CRect(l, t, l + gen.Uniform(8, 40), t + gen.Uniform(300, 500));
            QImage screen = FullRender(doc, size, scroll, pSel);
            const QImage expected = screen.copy();
            // Wrong pixels inside the clip, so that only a correct composition restores them.
            for (int y = std::max(0, t); y < std::min(size.height(), int(clip.bottom)); ++y) {
                for (int x = std::max(0, l); x < std::min(size.width(), int(clip.right)); ++x) {
                    screen.setPixel(x, y, kStale);
                }
            }
            {
                CQImageDC dc(&screen);
                dc.SetViewportOrg(-scroll.x, -scroll.y);
                CRect logical = clip;
                dc.DPtoLP(&logical);
                dc.IntersectClipRect(logical);
                doc.DrawScene(&dc, pSel);
            }
            EXPECT_EQ(Difference(screen, expected), "");
        }
    }
    CDRAVEKDoc::SetCompositionThreads(0);
    CDRAVEKDoc::SetMinBandMicros(CDRAVEKDoc::kMinBandMicros);
}

TEST(DrawSceneThreadsTest, BandsShowWhatAFullRenderShows)
{
    CDrawingGenerator gen(23);
    CDRAVEKDoc doc;
    gen.Fill(doc, 3000);
    AddStrayObjects(doc, gen);
    CheckBands(doc, gen, CPoint());
}

// Where nothing hides anything, far from the canvas, each band takes many objects.
TEST(DrawSceneThreadsTest, BandsOfAnUnoccludedDrawingFarOffShowWhatAFullRenderShows)
{
    CDrawingGenerator gen(24);
    CDRAVEKDoc doc;
    gen.FillUnoccluded(doc, 3000);
    const CPoint offset(-5000000, 4000000);
    CDrawingGenerator::Offset(doc, offset);
    AddStrayObjects(doc, gen);
    CheckBands(doc, gen, offset);
}

} // namespace
