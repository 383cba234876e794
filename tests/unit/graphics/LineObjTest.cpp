/*
 * Checks a line shape from construction through hit testing, dragging, storing, cloning and
 * painting, up to coordinates at the ends of the 32-bit range. The shape holds an origin and two
 * end points relative to it, so the same line on screen can be split in many ways, and the tests
 * compare both the split and the absolute ends. A drag starts with BeginDrag, moves what is shown
 * through DragTo, and reaches the stored fields in EndDrag. The press position sits in static
 * members of CGraphObj shared between objects, so tests that check it fill it with sentinels
 * first.
 */
#include "LineObj.h"
#include "ArchiveException.h"
#include "DC.h"
#include "Pen.h"
#include "QtImages.h"
#include "ShapeFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace shapefixture;

// A QRgb, as QImage::pixel returns it, with opaque alpha in the top byte. The shapes take a
// COLORREF, which keeps red in the low byte, so the same red is written RGB(255, 0, 0) there and
// the two values are not interchangeable.
const QRgb kRed = qRgb(255, 0, 0);

// Writes the fields directly and does not normalize, so a test can choose a split that a committed
// drag would not leave, such as origin (0, 0) with ends at (20, 20) and (120, 20). Colour, pen
// style and drag mode stay as they were.
void MakeLine(CLineObj& obj, CPoint origin, CPoint pt1, CPoint pt2)
{
    obj.m_origin = origin;
    obj.m_pt1 = pt1;
    obj.m_pt2 = pt2;
}

struct Points
{
    CPoint p1, p2;
};
// Returns the ends in absolute coordinates as they are shown, with the offset of a running drag
// included, while m_pt1 and m_pt2 still hold the committed values.
Points CurrentPoints(const CLineObj& obj)
{
    Points p;
    obj.GetCurrentPoints(p.p1, p.p2);
    return p;
}

TEST(LineObjTest, ConstructionGivesThePrototypeLine)
{
    // Must come before the construction: the zeros expected below then prove that the constructor
    // resets the shared drag points.
    SetSentinels();
    CLineObj obj;
    EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
    EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
    EXPECT_EQ(obj.m_origin, CPoint(0, 0));
    EXPECT_EQ(obj.m_color, 0u);
    EXPECT_EQ(obj.m_reserved, 0u);
    EXPECT_EQ(obj.m_pt1, CPoint(20, 20));
    EXPECT_EQ(obj.m_pt2, CPoint(120, 20));
    EXPECT_EQ(obj.m_penStyle, PS_SOLID);
    EXPECT_EQ(obj.m_dragMode, 0);
    // The extent is the box around both ends grown by 4 on each side: 20 - 4 = 16 on the left and
    // top, 120 + 4 = 124 and 20 + 4 = 24 on the right and bottom.
    EXPECT_EQ(Extent(obj), CRect(16, 16, 124, 24));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CGraphObj)));
    CGraphObj::RegisterKinds();
    // 8 is the length of the name passed with it. The lookup by name comes after RegisterKinds,
    // which enters the class.
    EXPECT_EQ(CRuntimeClass::FromName("CLineObj", 8), RUNTIME_CLASS(CLineObj));
}

// The body is the strip of half-width 3 about the line, cut off by the extent.
TEST(LineObjTest, HitTestOfStripAndHandles)
{
    const LONG y = 2147483640; // a line along the bottom of the coordinate range
    struct Case
    {
        const char* name;
        CPoint pt1;
        CPoint pt2;
        CPoint point;
        int flags;
    };
    // The strip follows the endless line through both ends, so (16, 20) still hits, and the extent
    // cuts it off with its right edge left out: 123 hits, 124 does not. A handle covers -3 to +2
    // around its end, hence 122 but not 123. On the diagonal, of length 50, (6, 3) gives |30*3 -
    // 40*6| / 50 = 3 and hits, while (7, 4) gives 160 / 50 = 3.2 and misses. Coinciding ends have
    // no direction and so no body. The far line's extent reaches exactly to both ends of the
    // 32-bit range in x.
    const Case cases[] = {
        {"3 above", {20, 20}, {120, 20}, {50, 17}, HIT_BODY},
        {"3 below", {20, 20}, {120, 20}, {50, 23}, HIT_BODY},
        {"4 above", {20, 20}, {120, 20}, {50, 16}, 0},
        {"4 below", {20, 20}, {120, 20}, {50, 24}, 0},
        {"4 before the first end", {20, 20}, {120, 20}, {16, 20}, HIT_BODY},
        {"5 before the first end", {20, 20}, {120, 20}, {15, 20}, 0},
        {"3 past the second end", {20, 20}, {120, 20}, {123, 20}, HIT_BODY},
        {"4 past the second end", {20, 20}, {120, 20}, {124, 20}, 0},
        {"first end point", {20, 20}, {120, 20}, {20, 20}, HIT_BODY | HIT_HANDLE},
        {"first handle corner", {20, 20}, {120, 20}, {17, 17}, HIT_BODY | HIT_HANDLE},
        {"second handle corner", {20, 20}, {120, 20}, {122, 22}, HIT_BODY | HIT_HANDLE},
        {"second handle right edge", {20, 20}, {120, 20}, {123, 22}, HIT_BODY},
        {"diagonal at exactly 3", {0, 0}, {30, 40}, {6, 3}, HIT_BODY},
        {"diagonal at 3.2", {0, 0}, {30, 40}, {7, 4}, 0},
        {"other side at 3", {0, 0}, {30, 40}, {0, 5}, HIT_BODY},
        {"other side at 3.6", {0, 0}, {30, 40}, {0, 6}, 0},
        {"reversed diagonal at 3", {30, 40}, {0, 0}, {6, 3}, HIT_BODY},
        {"coinciding: the point itself", {50, 50}, {50, 50}, {50, 50}, HIT_HANDLE},
        {"coinciding: next to it", {50, 50}, {50, 50}, {51, 51}, HIT_HANDLE},
        {"coinciding: inside the extent", {50, 50}, {50, 50}, {53, 50}, 0},
        {"far line at 3 below", {-2147483644, y}, {2147483643, y}, {0, y + 3}, HIT_BODY},
        {"far line at 3 above", {-2147483644, y}, {2147483643, y}, {0, y - 3}, HIT_BODY},
        {"far line at 4 above", {-2147483644, y}, {2147483643, y}, {0, y - 4}, 0},
        {"far line at 2 below", {-2147483644, y}, {2147483643, y}, {1000, y + 2}, HIT_BODY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLineObj obj;
        MakeLine(obj, {0, 0}, c.pt1, c.pt2);
        EXPECT_EQ(obj.HitTest(c.point), c.flags);
        // The same line split differently between origin and end points.
        MakeLine(obj, {7, -3}, c.pt1 - CPoint(7, -3), c.pt2 - CPoint(7, -3));
        EXPECT_EQ(obj.HitTest(c.point), c.flags);
    }
}

struct Move
{
    CPoint point;
    CPoint p1;
    CPoint p2;
};
// One drag from press to release. Positions in the moves are absolute ends as shown, while the
// After fields give the stored split, in which a commit puts the origin at the top left of the two
// ends. Ends (20, 20) and (0, 100) become origin (0, 20) with (20, 0) and (0, 80), so the first
// end stays first.
struct DragCase
{
    const char* name;
    CPoint pt1;
    CPoint pt2;
    CPoint press;
    BOOL allowHandles;
    // 1 drags the first end, 2 the second and 3 the whole line. Where both handles cover the press
    // the first wins: for ends at x = 50 and 54 the boxes span 47 to 52 and 51 to 56, and a press
    // at 52 gives 1.
    int mode; // 0: BeginDrag refuses, nothing below applies
    std::vector<Move> moves = {};
    // EndDrag works from this point and not from the last move, so it may differ from it or come
    // with no moves. The offset from the press counts: pressed at (20, 20) and released at (25,
    // 22), the line moves by (5, 2).
    CPoint release = {};
    BOOL commit = FALSE;
    CPoint originAfter = {};
    CPoint pt1After = {};
    CPoint pt2After = {};
};

// All lines start at origin (0, 0).
const DragCase kDragCases[] = {
    {"first end point dragged left by 50",
     {20, 20},
     {120, 20},
     {20, 20},
     TRUE,
     1,
     {{{0, 20}, {0, 20}, {120, 20}}, {{-30, 20}, {-30, 20}, {120, 20}}},
     {-30, 20},
     TRUE,
     {-30, 20},
     {0, 0},
     {150, 0}},
    {"handle follows the offset, not the pointer",
     {20, 20},
     {120, 20},
     {22, 21},
     TRUE,
     1,
     {{{22, 21}, {20, 20}, {120, 20}}, {{32, 31}, {30, 30}, {120, 20}}},
     {22, 21},
     TRUE,
     {20, 20},
     {0, 0},
     {100, 0}},
    {"second end point past the first keeps which end is first",
     {20, 20},
     {120, 20},
     {120, 20},
     TRUE,
     2,
     {{{0, 100}, {20, 20}, {0, 100}}},
     {0, 100},
     TRUE,
     {0, 20},
     {20, 0},
     {0, 80}},
    {"body moves the whole line",
     {20, 20},
     {120, 20},
     {70, 21},
     TRUE,
     3,
     {{{80, 31}, {30, 30}, {130, 30}}},
     {80, 31},
     TRUE,
     {30, 30},
     {0, 0},
     {100, 0}},
    {"handle point without handles moves the line",
     {20, 20},
     {120, 20},
     {20, 20},
     FALSE,
     3,
     {{{25, 20}, {25, 20}, {125, 20}}},
     {25, 22},
     TRUE,
     {25, 22},
     {0, 0},
     {100, 0}},
    {"off the strip without handles", {20, 20}, {120, 20}, {50, 24}, FALSE, 0},
    {"off the strip with handles", {20, 20}, {120, 20}, {50, 24}, TRUE, 0},
    {"coinciding end points have no body", {50, 50}, {50, 50}, {50, 50}, FALSE, 0},
    {"coinciding end points drag the first",
     {50, 50},
     {50, 50},
     {50, 50},
     TRUE,
     1,
     {{{60, 55}, {60, 55}, {50, 50}}},
     {60, 55},
     TRUE,
     {50, 50},
     {10, 5},
     {0, 0}},
    {"overlapping boxes pick the first end point",
     {50, 50},
     {54, 50},
     {52, 50},
     TRUE,
     1,
     {},
     {52, 60},
     TRUE,
     {50, 50},
     {0, 10},
     {4, 0}},
    {"cancelled drag changes nothing",
     {20, 20},
     {120, 20},
     {120, 20},
     TRUE,
     2,
     {{{300, 300}, {20, 20}, {300, 300}}},
     {300, 300},
     FALSE,
     {0, 0},
     {20, 20},
     {120, 20}},
};

TEST(LineObjTest, DragFromPressToRelease)
{
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        CLineObj obj;
        MakeLine(obj, {0, 0}, c.pt1, c.pt2);
        // Has to follow the construction of obj, which would itself set the shared points to zero
        // and hide whether BeginDrag wrote them.
        SetSentinels();

        const BOOL began = obj.BeginDrag(c.press, c.allowHandles);
        EXPECT_EQ(obj.m_dragMode, c.mode);
        if (c.mode == 0) {
            EXPECT_FALSE(began);
            // A refused press must leave the shared drag state untouched.
            EXPECT_EQ(CGraphObj::s_dragPoint, kSentinelPoint);
            EXPECT_EQ(CGraphObj::s_dragStart, kSentinelStart);
            continue;
        }
        ASSERT_TRUE(began);
        EXPECT_EQ(CGraphObj::s_dragPoint, c.press);
        EXPECT_EQ(CGraphObj::s_dragStart, c.press);

        for (const Move& m : c.moves) {
            // Taken before the move, because the area to repaint joins the old and the new extent.
            // For the body case, (16, 16, 124, 24) and (26, 26, 134, 34) give (16, 16, 134, 34).
            const CRect before = Extent(obj);
            CRect invalid = kSentinelRect;
            EXPECT_TRUE(obj.DragTo(m.point, &invalid));
            const Points p = CurrentPoints(obj);
            EXPECT_EQ(p.p1, m.p1);
            EXPECT_EQ(p.p2, m.p2);
            CRect shown(m.p1, m.p2);
            // The second end may lie left of or above the first, which would give a rectangle with
            // negative width or height.
            shown.NormalizeRect();
            EXPECT_EQ(Extent(obj), Inflated(shown, 4));
            EXPECT_EQ(invalid, Union(before, Inflated(shown, 4)));
            // Moving changes what is shown but not the stored fields, which is what lets a
            // cancelled drag go back without a saved copy.
            EXPECT_EQ(obj.m_origin, CPoint(0, 0));
            EXPECT_EQ(obj.m_pt1, c.pt1);
            EXPECT_EQ(obj.m_pt2, c.pt2);
        }

        CRect invalid = kSentinelRect;
        const CRect before = Extent(obj);
        EXPECT_TRUE(obj.EndDrag(c.release, c.commit, &invalid));
        EXPECT_EQ(obj.m_dragMode, 0);
        EXPECT_EQ(obj.m_origin, c.originAfter);
        EXPECT_EQ(obj.m_pt1, c.pt1After);
        EXPECT_EQ(obj.m_pt2, c.pt2After);
        if (c.commit) {
            EXPECT_EQ(invalid, Union(before, Extent(obj)));
        }
        // The first EndDrag set the mode back to 0, so a second call finds no drag to finish and
        // returns FALSE.
        EXPECT_FALSE(obj.EndDrag(c.release, c.commit, &invalid));
    }
}

// During a drag the handles and the strip are the committed ones, cut off by the extent
// of what is shown.
TEST(LineObjTest, HitTestDuringADragUsesTheCommittedLine)
{
    CLineObj obj;
    ASSERT_TRUE(obj.BeginDrag(CPoint(70, 20), TRUE));
    obj.DragTo(CPoint(80, 20), nullptr); // shows (30, 20)-(130, 20), extent from x = 26
    EXPECT_EQ(Extent(obj), CRect(26, 16, 134, 24));
    struct Case
    {
        CPoint point;
        int flags;
    };
    // Handles are tested without regard to the extent, so (20, 20) still hits one although the
    // extent now starts at 26. The body needs both the strip and the extent, and (30, 24) fails it
    // at distance 4.
    const Case cases[] = {
        {{20, 20}, HIT_HANDLE},             // committed first end, outside the extent
        {{120, 20}, HIT_BODY | HIT_HANDLE}, // committed second end
        {{130, 20}, HIT_BODY},              // shown second end: no handle there
        {{30, 20}, HIT_BODY},
        {{30, 24}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(obj.HitTest(c.point), c.flags) << testing::PrintToString(c.point);
    }
}

// Builds the expected bytes in stored order: the base fields, both ends, then the style. That is 4
// + 4 + 8 + 8 + 8 + 4 = 36 bytes, not counting the class tag.
Bytes LineRecord(COLORREF color, DWORD reserved, CPoint origin, CPoint pt1, CPoint pt2, LONG style)
{
    return BaseRecord(color, reserved, origin) + P(pt1) + P(pt2) + L(style);
}

TEST(LineObjTest, RecordLoadsAndStoresBackByteForByte)
{
    const Bytes tag = ClassTag("CLineObj");
    EXPECT_EQ(Store(CLineObj()), tag + LineRecord(0, 0, {0, 0}, {20, 20}, {120, 20}, PS_SOLID));

    struct Case
    {
        CPoint origin;
        CPoint pt1;
        CPoint pt2;
        LONG style;
    };
    // Styles such as 7, -1 and kMin must come back as they were, so loading may neither reject nor
    // replace a style it does not know.
    const Case cases[] = {
        {{-7, 300}, {5, -9}, {100, 2}, 7},
        {{0, 0}, {1, 1}, {1, 1}, PS_DASH},
        {{kMax, kMin}, {kMin, kMax}, {0, 0}, -1},
        {{1, 2}, {3, 4}, {5, 6}, kMin},
    };
    for (const Case& c : cases) {
        const Bytes record = LineRecord(0x00ABCDEF, 0x01020304, c.origin, c.pt1, c.pt2, c.style);
        ASSERT_EQ(record.size(), 36u);
        SetSentinels();
        auto obj = Load<CLineObj>(RUNTIME_CLASS(CLineObj), tag + record);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->GetRuntimeClass(), RUNTIME_CLASS(CLineObj));
        // Loading constructs the object first, so it resets the shared drag point just as a plain
        // construction does.
        EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
        EXPECT_EQ(obj->m_color, 0x00ABCDEFu);
        EXPECT_EQ(obj->m_reserved, 0x01020304u);
        EXPECT_EQ(obj->m_origin, c.origin);
        EXPECT_EQ(obj->m_pt1, c.pt1);
        EXPECT_EQ(obj->m_pt2, c.pt2);
        EXPECT_EQ(obj->m_penStyle, c.style);
        EXPECT_EQ(obj->m_dragMode, 0);
        // Drawing does not touch the style the record carries.
        Render(*obj, TRUE, 20, 20);
        EXPECT_EQ(Store(*obj), tag + record);
    }
}

TEST(LineObjTest, RecordCutShortFailsAtThePenStyle)
{
    const Bytes full = ClassTag("CLineObj") + LineRecord(0xFF, 1, {1, 2}, {3, 4}, {5, 6}, 2);
    // The cuts fall in different fields: 1 and 4 bytes take part or all of the style, 12 also the
    // second end, and 30 leave just 6 bytes of the record, in the middle of the reserved value.
    // The class tag stays whole, so the failure comes from reading fields and not from finding the
    // class.
    for (size_t cut : {1u, 4u, 12u, 30u}) {
        const Bytes part(full.begin(), full.end() - long(cut));
        try {
            Load<CLineObj>(RUNTIME_CLASS(CLineObj), part);
            ADD_FAILURE() << "loaded with " << cut << " bytes missing";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << cut;
        }
    }
}

TEST(LineObjTest, CloneCarriesThePenStyle)
{
    CLineObj source;
    source.m_penStyle = PS_DOT;
    source.m_color = 0x00FF0000;
    const CPoint at(300, 400);
    // The point passed in becomes the clone's origin while the relative ends are copied unchanged,
    // so the whole line moves there. The caller owns the result.
    std::unique_ptr<CGraphObj> clone(source.CloneObject(&at));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetRuntimeClass(), RUNTIME_CLASS(CLineObj));
    const auto& copy = static_cast<const CLineObj&>(*clone);
    EXPECT_EQ(copy.m_origin, at);
    EXPECT_EQ(copy.m_pt1, CPoint(20, 20));
    EXPECT_EQ(copy.m_pt2, CPoint(120, 20));
    EXPECT_EQ(copy.m_penStyle, PS_DOT);
    EXPECT_EQ(copy.m_color, 0x00FF0000u);
}

// ---------------------------------------------------------------------------------------
// Painting

// The row the line runs along, '#' where painted in the line's colour, '.' where white.
std::string Row(const QImage& image, int y, int from, int to)
{
    std::string row;
    for (int x = from; x < to; ++x) {
        const QRgb c = image.pixel(x, y);
        // A '?' stands for a colour that is neither of the two, such as a blended edge pixel, and
        // makes the comparison with the expected row fail.
        row += c == kRed ? '#' : c == kWhite ? '.' : '?';
    }
    return row;
}

// From (2, 5) to (50, 5): 48 pixels, the end point left out.
TEST(LineObjTest, PaintsItsPixelsInItsColourAndStyle)
{
    const std::string solid(48, '#');
    struct Case
    {
        LONG style;
        std::string row;
    };
    // Over 48 pixels the dash pattern of 18 on and 6 off fits exactly twice, and the dots of 3 on
    // and 3 off fit eight times.
    const Case cases[] = {
        {PS_SOLID, solid},
        {PS_DASH, "##################......##################......"},
        {PS_DOT, "###...###...###...###...###...###...###...###..."},
        {PS_NULL, std::string(48, '.')},
        {7, solid}, // styles the surface does not know draw solid
        {-1, solid},
        {kMax, solid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CLineObj obj;
        MakeLine(obj, {2, 5}, {0, 0}, {48, 0});
        obj.m_color = RGB(255, 0, 0);
        obj.m_penStyle = c.style;
        const QImage image = ToQImage(Render(obj, FALSE, 60, 10));
        EXPECT_EQ(Row(image, 5, 2, 50), c.row);
        EXPECT_EQ(image.pixel(50, 5), kWhite); // the end point
        // Red and white together fill the image, so nothing is smoothed into shades between them.
        EXPECT_EQ(CountPixels(image, kWhite) + CountPixels(image, kRed), 60 * 10);
        EXPECT_EQ(obj.m_penStyle, c.style);
    }
}

TEST(LineObjTest, SelectedLineDrawsHandlesAtTheShownEndPoints)
{
    CLineObj obj;
    obj.m_color = RGB(255, 0, 0);
    ASSERT_TRUE(obj.BeginDrag(CPoint(120, 20), TRUE));
    obj.DragTo(CPoint(100, 60), nullptr); // second end at (100, 60)
    const QImage image = ToQImage(Render(obj, TRUE, 140, 80));
    ExpectHandleSquare(image, CPoint(20, 20));
    ExpectHandleSquare(image, CPoint(100, 60));
    // The committed end is at x = 120 and a handle begins 3 to the left, so 117 would be its first
    // column.
    EXPECT_EQ(image.pixel(117, 20), kWhite); // no square at the committed end
    EXPECT_EQ(image.pixel(60, 40), kRed);    // half way along the shown line
}

// ---------------------------------------------------------------------------------------
// Values near the ends of the 32-bit range: no overflow, no endless painting.

TEST(LineObjTest, HugeCoordinatesWrapWithoutOverflow)
{
    struct Case
    {
        CPoint origin;
        CPoint pt1;
        CPoint pt2;
    };
    const Case cases[] = {
        {{0, 0}, {kMin, kMin}, {kMax, kMax}},
        {{kMax, kMax}, {kMax, kMax}, {kMin, 0}},
        {{kMin, kMin}, {kMin, kMin}, {kMax, kMin}},
        {{0, 0}, {kMin, kMax}, {kMax, kMin}},
        {{5, 5}, {0, 0}, {kMax, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pt1));
        CLineObj obj;
        MakeLine(obj, c.origin, c.pt1, c.pt2);
        // These sums wrap around: kMax + kMax gives -2 and kMin + kMin gives 0. The ends are kept
        // in this wrapped form to compare after Normalize.
        const CPoint a = obj.m_origin + obj.m_pt1;
        const CPoint b = obj.m_origin + obj.m_pt2;
        for (CPoint p : {CPoint(0, 0), CPoint(kMin, kMin), CPoint(kMax, kMin), a, b}) {
            // The result is not compared, since the point here is that the call copes with such
            // values.
            obj.HitTest(p);
        }
        Extent(obj);
        const QImage image = ToQImage(Render(obj, TRUE, 50, 50));
        obj.Normalize();
        // Normalize may move the origin and change both relative ends, but each sum must stay the
        // same.
        EXPECT_EQ(obj.m_origin + obj.m_pt1, a);
        EXPECT_EQ(obj.m_origin + obj.m_pt2, b);

        // One pixel inside the first handle for ordinary values. Near the ends of the range the
        // press may be refused, and that is accepted; once begun, the drag must still finish.
        if (obj.BeginDrag(a + CPoint(1, 1), TRUE)) {
            obj.DragTo(CPoint(kMin, kMax), nullptr);
            CRect invalid;
            EXPECT_TRUE(obj.EndDrag(CPoint(kMax, kMin), TRUE, &invalid));
        }
    }
}

// A long diagonal far from the origin is painted where it crosses the image.
TEST(LineObjTest, LongLineIsPaintedWhereItCrossesTheImage)
{
    CLineObj obj;
    MakeLine(obj, {0, 0}, {-1000000000, -1000000000}, {1000000000, 1000000000});
    obj.m_color = RGB(255, 0, 0);
    const QImage image = ToQImage(Render(obj, FALSE, 40, 40));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(image.pixel(i, i), kRed) << i;
    }
    // With the loop above, this shows that the diagonal takes one pixel per column and nothing
    // beside it.
    EXPECT_EQ(CountPixels(image, kRed), 40);
    // For a 45 degree line the distance is the vertical gap divided by the square root of 2: 3
    // below gives about 2.1 and hits, 5 below gives about 3.5 and misses.
    EXPECT_EQ(obj.HitTest(CPoint(20, 23)), HIT_BODY);
    EXPECT_EQ(obj.HitTest(CPoint(20, 25)), 0);
}

} // namespace
