/*
 * Checks CRectObj and the handle helpers of CGraphObj: hit testing, the BeginDrag, DragTo, EndDrag
 * sequence, colour, archiving, cloning, painting and CoversRect. Expected archive bytes are put
 * together by small helpers, and expected pixels are read back from a QImage drawn through
 * CQImageDC. A rectangle is stored relative to m_origin, while GetCurrentRect and GetBoundRect
 * give what is shown, a running drag included. The drag points s_dragPoint and s_dragStart are
 * static members of CGraphObj, and building a CRectObj zeroes them. So a test sets its sentinels
 * after building the object if they should survive, and before if it wants to see them cleared.
 */
#include "RectObj.h"
#include "Archive.h"
#include "ArchiveException.h"
#include "DC.h"
#include "MemFile.h"
#include "QtImages.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// googletest finds PrintTo by argument-dependent lookup, so both overloads stand at global scope
// and not in the unnamed namespace below.
void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Bytes = std::vector<BYTE>;

// Takes the left operand by value, so a long chain of pieces keeps extending one temporary and
// does not copy it at each step.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Low byte first whatever the host's byte order: 0x8001 gives 01 80.
Bytes W(WORD w)
{
    return {BYTE(w), BYTE(w >> 8)};
}
// Low byte first as well: 0x00123456 gives 56 34 12 00.
Bytes D(DWORD d)
{
    return {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
}
// The cast to DWORD keeps the two's complement bits, so -7 becomes F9 FF FF FF.
Bytes L(LONG v)
{
    return D(DWORD(v));
}
// What the archive writes ahead of the first object of a class: the new-class mark 0xFFFF, the
// schema number 1, the name's length and the name without a terminating zero. For CRectObj that is
// 2 + 2 + 2 + 8 = 14 bytes.
Bytes RectClassTag()
{
    const std::string name = "CRectObj";
    return W(0xFFFF) + W(1) + W(WORD(name.size())) + Bytes(name.begin(), name.end());
}
// Field order of a stored rectangle: eight fields of four bytes, 32 in all. The rectangle comes
// last, which the test with the cut record relies on.
Bytes Record(COLORREF color, DWORD reserved, CPoint origin, CRect rect)
{
    return D(color) + D(reserved) + L(origin.x) + L(origin.y) + L(rect.left) + L(rect.top) +
           L(rect.right) + L(rect.bottom);
}

// All objects go through one archive, so a second object of the same class is written with a
// reference to the class and not with its name again.
Bytes Store(const std::vector<const CObject*>& objects)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    for (const CObject* p : objects) {
        ar.WriteObject(p);
    }
    // Close comes before GetData, so that whatever the archive still buffers has reached the file.
    ar.Close();
    return file.GetData();
}

// Reads count objects from one archive, the counterpart of Store. The caller owns the results; if
// ReadObject throws, the rectangles already read are freed with the vector.
std::vector<std::unique_ptr<CRectObj>> LoadRects(const Bytes& data, size_t count)
{
    // Registration comes before the first ReadObject, which has to turn the class name in the data
    // into a class. It is repeated on each load, so it has to bear being called more than once.
    CGraphObj::RegisterKinds();
    CMemFile file(data.data(), data.size());
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CRectObj>> rects;
    for (size_t i = 0; i < count; ++i) {
        rects.emplace_back(static_cast<CRectObj*>(ar.ReadObject(RUNTIME_CLASS(CRectObj))));
    }
    return rects;
}

CRect CurrentRect(const CRectObj& obj)
{
    CRect r;
    obj.GetCurrentRect(r);
    return r;
}
// The bounding rectangle lies 4 units outside the current one on each side, which leaves room for
// the handles: 20..120 becomes 16..124.
CRect Extent(const CRectObj& obj)
{
    CRect r;
    obj.GetBoundRect(r);
    return r;
}
CRect Inflated(CRect r, LONG by)
{
    r.InflateRect(by, by);
    return r;
}
CRect Union(const CRect& a, const CRect& b)
{
    CRect r;
    r.UnionRect(a, b);
    return r;
}

// Values no drag code would produce, to show what was left alone.
const CPoint kSentinelPoint(-777, 888);
const CPoint kSentinelStart(999, -666);
const CRect kSentinelRect(1, 2, 3, 4);

// Gives the tests a way to mark the static drag points. Since a constructor resets both, a
// CRectObj built after SetSentinels wipes the marks.
class RectObjTest : public testing::Test
{
protected:
    static void SetSentinels()
    {
        CGraphObj::s_dragPoint = kSentinelPoint;
        CGraphObj::s_dragStart = kSentinelStart;
    }
};

TEST_F(RectObjTest, ConstructionGivesTheDefaultRectangle)
{
    // Set before the object is built, so the zeros below can only come from the constructor.
    SetSentinels();
    CRectObj obj;
    EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
    EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
    EXPECT_EQ(obj.m_origin, CPoint(0, 0));
    // A COLORREF holds red in its lowest byte, then green, then blue, so 0x0000FF00 is pure green.
    EXPECT_EQ(obj.m_color, 0x0000FF00u);
    EXPECT_EQ(obj.m_reserved, 0u);
    EXPECT_EQ(obj.m_dragMode, 0);
    EXPECT_EQ(obj.m_rect, CRect(20, 20, 120, 120));
    EXPECT_EQ(CurrentRect(obj), CRect(20, 20, 120, 120));
    EXPECT_EQ(Extent(obj), CRect(16, 16, 124, 124));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CGraphObj)));
}

// Handle hit boxes run from x-3 to x+2; the body excludes its right and bottom edges.
TEST_F(RectObjTest, HitTestOfTheDefaultRectangle)
{
    struct Case
    {
        CPoint point;
        int flags;
    };
    // A handle at 120 takes 117..122 and the body takes 20..119. So (119, 119) lies in both and
    // gets both flags, while (120, 120) is on the handle alone. The right-middle handle stands at
    // y = (20 + 120) / 2 = 70 and takes rows 67..72, which is why 67 hits and 66 misses.
    const Case cases[] = {
        {{120, 120}, HIT_HANDLE},
        {{119, 119}, HIT_HANDLE | HIT_BODY},
        {{122, 122}, HIT_HANDLE},
        {{123, 120}, 0},
        {{120, 123}, 0},
        {{117, 117}, HIT_HANDLE | HIT_BODY},
        {{116, 116}, HIT_BODY},
        {{20, 20}, HIT_HANDLE | HIT_BODY},
        {{17, 17}, HIT_HANDLE},
        {{16, 17}, 0},
        {{70, 17}, HIT_HANDLE},  // top-middle
        {{70, 122}, HIT_HANDLE}, // bottom-middle
        {{70, 123}, 0},
        {{17, 70}, HIT_HANDLE},  // left-middle
        {{122, 67}, HIT_HANDLE}, // right-middle
        {{122, 66}, 0},
        {{50, 50}, HIT_BODY},
        {{0, 0}, 0},
    };
    CRectObj obj;
    for (const Case& c : cases) {
        EXPECT_EQ(obj.HitTest(c.point), c.flags) << testing::PrintToString(c.point);
    }
}

// One drag from press to release. The moves list the current rectangle each DragTo shows.
struct Move
{
    CPoint point;
    CRect current;
};
// One row of the drag table. Points are in the same coordinates as the origin, while rect and
// rectAfter are relative to origin and originAfter.
struct DragCase
{
    const char* name;
    CPoint origin;
    CRect rect;
    CPoint press;
    BOOL allowHandles;
    // Expected m_dragMode after the press. The table uses 1 for the top-left corner, 2 for
    // top-middle, 4 for right-middle, 5 for bottom-right, 8 for left-middle and 9 for the body.
    int mode; // 0: BeginDrag refuses, and nothing below applies
    std::vector<Move> moves = {};
    // The result follows from this point, not from the last move: the case flipped both ways last
    // moves to (60, 60) but releases at (10, 5) and ends as (10, 5, 20, 20).
    CPoint release = {};
    BOOL commit = FALSE;
    // A committed drag normalises the rectangle, makes its top-left corner the new origin and
    // stores the rest relative to it: (20, 20, 150, 130) becomes origin (20, 20) and rect (0, 0,
    // 130, 110). A cancelled one keeps both as they were.
    CPoint originAfter = {};
    CRect rectAfter = {};
};

// The rectangle the constructor gives. It is defined ahead of the table because the table copies
// it while namespace-scope objects are initialised from top to bottom.
const CRect kDefault(20, 20, 120, 120);

// In the top-left case the pointer sets left and top to (150, 200) while right and bottom stay at
// 120; normalised, that is (120, 120, 150, 200), so origin (120, 120) and size 30 by 80. In the 4
// by 4 case, (4, 2) lies in both the right-middle box and the bottom-right box, rows 1..6, and
// bottom-right has to win. In the reversed case the handle at (20, 20) moves the stored left and
// top from 120 to 30, while right and bottom stay at 20.
const DragCase kDragCases[] = {
    {"bottom-right corner point is not on the body", {0, 0}, kDefault, {120, 120}, FALSE, 0},
    {"bottom-right corner point is on its handle",
     {0, 0},
     kDefault,
     {120, 120},
     TRUE,
     5,
     {{{150, 130}, {20, 20, 150, 130}}},
     {150, 130},
     TRUE,
     {20, 20},
     {0, 0, 130, 110}},
    {"(119, 119) is body without handles",
     {0, 0},
     kDefault,
     {119, 119},
     FALSE,
     9,
     {{{129, 109}, {30, 10, 130, 110}}},
     {129, 109},
     TRUE,
     {30, 10},
     {0, 0, 100, 100}},
    {"(122, 122) outside the body", {0, 0}, kDefault, {122, 122}, FALSE, 0},
    {"(122, 122) on the bottom-right handle; the corner jumps to the pointer",
     {0, 0},
     kDefault,
     {122, 122},
     TRUE,
     5,
     {{{122, 122}, {20, 20, 122, 122}}, {{200, 150}, {20, 20, 200, 150}}},
     {200, 150},
     TRUE,
     {20, 20},
     {0, 0, 180, 130}},
    {"(123, 123) misses the handle", {0, 0}, kDefault, {123, 123}, TRUE, 0},
    {"right-middle point of a small rectangle goes to bottom-right by priority",
     {0, 0},
     {0, 0, 4, 4},
     {4, 2},
     TRUE,
     5,
     {{{10, 10}, {0, 0, 10, 10}}},
     {10, 10},
     TRUE,
     {0, 0},
     {0, 0, 10, 10}},
    {"top-left corner drag rebases the origin",
     {0, 0},
     kDefault,
     {20, 20},
     TRUE,
     1,
     {{{150, 200}, {120, 120, 150, 200}}},
     {150, 200},
     TRUE,
     {120, 120},
     {0, 0, 30, 80}},
    {"body drag moves by the offset and keeps the size",
     {0, 0},
     kDefault,
     {50, 50},
     TRUE,
     9,
     {{{60, 45}, {30, 15, 130, 115}}},
     {60, 45},
     TRUE,
     {30, 15},
     {0, 0, 100, 100}},
    {"left edge dragged across the right edge and back",
     {0, 0},
     kDefault,
     {20, 70},
     TRUE,
     8,
     {{{200, 70}, {120, 20, 200, 120}}, {{50, 70}, {50, 20, 120, 120}}},
     {50, 70},
     TRUE,
     {50, 20},
     {0, 0, 70, 100}},
    {"right edge released across the left edge",
     {0, 0},
     kDefault,
     {120, 70},
     TRUE,
     4,
     {{{0, 70}, {0, 20, 20, 120}}},
     {0, 70},
     TRUE,
     {0, 20},
     {0, 0, 20, 100}},
    {"corner flipped both ways keeps its mode",
     {0, 0},
     kDefault,
     {120, 120},
     TRUE,
     5,
     {{{10, 5}, {10, 5, 20, 20}}, {{60, 60}, {20, 20, 60, 60}}},
     {10, 5},
     TRUE,
     {10, 5},
     {0, 0, 10, 15}},
    {"cancelled drag leaves the rectangle",
     {0, 0},
     kDefault,
     {120, 120},
     TRUE,
     5,
     {{{300, 300}, {20, 20, 300, 300}}},
     {300, 300},
     FALSE,
     {0, 0},
     kDefault},
    {"cancelled body drag leaves the rectangle",
     {7, 8},
     kDefault,
     {60, 60},
     TRUE,
     9,
     {{{10, 90}, {-23, 58, 77, 158}}},
     {10, 90},
     FALSE,
     {7, 8},
     kDefault},
    {"origin away from zero",
     {100, 200},
     kDefault,
     {220, 320},
     TRUE,
     5,
     {{{230, 330}, {120, 220, 230, 330}}},
     {230, 330},
     TRUE,
     {120, 220},
     {0, 0, 110, 110}},
    // The top-middle handle of left -105, right 0 is at x = -52, not -53.
    {"negative midpoint truncates toward zero",
     {0, 0},
     {-105, 0, 0, 100},
     {-50, -2},
     TRUE,
     2,
     {{{-50, -40}, {-105, -40, 0, 100}}},
     {-50, -40},
     TRUE,
     {-105, -40},
     {0, 0, 105, 140}},
    {"negative midpoint is not rounded down", {0, 0}, {-105, 0, 0, 100}, {-56, -2}, TRUE, 0},
    // Handles belong to the normalised rectangle, the mode's edges to the stored one.
    {"reversed stored rectangle",
     {0, 0},
     {120, 120, 20, 20},
     {20, 20},
     TRUE,
     1,
     {{{30, 30}, {20, 20, 30, 30}}},
     {30, 30},
     TRUE,
     {20, 20},
     {0, 0, 10, 10}},
};

TEST_F(RectObjTest, DragFromPressToRelease)
{
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        CRectObj obj;
        obj.m_origin = c.origin;
        obj.m_rect = c.rect;
        // After the constructor, which would zero the drag points and hide whether BeginDrag wrote
        // them.
        SetSentinels();

        BOOL began = obj.BeginDrag(c.press, c.allowHandles);
        EXPECT_EQ(obj.m_dragMode, c.mode);
        // A refused press has to leave the drag points and the rectangle as they were.
        if (c.mode == 0) {
            EXPECT_FALSE(began);
            EXPECT_EQ(CGraphObj::s_dragPoint, kSentinelPoint);
            EXPECT_EQ(CGraphObj::s_dragStart, kSentinelStart);
            EXPECT_EQ(obj.m_origin, c.origin);
            EXPECT_EQ(obj.m_rect, c.rect);
            continue;
        }
        // A failure here leaves the whole test, so the cases after this one are not run either.
        ASSERT_TRUE(began);
        EXPECT_EQ(CGraphObj::s_dragPoint, c.press);
        EXPECT_EQ(CGraphObj::s_dragStart, c.press);

        for (const Move& m : c.moves) {
            // Taken before DragTo, because the area to repaint joins the old extent with the new
            // one. For the body drag from (50, 50) to (60, 45) these are (16, 16, 124, 124) and
            // (26, 11, 134, 119), together (16, 11, 134, 124).
            CRect before = Extent(obj);
            CRect invalid = kSentinelRect;
            EXPECT_TRUE(obj.DragTo(m.point, &invalid));
            EXPECT_EQ(CGraphObj::s_dragPoint, m.point);
            EXPECT_EQ(CGraphObj::s_dragStart, c.press);
            EXPECT_EQ(CurrentRect(obj), m.current);
            EXPECT_EQ(Extent(obj), Inflated(m.current, 4));
            EXPECT_EQ(invalid, Union(before, Inflated(m.current, 4)));
            // DragTo changes only what is shown.
            EXPECT_EQ(obj.m_origin, c.origin);
            EXPECT_EQ(obj.m_rect, c.rect);
            EXPECT_EQ(obj.m_dragMode, c.mode);
        }

        CRect before = Extent(obj);
        CRect invalid = kSentinelRect;
        EXPECT_TRUE(obj.EndDrag(c.release, c.commit, &invalid));
        EXPECT_EQ(obj.m_dragMode, 0);
        EXPECT_EQ(obj.m_origin, c.originAfter);
        EXPECT_EQ(obj.m_rect, c.rectAfter);
        // A cancelled drag puts the drag point back to the press; a committed one leaves it at the
        // release.
        EXPECT_EQ(CGraphObj::s_dragPoint, c.commit ? c.release : c.press);
        // The area to repaint covers the last drag and what is shown now.
        const CRect after = Extent(obj);
        if (c.commit) {
            EXPECT_EQ(invalid, Union(before, after));
        } else {
            // On cancel the reported area may be larger than needed. A union that leaves invalid
            // unchanged shows that it contains the other rectangle.
            EXPECT_EQ(Union(invalid, Union(before, after)), invalid)
                << testing::PrintToString(invalid);
        }
        // The first EndDrag set the mode to 0, so a second one finds no drag and returns FALSE.
        EXPECT_FALSE(obj.EndDrag(c.release, c.commit, &invalid));
    }
}

// With m_dragMode at 0 both calls return FALSE, write neither the rectangle passed in nor the drag
// points, and accept a null pointer.
TEST_F(RectObjTest, IdleObjectIgnoresDragToAndEndDrag)
{
    CRectObj obj;
    SetSentinels();
    CRect invalid = kSentinelRect;
    EXPECT_FALSE(obj.DragTo(CPoint(50, 50), &invalid));
    EXPECT_FALSE(obj.DragTo(CPoint(50, 50), nullptr));
    EXPECT_FALSE(obj.EndDrag(CPoint(50, 50), TRUE, &invalid));
    EXPECT_FALSE(obj.EndDrag(CPoint(50, 50), FALSE, nullptr));
    EXPECT_EQ(invalid, kSentinelRect);
    EXPECT_EQ(CGraphObj::s_dragPoint, kSentinelPoint);
    EXPECT_EQ(CGraphObj::s_dragStart, kSentinelStart);
    EXPECT_EQ(obj.m_rect, kDefault);
    EXPECT_EQ(obj.m_origin, CPoint(0, 0));
}

// The pointer for the area to repaint is optional. The body follows the offset from the press:
// (70, 40) less (50, 50) is (20, -10), which takes left and top from 20 to 40 and 10. The release
// at (80, 40) gives (30, -10), hence origin (50, 10).
TEST_F(RectObjTest, DragWithoutInvalidStillMovesTheDragPoint)
{
    CRectObj obj;
    ASSERT_TRUE(obj.BeginDrag(CPoint(50, 50), TRUE));
    EXPECT_TRUE(obj.DragTo(CPoint(70, 40), nullptr));
    EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(70, 40));
    EXPECT_EQ(CurrentRect(obj), CRect(40, 10, 140, 110));
    EXPECT_TRUE(obj.EndDrag(CPoint(80, 40), TRUE, nullptr));
    EXPECT_EQ(obj.m_origin, CPoint(50, 10));
    EXPECT_EQ(obj.m_rect, CRect(0, 0, 100, 100));
}

TEST_F(RectObjTest, SetColorReportsTheExtentOnlyOnChange)
{
    CRectObj obj;
    CRect bound = kSentinelRect;
    // This is the default colour already, so nothing changes and bound is not written.
    EXPECT_FALSE(obj.SetColor(RGB(0, 255, 0), &bound));
    EXPECT_EQ(bound, kSentinelRect);

    EXPECT_TRUE(obj.SetColor(RGB(255, 0, 0), &bound));
    EXPECT_EQ(obj.m_color, 0x000000FFu);
    EXPECT_EQ(bound, CRect(16, 16, 124, 124));

    // During a drag the extent is that of what is shown.
    ASSERT_TRUE(obj.BeginDrag(CPoint(50, 50), FALSE));
    // Moves the body 10 to the right, so (30, 20, 130, 120) is shown and its extent is (26, 16,
    // 134, 124), though m_rect has not changed yet.
    obj.DragTo(CPoint(60, 50), nullptr);
    EXPECT_TRUE(obj.SetColor(RGB(0, 0, 255), &bound));
    EXPECT_EQ(bound, CRect(26, 16, 134, 124));
}

TEST_F(RectObjTest, RecordBytesOfDefaultRectangles)
{
    CRectObj first;
    CRectObj second;
    Bytes stored = Store({&first, &second});
    // The colour 0x0000FF00 is stored low byte first, as 00 FF 00 00.
    const Bytes record =
        Bytes{0x00, 0xFF, 0x00, 0x00} + D(0) + L(0) + L(0) + L(20) + L(20) + L(120) + L(120);
    ASSERT_EQ(record.size(), 32u);
    // Class 1, first object 2; the second rectangle refers to class 1.
    EXPECT_EQ(stored, RectClassTag() + record + W(0x8001) + record);

    // Reading builds new objects, so the drag points are zeroed by loading as well.
    SetSentinels();
    auto loaded = LoadRects(stored, 2);
    EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
    EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
    for (const auto& p : loaded) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CRectObj));
        EXPECT_EQ(p->m_color, first.m_color);
        EXPECT_EQ(p->m_reserved, 0u);
        EXPECT_EQ(p->m_origin, first.m_origin);
        EXPECT_EQ(p->m_rect, first.m_rect);
        // The drag mode is not part of the record; a loaded rectangle starts idle.
        EXPECT_EQ(p->m_dragMode, 0);
    }
    EXPECT_NE(loaded[0].get(), loaded[1].get());
}

// Values read are kept as they are, reserved word and reversed edges included, and stored
// back unchanged.
TEST_F(RectObjTest, RecordFieldsRoundTripUnchanged)
{
    CRectObj obj;
    obj.m_color = 0x00123456;
    obj.m_reserved = 0xDEADBEEF;
    obj.m_origin = CPoint(-7, 300);
    obj.m_rect = CRect(50, -2, 3, -40);
    Bytes stored = Store({&obj});
    EXPECT_EQ(stored, RectClassTag() + Record(0x00123456, 0xDEADBEEF, {-7, 300}, {50, -2, 3, -40}));

    auto loaded = LoadRects(stored, 1);
    const CRectObj& back = *loaded[0];
    EXPECT_EQ(back.m_color, obj.m_color);
    EXPECT_EQ(back.m_reserved, 0xDEADBEEFu);
    EXPECT_EQ(back.m_origin, obj.m_origin);
    EXPECT_EQ(back.m_rect, obj.m_rect);
    // The origin (-7, 300) added to the stored edges gives (43, 298, -4, 260). GetCurrentRect puts
    // the edges in order in its result and leaves m_rect reversed.
    EXPECT_EQ(CurrentRect(back), CRect(-4, 260, 43, 298));
    EXPECT_EQ(Store({&back}), stored);
}

// The rectangle is a raw block: cut short at the end of the data, the bytes that are
// missing keep what the constructor gave them.
TEST_F(RectObjTest, RecordCutInsideTheRectangleKeepsTheMissingBytes)
{
    const Bytes full = RectClassTag() + Record(0xFF, 0, {1, 2}, {5, -1, 300, 400});
    // The rectangle is the last 16 bytes, so 6 of them remain: the 4 of left and the low 2 of top.
    // Top was -1, so FF FF is read, and the upper two bytes stay 00 00 from the constructor's 20,
    // giving 0x0000FFFF. Right and bottom keep 120.
    const Bytes cut(full.begin(), full.end() - 10); // left and half of top remain
    auto loaded = LoadRects(cut, 1);
    EXPECT_EQ(loaded[0]->m_origin, CPoint(1, 2));
    EXPECT_EQ(loaded[0]->m_rect, CRect(5, 0x0000FFFF, 120, 120));

    // A cut inside one of the words fails.
    const Bytes inWord(full.begin(), full.begin() + long(RectClassTag().size()) + 6);
    try {
        LoadRects(inWord, 1);
        // Reached only if no exception was thrown.
        ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST_F(RectObjTest, CloneIsASeparateCopyPlacedAtThePoint)
{
    CRectObj source;
    source.m_color = 0x00ABCDEF;
    source.m_reserved = 0x12345678;
    source.m_origin = CPoint(5, 6);
    source.m_rect = CRect(1, 2, 30, 40);

    struct Case
    {
        const CPoint* point;
        CPoint expectedOrigin;
    };
    // The table holds a pointer to this point, so it has to live as long as the cases do.
    const CPoint at(300, 400);
    // With a point the clone's origin is that point; with null it keeps the source's origin.
    const Case cases[] = {{&at, at}, {nullptr, CPoint(5, 6)}};
    for (const Case& c : cases) {
        // Cloning builds an object and so zeroes the shared drag points. A clone made between
        // BeginDrag and EndDrag would wipe the points that the drag depends on.
        SetSentinels();
        std::unique_ptr<CGraphObj> clone(source.CloneObject(c.point));
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone.get(), &source);
        // Has to hold before the static_cast below, which does not check the class itself.
        ASSERT_EQ(clone->GetRuntimeClass(), RUNTIME_CLASS(CRectObj));
        const auto& copy = static_cast<const CRectObj&>(*clone);
        EXPECT_EQ(copy.m_origin, c.expectedOrigin);
        EXPECT_EQ(copy.m_color, source.m_color);
        EXPECT_EQ(copy.m_reserved, 0x12345678u);
        // Own coordinates stay relative to the new origin; nothing is normalised.
        EXPECT_EQ(copy.m_rect, CRect(1, 2, 30, 40));
        EXPECT_EQ(copy.m_dragMode, 0);
        EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
        EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
    }
    EXPECT_EQ(source.m_origin, CPoint(5, 6));
}

// ---------------------------------------------------------------------------------------
// Painting

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);

// pixel() on an RGB32 image returns a full alpha byte, as qRgb does, so the two can be compared
// directly.
QImage WhiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// Checks the outline of a handle's square: columns and rows x-3 and x+2 black, the four
// by four inside not.
void ExpectHandleSquare(const QImage& image, CPoint h)
{
    // pixel() needs coordinates inside the image, so h must be at least 3 from the left and top
    // and have 2 more pixels to its right and below.
    const int cx = h.x;
    const int cy = h.y;
    for (int y = cy - 3; y <= cy + 2; ++y) {
        for (int x = cx - 3; x <= cx + 2; ++x) {
            const bool border = x == cx - 3 || x == cx + 2 || y == cy - 3 || y == cy + 2;
            if (border) {
                EXPECT_EQ(image.pixel(x, y), kBlack) << "border " << x << ", " << y;
            } else {
                // The inside may show the fill or the canvas, depending on the handle, so it is
                // only required not to be black.
                EXPECT_NE(image.pixel(x, y), kBlack) << "inside " << x << ", " << y;
            }
        }
    }
}

TEST_F(RectObjTest, FillWithoutPenCoversOneLessEachWay)
{
    QImage image = ToQImage(WhiteImage(140, 140));
    CRectObj obj;
    {
        // The block ends the DC's life before the image is read.
        CQImageDC dc(&image);
        // What the caller selected is selected back.
        CPen pen(PS_SOLID, 0, RGB(255, 0, 0));
        CBrush brush(RGB(0, 0, 255));
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        obj.Draw(&dc, FALSE);
        EXPECT_EQ(dc.GetCurrentPen(), &pen);
        EXPECT_EQ(dc.GetCurrentBrush(), &brush);
    }
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The edges are 20 and 120, but without a pen the fill stops one unit short of the
            // excluded right and bottom edges, so its last column and row are 118.
            const bool inside = x >= 20 && x <= 118 && y >= 20 && y <= 118;
            // The count goes up only for a wrong pixel, because && evaluates it last. The first
            // five are reported one by one, and the total is checked after the loops.
            if (image.pixel(x, y) != (inside ? kGreen : kWhite) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(RectObjTest, SelectedRectangleDrawsEightHandleOutlines)
{
    QImage image = ToQImage(WhiteImage(140, 140));
    CRectObj obj;
    {
        CQImageDC dc(&image);
        CPen pen(PS_SOLID, 0, RGB(255, 0, 0));
        CBrush brush(RGB(0, 0, 255));
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        obj.Draw(&dc, TRUE);
        EXPECT_EQ(dc.GetCurrentPen(), &pen);
        EXPECT_EQ(dc.GetCurrentBrush(), &brush);
    }
    // Four corners and four edge midpoints at (20 + 120) / 2 = 70. The squares overlap the fill
    // and their borders must still be black there, so the handles have to be drawn after the fill.
    const CPoint handles[] = {{120, 120}, {20, 20},  {120, 20}, {20, 120},
                              {20, 70},   {120, 70}, {70, 20},  {70, 120}};
    for (const CPoint& h : handles) {
        SCOPED_TRACE(testing::PrintToString(h));
        ExpectHandleSquare(image, h);
    }
    // The bottom-right square's inside: the fill's last pixel, then the canvas.
    EXPECT_EQ(image.pixel(118, 118), kGreen);
    EXPECT_EQ(image.pixel(119, 119), kWhite);
    EXPECT_EQ(image.pixel(123, 120), kWhite);
    EXPECT_EQ(image.pixel(120, 123), kWhite);
    EXPECT_EQ(image.pixel(50, 50), kGreen);
}

// Edges at -5 and 0: the top-middle handle stands at x = -2, so its borders are columns -5
// and 0; at x = -3 they would be columns -6 and -1. Rows -2 and -1 lie above the fill and
// clear of the corner squares' vertical borders (columns -8, -3 and 2).
TEST_F(RectObjTest, HandleAtTheTruncatedNegativeMidpoint)
{
    QImage image = ToQImage(WhiteImage(60, 60));
    const int ox = 20;
    const int oy = 20;
    CRectObj obj;
    obj.m_rect = CRect(-5, 0, 0, 30);
    {
        CQImageDC dc(&image);
        // Moves the logical zero to pixel (20, 20), so that negative coordinates land inside the
        // image: column -6 is pixel 14.
        dc.SetViewportOrg(ox, oy);
        obj.Draw(&dc, TRUE);
    }
    // The handle at y = 0 has its horizontal borders in rows -3 and 2, so rows -2 and -1 cross
    // just its vertical ones.
    for (int y = -2; y <= -1; ++y) {
        EXPECT_EQ(image.pixel(ox - 5, oy + y), kBlack) << y;
        EXPECT_EQ(image.pixel(ox + 0, oy + y), kBlack) << y;
        EXPECT_EQ(image.pixel(ox - 6, oy + y), kWhite) << y;
        EXPECT_EQ(image.pixel(ox - 1, oy + y), kWhite) << y;
    }
}

} // namespace

TEST(GraphObjHandleTest, HandlesAtTheLimitsOfTheRangeDoNotWrap)
{
    // A handle box within 3 units of the 32-bit limits keeps its 6 x 6 points and is
    // drawn as a small square, not as a box turned inside out across the canvas.
    const CPoint nearMax(INT32_MAX - 1, INT32_MAX - 1);
    // The box around INT32_MAX - 1 would run from INT32_MAX - 4 to INT32_MAX + 1, which 32 bits
    // cannot hold. The limit itself must still hit, and INT32_MAX - 5 is the first miss.
    EXPECT_TRUE(CGraphObj::OnHandle(CPoint(INT32_MAX, INT32_MAX), nearMax));
    EXPECT_TRUE(CGraphObj::OnHandle(CPoint(INT32_MAX - 4, INT32_MAX - 4), nearMax));
    EXPECT_FALSE(CGraphObj::OnHandle(CPoint(INT32_MAX - 5, INT32_MAX - 1), nearMax));
    const CPoint nearMin(INT32_MIN + 1, INT32_MIN + 1);
    // Here the box would run from INT32_MIN - 2 to INT32_MIN + 3, so INT32_MIN hits and INT32_MIN
    // + 4 misses.
    EXPECT_TRUE(CGraphObj::OnHandle(CPoint(INT32_MIN, INT32_MIN), nearMin));
    EXPECT_FALSE(CGraphObj::OnHandle(CPoint(INT32_MIN + 4, INT32_MIN), nearMin));

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        CQImageDC dc(&image);
        // Each handle is far off the canvas along one axis but level with it on the other, so an
        // edge that wrapped to the opposite limit would draw across the image.
        CGraphObj::DrawHandle(&dc, CPoint(INT32_MAX - 1, 50));
        CGraphObj::DrawHandle(&dc, CPoint(50, INT32_MIN + 1));
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
        }
    }
}

namespace {

// A rectangle covers a tile only where its Draw sets every pixel of the tile: one unit in
// from its right and bottom edges, whichever way round it is given, and in the middle of
// a drag. Checked against the pixels drawn over a stale image.
TEST(RectObjCoverTest, CoversOnlyWhatDrawSets)
{
    struct Case
    {
        const char* name;
        CRect rect;
        CRect tile;
        bool covers;
    };
    // Tiles exclude their right and bottom edges. The rectangle 10..60 by 10..50 fills columns
    // 10..58 and rows 10..48, so a tile ending at (59, 49) is covered and one ending at 60 is not.
    // A rectangle one unit wide fills nothing. An empty tile counts as not covered.
    const Case cases[] = {
        {"inside", CRect(10, 10, 60, 50), CRect(20, 20, 40, 40), true},
        {"to the filled edge", CRect(10, 10, 60, 50), CRect(10, 10, 59, 49), true},
        {"one past the right", CRect(10, 10, 60, 50), CRect(10, 10, 60, 49), false},
        {"one past the bottom", CRect(10, 10, 60, 50), CRect(10, 10, 59, 50), false},
        {"one before the left", CRect(10, 10, 60, 50), CRect(9, 10, 30, 30), false},
        {"inside out", CRect(60, 50, 10, 10), CRect(10, 10, 59, 49), true},
        {"inside out, one past", CRect(60, 50, 10, 10), CRect(10, 10, 60, 49), false},
        {"empty tile", CRect(10, 10, 60, 50), CRect(20, 20, 20, 30), false},
        {"one unit wide", CRect(10, 10, 11, 50), CRect(10, 10, 11, 11), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRectObj obj;
        obj.m_origin = CPoint(0, 0);
        obj.m_rect = c.rect;
        obj.m_color = RGB(200, 30, 40);
        EXPECT_EQ(obj.CoversRect(c.tile) != FALSE, c.covers);
        QImage image(80, 80, QImage::Format_RGB32);
        // A colour unlike the fill, so that a pixel Draw leaves alone shows up. Tiles must stay
        // within the 80 by 80 image.
        image.fill(0xFF123456);
        {
            CQImageDC dc(&image);
            obj.Draw(&dc, FALSE);
        }
        // Starts false for an empty tile: the loops would not run, and true would wrongly stand.
        bool allSet = c.tile.left < c.tile.right && c.tile.top < c.tile.bottom;
        for (int y = c.tile.top; y < c.tile.bottom; ++y) {
            for (int x = c.tile.left; x < c.tile.right; ++x) {
                allSet = allSet && image.pixel(x, y) == qRgb(200, 30, 40);
            }
        }
        // The pixels are held to the same expectation as CoversRect, so a change to the area Draw
        // fills has to be matched there.
        EXPECT_EQ(allSet, c.covers);
    }

    // Mid-drag the rectangle shown is the one tested.
    CRectObj obj;
    obj.m_origin = CPoint(0, 0);
    obj.m_rect = CRect(10, 10, 60, 50);
    ASSERT_TRUE(obj.BeginDrag(CPoint(30, 30), FALSE));
    // An offset of 100 shows the rectangle at (110, 10, 160, 50), filled up to column 158 and row
    // 48. That covers the first tile below, while the tile at the old place is no longer covered
    // although m_rect has not changed.
    obj.DragTo(CPoint(130, 30), nullptr);
    EXPECT_TRUE(obj.CoversRect(CRect(115, 15, 155, 45)));
    EXPECT_FALSE(obj.CoversRect(CRect(20, 20, 40, 40)));
    obj.EndDrag(CPoint(130, 30), FALSE, nullptr);
}

} // namespace
