// The index must answer exactly as a walk of the whole stack does, whatever edits led to
// the drawing: the hit object at any point, and which objects may paint in an area, in
// stacking order.
#include "CaseNames.h"
#include "CircleObj.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "LineObj.h"
#include "MemFile.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<const CGraphObj*> Stack(const CDRAVEKDoc& doc)
{
    std::vector<const CGraphObj*> objects;
    for (const CGraphObj* obj : doc.Stack()) {
        objects.push_back(obj);
    }
    return objects;
}

const CGraphObj* ScanObjectAt(const CDRAVEKDoc& doc, const CPoint& p)
{
    for (const CGraphObj* obj : Stack(doc)) {
        if (CObjectIndex::MayReach(*obj, p) && (obj->HitTest(p) & HIT_BODY)) {
            return obj;
        }
    }
    return nullptr;
}

std::vector<const CGraphObj*> ScanObjectsIn(const CDRAVEKDoc& doc, const CRect& area)
{
    std::vector<const CGraphObj*> stack = Stack(doc);
    std::vector<const CGraphObj*> reaching;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!CObjectIndex::MissesArea(**it, area)) {
            reaching.push_back(*it);
        }
    }
    return reaching;
}

// Objects whose coordinates lie far off (millions of units, either side), across cell
// edges of several sizes, near the 32-bit limits, or so large that they span many cells.
void AddStray(CDRAVEKDoc& doc, CDrawingGenerator& gen)
{
    static const CPoint kPlaces[] = {
        CPoint(INT32_MAX - 60, 10),
        CPoint(INT32_MIN + 3, 500),
        CPoint(-1030, -1030),
        CPoint(2000, 1990),
        CPoint(-5000, 400),
        CPoint(2044, 0),
        CPoint(-1024, -1024),
        CPoint(500, INT32_MAX - 2),
        CPoint(3000, 200),
        CPoint(-3000000, -2999900),
        CPoint(7000000, -40),
        CPoint(-128 * 1024 - 30, 65536 - 20),
        CPoint(INT32_MIN + 200, INT32_MIN + 200),
    };
    const CPoint at = kPlaces[gen.Uniform(0, int(std::size(kPlaces)) - 1)];
    switch (gen.Uniform(0, 5)) {
    case 0:
        doc.AddRect(&at);
        break;
    case 1:
        doc.AddCircle(&at);
        break;
    case 2:
        doc.AddLine(&at);
        break;
    case 3: {
        auto huge = std::make_unique<CRectObj>(); // a trusted extent across many cells of
                                                  // every small level
        const int w = 1 << gen.Uniform(8, 30);
        huge->m_origin = at;
        huge->m_rect = CRect(-w / 2, -gen.Uniform(0, w / 2), w / 2, gen.Uniform(0, w / 2));
        doc.AddOnTop(std::move(huge));
        break;
    }
    default: {
        auto wide = std::make_unique<CRectObj>(); // its extent wraps round
        wide->m_rect = CRect(INT32_MIN + 2, 300, INT32_MAX - 1, 340);
        doc.AddOnTop(std::move(wide));
        break;
    }
    }
}

// An extent small enough to pick points inside; sizes in 64 bits, as they may wrap.
bool Pickable(const CRect& e)
{
    const std::int64_t w = std::int64_t(e.right) - e.left;
    const std::int64_t h = std::int64_t(e.bottom) - e.top;
    return w > 0 && h > 0 && w < 5000 && h < 5000;
}

CPoint ProbePoint(const CDRAVEKDoc& doc, CDrawingGenerator& gen, const CPoint& offset)
{
    static const CPoint kEdges[] = {
        CPoint(-1024, 0),
        CPoint(-1025, 0),
        CPoint(2047, 5),
        CPoint(2048, 5),
        CPoint(INT32_MAX - 40, 20),
        CPoint(INT32_MIN + 5, 502),
        CPoint(1025, 1995),
        CPoint(127, 128),
        CPoint(-1, -1),
        CPoint(-129, 255),
        CPoint(3050, 250),
        CPoint(-2999950, -2999850),
        CPoint(7000020, -20),
        CPoint(INT32_MIN + 230, INT32_MIN + 230),
    };
    switch (gen.Uniform(0, 3)) {
    case 0:
        return kEdges[gen.Uniform(0, int(std::size(kEdges)) - 1)];
    case 1: {
        // Inside some object's extent, where the answer is least obvious.
        std::vector<const CGraphObj*> stack = Stack(doc);
        if (!stack.empty()) {
            CRect e;
            stack[size_t(gen.Uniform(0, int(stack.size()) - 1))]->GetBoundRect(e);
            if (Pickable(e)) {
                return CPoint(gen.Uniform(e.left, e.right - 1), gen.Uniform(e.top, e.bottom - 1));
            }
        }
        return gen.RandomPoint(300) + offset;
    }
    default:
        return gen.RandomPoint(300) + offset;
    }
}

CRect ProbeArea(CDrawingGenerator& gen, const CPoint& offset)
{
    static const CRect kFarAreas[] = {
        CRect(INT32_MAX - 500, -100, INT32_MAX, 900), // scrolled far off
        CRect(INT32_MIN, INT32_MIN, INT32_MIN + 700, INT32_MIN + 400),
        CRect(-3000300, -3000100, -2999600, -2999500),
        CRect(2900, -100, 4100, 600),
        CRect(-200000, -300000, 300000, 200000), // more cells than the map holds
    };
    if (gen.Uniform(0, 4) == 0) {
        return kFarAreas[gen.Uniform(0, int(std::size(kFarAreas)) - 1)];
    }
    const CPoint p = gen.RandomPoint(1200) + offset;
    return CRect(p.x, p.y, p.x + gen.Uniform(1, 700), p.y + gen.Uniform(1, 700));
}

const CGraphObj* RandomObject(const CDRAVEKDoc& doc, CDrawingGenerator& gen)
{
    std::vector<const CGraphObj*> stack = Stack(doc);
    return stack.empty() ? nullptr : stack[size_t(gen.Uniform(0, int(stack.size()) - 1))];
}

// What a paint of area is given must draw what a walk of the stack would: in each tile of
// area, every object that may reach it down to the topmost that covers it, skip left out,
// in stacking order. Returns what is wrong.
std::string CheckShowing(const CDRAVEKDoc& doc, const CRect& area, const CGraphObj* skip)
{
    std::vector<const CGraphObj*> showing;
    doc.Index().ObjectsShowingIn(area, skip, showing);
    std::vector<const CGraphObj*> stack = Stack(doc);
    std::vector<size_t> depth;
    for (const CGraphObj* obj : showing) {
        const size_t d = size_t(std::find(stack.begin(), stack.end(), obj) - stack.begin());
        if (d == stack.size() || obj == skip) {
            return "an object that is not to be drawn";
        }
        if (!depth.empty() && d >= depth.back()) {
            return "out of stacking order";
        }
        depth.push_back(d);
    }
    constexpr std::int64_t side = CObjectIndex::kTileSide;
    auto alignDown = [](std::int64_t v) {
        return v >= 0 ? v / side * side : -((-v + side - 1) / side) * side;
    };
    for (std::int64_t y = alignDown(area.top); y < area.bottom; y += side) {
        for (std::int64_t x = alignDown(area.left); x < area.right; x += side) {
            const CRect tile(LONG(std::max<std::int64_t>(x, area.left)),
                             LONG(std::max<std::int64_t>(y, area.top)),
                             LONG(std::min<std::int64_t>(x + side, area.right)),
                             LONG(std::min<std::int64_t>(y + side, area.bottom)));
            for (const CGraphObj* obj : stack) {
                if (obj == skip || CObjectIndex::MissesArea(*obj, tile)) {
                    continue;
                }
                if (std::find(showing.begin(), showing.end(), obj) == showing.end()) {
                    return "missing in tile " + std::to_string(tile.left) + ", " +
                           std::to_string(tile.top);
                }
                if (obj->CoversRect(tile)) {
                    break;
                }
            }
        }
    }
    return "";
}

// offset is where the generated drawing lies.
std::string Compare(const CDRAVEKDoc& doc, CDrawingGenerator& gen, const CPoint& offset = CPoint())
{
    for (int i = 0; i < 40; ++i) {
        const CPoint p = ProbePoint(doc, gen, offset);
        if (doc.ObjectAt(p) != ScanObjectAt(doc, p)) {
            return "ObjectAt(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
        }
    }
    for (int i = 0; i < 8; ++i) {
        const CRect area = ProbeArea(gen, offset);
        std::vector<const CGraphObj*> found;
        doc.Index().ObjectsIn(area, found);
        if (found != ScanObjectsIn(doc, area)) {
            return "ObjectsIn(" + std::to_string(area.left) + ", " + std::to_string(area.top) +
                   ", " + std::to_string(area.right) + ", " + std::to_string(area.bottom) + ")";
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Small enough to walk the stack for each of its tiles.
        CRect area = ProbeArea(gen, offset);
        area.right = LONG(std::min<std::int64_t>(area.right, std::int64_t(area.left) + 200));
        area.bottom = LONG(std::min<std::int64_t>(area.bottom, std::int64_t(area.top) + 200));
        const CGraphObj* skip = gen.Uniform(0, 2) == 0 ? RandomObject(doc, gen) : nullptr;
        const std::string wrong = CheckShowing(doc, area, skip);
        if (!wrong.empty()) {
            return "ObjectsShowingIn(" + std::to_string(area.left) + ", " +
                   std::to_string(area.top) + ", " + std::to_string(area.right) + ", " +
                   std::to_string(area.bottom) + "): " + wrong;
        }
    }
    return "";
}

struct Drawing
{
    const char* name;
    int seed;
    bool unoccluded;    // circles and lines only: only the larger discs hide a tile
    CPoint offset;      // where the generated drawing is moved to
    bool small = false; // small discs and short lines: nothing hides a tile
};

void PrintTo(const Drawing& d, std::ostream* os)
{
    *os << d.name << " (seed " << d.seed
        << (d.small        ? ", nothing hidden"
            : d.unoccluded ? ", circles and lines"
                           : "")
        << ", offset " << d.offset.x << ", " << d.offset.y << ")";
}

class ObjectIndexTest : public ::testing::TestWithParam<Drawing>
{
};

TEST_P(ObjectIndexTest, AnswersAsAWalkOfTheStackThroughEveryEdit)
{
    const Drawing& d = GetParam();
    CDrawingGenerator gen{std::uint32_t(d.seed)};
    CDRAVEKDoc doc;
    if (d.small) {
        gen.FillSmallUnoccluded(doc, d.seed * 100);
    } else if (d.unoccluded) {
        gen.FillUnoccluded(doc, d.seed * 100);
    } else {
        gen.Fill(doc, d.seed * 100);
    }
    CDrawingGenerator::Offset(doc, d.offset);
    for (int i = 0; i < 4; ++i) {
        AddStray(doc, gen);
    }
    ASSERT_EQ(Compare(doc, gen, d.offset), "") << "filled";

    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const CPoint at = gen.RandomPoint(60) + d.offset;
        switch (gen.Uniform(0, 10)) {
        case 0:
            doc.AddRect(&at);
            break;
        case 1:
            doc.AddTriangle(&at);
            break;
        case 2:
            doc.RemoveObject(RandomObject(doc, gen));
            break;
        case 3:
            doc.MoveToTop(RandomObject(doc, gen));
            break;
        case 4:
            doc.MoveToBottom(RandomObject(doc, gen));
            break;
        case 5:
            AddStray(doc, gen);
            break;
        case 6:
            // Added without the index: the next query must index it.
            doc.AddUnindexed(std::unique_ptr<CGraphObj>(gen.MakeObject()));
            break;
        case 7:
            // Moved at once, as a picture that takes its new size is: it is then found
            // where it is, and only there.
            if (const CGraphObj* obj = RandomObject(doc, gen)) {
                CRect before, after;
                obj->GetBoundRect(before);
                doc.Edit(obj)->m_origin += CPoint(gen.Uniform(-400, 400), gen.Uniform(-400, 400));
                obj->GetBoundRect(after);
                if (Pickable(before) && Pickable(after)) {
                    CRect both;
                    both.UnionRect(before, after);
                    std::vector<const CGraphObj*> found;
                    doc.Index().ObjectsIn(both, found);
                    ASSERT_EQ(found, ScanObjectsIn(doc, both)) << "moved before it was told";
                }
            }
            break;
        default: {
            // A drag: between the notices the object moves without the index being told.
            const CGraphObj* obj = RandomObject(doc, gen);
            if (obj == nullptr) {
                break;
            }
            CRect e;
            obj->GetBoundRect(e);
            CPoint p = Pickable(e) ? CPoint(gen.Uniform(e.left, e.right - 1),
                                            gen.Uniform(e.top, e.bottom - 1))
                                   : at;
            CEdit<CGraphObj> drag = doc.BeginDrag(obj, p, TRUE);
            if (!drag) {
                break;
            }
            for (int m = gen.Uniform(1, 4); m > 0; --m) {
                p += CPoint(gen.Uniform(-300, 300), gen.Uniform(-300, 300));
                drag->DragTo(p, nullptr);
                ASSERT_EQ(Compare(doc, gen, d.offset), "") << "during a drag";
            }
            drag->EndDrag(p, TRUE, nullptr);
            drag.End();
            break;
        }
        }
        ASSERT_EQ(Compare(doc, gen, d.offset), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ObjectIndexTest,
    ::testing::Values(Drawing{"mixed 1", 1, false, CPoint()},
                      Drawing{"mixed 3", 3, false, CPoint()},
                      Drawing{"mixed 12", 12, false, CPoint()},
                      Drawing{"circles and lines", 4, true, CPoint()},
                      Drawing{"nothing hidden", 7, true, CPoint(), true},
                      Drawing{"millions off", 5, false, CPoint(-3000000, 2000000)},
                      Drawing{"circles and lines 3000 right", 6, true, CPoint(3000, 0)}),
    CCaseName());

// An object that reaches a tile only by the last unit of its extent is drawn for that tile,
// at every level's rounding of extents: here it is hidden everywhere else.
TEST(ObjectIndexEdgeTest, ObjectReachingATileByItsLastUnitIsTaken)
{
    struct Case
    {
        int width;   // picks the level
        LONG edge;   // where the extent's last unit lies: the first unit of a tile
        bool across; // the right edge, else the bottom one
    };
    const Case cases[] = {
        {60, 1024, true},      {60, 1056, true},        {100, 2080, false},
        {200, 1024, true},     {420, 2080, true},       {900, 4096, false},
        {3000, 8224, true},    {3000, -4096, false},    {200, -96, false},
        {70000, 131072, true}, {900, 2000000032, true}, {420, -2000000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " edge " + std::to_string(c.edge));
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        // A rectangle's extent reaches 4 units past it.
        const LONG far = c.edge - 3;
        const LONG other = c.edge - 500;
        auto hiddenObj = std::make_unique<CRectObj>();
        hiddenObj->m_rect = c.across ? CRect(far - c.width, other, far, other + 100)
                                     : CRect(other, far - c.width, other + 100, far);
        const CRectObj* hidden = doc.AddOnTop(std::move(hiddenObj));
        // Covers everything of the first up to the tile of its edge (a fill ends a unit
        // short of its rectangle).
        auto coverObj = std::make_unique<CRectObj>();
        coverObj->m_rect = c.across
                               ? CRect(far - c.width - 200, other - 200, c.edge + 1, other + 300)
                               : CRect(other - 200, far - c.width - 200, other + 300, c.edge + 1);
        const CRectObj* cover = doc.AddOnTop(std::move(coverObj));
        const CRect area = c.across ? CRect(c.edge - 64, other - 40, c.edge + 64, other + 140)
                                    : CRect(other - 40, c.edge - 64, other + 140, c.edge + 64);
        EXPECT_EQ(CheckShowing(doc, area, nullptr), "");
        std::vector<const CGraphObj*> showing;
        doc.Index().ObjectsShowingIn(area, nullptr, showing);
        EXPECT_EQ(showing, (std::vector<const CGraphObj*>{hidden, cover}));
    }
}

// A drawing read from a file is indexed as it was stacked.
TEST(ObjectIndexLoadTest, ReadDrawingAnswersAsItsStack)
{
    CDrawingGenerator gen(5);
    CDRAVEKDoc doc;
    gen.Fill(doc, 800);
    AddStray(doc, gen);
    CMemFile file;
    doc.WriteToFile(&file);
    file.Seek(0, CFile::begin);
    CDRAVEKDoc loaded;
    loaded.ReadFromFile(&file);
    ASSERT_EQ(loaded.Index().GetCount(), loaded.GetObjectCount());
    EXPECT_EQ(Compare(loaded, gen), "");
}

// An edit ends safely whatever became of its object meanwhile, and the index answers for
// where every object is after each step.
TEST(ObjectIndexEditTest, EditsEndSafelyWhateverBecameOfTheirObject)
{
    CDrawingGenerator gen(9);
    const CPoint at(100, 100);
    const CPoint far(600, 600);
    {
        // A drag, with another object moved and the dragged one recoloured meanwhile.
        CDRAVEKDoc doc;
        gen.Fill(doc, 300);
        const CGraphObj* dragged = doc.AddRect(&at);
        const CGraphObj* other = doc.AddCircle(&at);
        CEdit<CGraphObj> drag = doc.BeginDrag(dragged, CPoint(150, 150), FALSE);
        ASSERT_TRUE(drag);
        drag->DragTo(CPoint(450, 350), nullptr);
        doc.Edit(other)->m_origin = far;
        CRect unused;
        doc.Edit(dragged)->SetColor(RGB(1, 2, 3), &unused);
        EXPECT_EQ(Compare(doc, gen), "") << "during the drag";
        CRect moved;
        other->GetBoundRect(moved);
        EXPECT_EQ(
            doc.ObjectAt(CPoint((moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2)),
            other);
        drag->EndDrag(CPoint(450, 350), TRUE, nullptr);
        drag.End();
        EXPECT_EQ(doc.ObjectAt(CPoint(450, 350)), dragged);
        EXPECT_EQ(Compare(doc, gen), "") << "after the drag";
    }
    {
        // The object removed, or the drawing emptied, while its edits are open.
        CDRAVEKDoc doc;
        gen.Fill(doc, 50);
        const CGraphObj* removed = doc.AddRect(&at);
        CEdit<CGraphObj> drag = doc.BeginDrag(removed, CPoint(150, 150), FALSE);
        auto edit = doc.Edit(removed);
        doc.RemoveObject(removed);
        EXPECT_FALSE(drag);
        EXPECT_FALSE(edit);
        drag.End();
        const CGraphObj* kept = doc.AddRect(&at);
        auto open = doc.Edit(kept);
        doc.DeleteContents();
        EXPECT_FALSE(open);
        EXPECT_EQ(doc.ObjectAt(CPoint(150, 150)), nullptr);
    }
    // An edit that outlives its document ends without it.
    CEdit<CGraphObj> late;
    {
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        late = doc.Edit(doc.AddRect(&at));
        EXPECT_TRUE(late);
    }
    EXPECT_FALSE(late);
}

// A change made behind the document's back is caught by the next change's check, not left
// to show as a wrong hit or a stale repaint.
TEST(ObjectIndexEditDeathTest, ChangeBehindTheDocumentsBackEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto behindItsBack = [] {
        CDRAVEKDoc::SetIndexChecks(true);
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        const CPoint at(100, 100);
        const CGraphObj* obj = doc.AddRect(&at);
        doc.ObjectAt(at); // the index is built
        // Grown over the whole canvas while the index still has it where it was.
        static_cast<CRectObj*>(const_cast<CGraphObj*>(obj))->m_rect = CRect(-100, -100, 900, 900);
        const CPoint elsewhere(500, 500);
        doc.AddCircle(&elsewhere);
    };
    EXPECT_DEATH(behindItsBack(), "the index of the stack disagrees with a walk of it");
}

} // namespace
