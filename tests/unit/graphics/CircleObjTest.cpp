/*
 * Exercises a circle object through construction, hit testing, dragging, record loading and
 * storing, cloning, painting and cover queries, by reading its public fields and the pixels it
 * draws. The circle's centre on the canvas is the sum of m_origin and m_center, and most expected
 * numbers follow from that sum and m_radius. A drag runs BeginDrag, then any number of DragTo
 * calls, then EndDrag. Until EndDrag commits, the stored fields stay as they were and just the
 * shown square and handles change. The drag points are statics shared by all graphic objects, so
 * tests that look at them set sentinel values first. The later tests push coordinates to the ends
 * of the 32-bit range and compare cover answers with real pixels.
 */
#include "CircleObj.h"
#include "ArchiveException.h"
#include "DC.h"
#include "LineObj.h"
#include "QtImages.h"
#include "ShapeFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace shapefixture;

// Prototype colour as a Qt pixel. The COLORREF 0x00FFFF00 keeps blue in its third byte, green in
// the second and red in the lowest, so it has full blue and green and no red.
const QRgb kCyan = qRgb(0, 255, 255);

// The square as currently shown, which during a drag differs from what the stored fields give. The
// four null pointers decline the handle points.
CRect Square(const CCircleObj& obj)
{
    CRect square;
    obj.GetCurrentSquare(square, nullptr, nullptr, nullptr, nullptr);
    return square;
}

struct Handles
{
    CPoint west, north, east, south;
};
// Asks for the square as well because it is a required output, then drops it. Like Square, this
// reads the state shown during a drag, not the stored one.
Handles CurrentHandles(const CCircleObj& obj)
{
    CRect square;
    Handles h;
    obj.GetCurrentSquare(square, &h.west, &h.north, &h.east, &h.south);
    return h;
}

// Writes the three geometry fields directly, bypassing any normalising, so a test can set up a
// circle whose origin is not the corner of its square. Colour, reserved word and drag mode keep
// what the constructor gave them.
CCircleObj* MakeCircle(CCircleObj& obj, CPoint origin, CPoint center, LONG radius)
{
    obj.m_origin = origin;
    obj.m_center = center;
    obj.m_radius = radius;
    return &obj;
}

TEST(CircleObjTest, ConstructionGivesThePrototypeCircle)
{
    // Sentinels go in before the object exists, so the zeros found afterwards show that the
    // constructor itself resets the shared drag points.
    SetSentinels();
    CCircleObj obj;
    EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
    EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
    EXPECT_EQ(obj.m_origin, CPoint(0, 0));
    EXPECT_EQ(obj.m_color, 0x00FFFF00u);
    EXPECT_EQ(obj.m_reserved, 0u);
    EXPECT_EQ(obj.m_dragMode, 0);
    EXPECT_EQ(obj.m_center, CPoint(40, 40));
    EXPECT_EQ(obj.m_radius, 30);
    // Centre 40 minus and plus radius 30 gives edges 10 and 70. The extent adds 4 on each side, 6
    // to 74, which leaves room for handle boxes that stick out past the square.
    EXPECT_EQ(Square(obj), CRect(10, 10, 70, 70));
    EXPECT_EQ(Extent(obj), CRect(6, 6, 74, 74));
    const Handles h = CurrentHandles(obj);
    EXPECT_EQ(h.west, CPoint(10, 40));
    EXPECT_EQ(h.north, CPoint(40, 10));
    EXPECT_EQ(h.east, CPoint(70, 40));
    EXPECT_EQ(h.south, CPoint(40, 70));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CGraphObj)));
    // The kinds are registered before the lookup by name. The 10 passed with it is the length of
    // "CCircleObj".
    CGraphObj::RegisterKinds();
    EXPECT_EQ(CRuntimeClass::FromName("CCircleObj", 10), RUNTIME_CLASS(CCircleObj));
}

// The body is the closed disc in double precision, clipped by the square's excluded right
// and bottom edges; handle boxes reach from x-3 to x+2.
TEST(CircleObjTest, HitTestOfBodyAndHandles)
{
    struct Case
    {
        const char* name;
        CPoint origin;
        CPoint center;
        LONG radius;
        CPoint point;
        int flags;
    };
    // The rim cases depend on rounding. From (40,40), the point (19,19) is 21 * sqrt 2 = 29.7 away
    // and hits, while (18,18) is 31.1 away and misses. The offsets (5,12) for radius 13 and (3,4)
    // for radius 5 both lie exactly on the rim, yet double arithmetic puts the first outside and
    // the second inside. For (97,96) the extra handle bit comes from the north handle at (100,95),
    // whose box spans 97 to 102 by 92 to 97.
    const Case cases[] = {
        {"centre", {0, 0}, {40, 40}, 30, {40, 40}, HIT_BODY},
        {"leftmost on west handle", {0, 0}, {40, 40}, 30, {10, 40}, HIT_BODY | HIT_HANDLE},
        {"topmost on north handle", {0, 0}, {40, 40}, 30, {40, 10}, HIT_BODY | HIT_HANDLE},
        {"rightmost is outside the square", {0, 0}, {40, 40}, 30, {70, 40}, HIT_HANDLE},
        {"bottommost is outside the square", {0, 0}, {40, 40}, 30, {40, 70}, HIT_HANDLE},
        {"one inside the leftmost", {0, 0}, {40, 40}, 30, {11, 40}, HIT_BODY | HIT_HANDLE},
        {"one left of the leftmost", {0, 0}, {40, 40}, 30, {9, 40}, HIT_HANDLE},
        {"west box edge", {0, 0}, {40, 40}, 30, {7, 37}, HIT_HANDLE},
        {"past the west box", {0, 0}, {40, 40}, 30, {6, 40}, 0},
        {"east box right edge excluded", {0, 0}, {40, 40}, 30, {73, 40}, 0},
        {"corner of the square", {0, 0}, {40, 40}, 30, {10, 10}, 0},
        {"just inside the rim", {0, 0}, {40, 40}, 30, {19, 19}, HIT_BODY},
        {"just outside the rim", {0, 0}, {40, 40}, 30, {18, 18}, 0},
        {"r=13 exact rim point misses", {100, 100}, {0, 0}, 13, {105, 112}, 0},
        {"r=5 exact rim point hits", {100, 100}, {0, 0}, 5, {103, 104}, HIT_BODY},
        {"r=5 exact rim point up-left", {100, 100}, {0, 0}, 5, {97, 96}, HIT_BODY | HIT_HANDLE},
        {"centre is origin plus centre", {100, 50}, {-20, 30}, 10, {80, 80}, HIT_BODY},
        {"... and its west handle", {100, 50}, {-20, 30}, 10, {68, 80}, HIT_HANDLE},
        {"radius 0: handles only", {50, 50}, {0, 0}, 0, {50, 50}, HIT_HANDLE},
        {"radius 0: next to the centre", {50, 50}, {0, 0}, 0, {52, 47}, HIT_HANDLE},
        {"radius 1", {50, 50}, {0, 0}, 1, {49, 50}, HIT_BODY | HIT_HANDLE},
        {"radius 1 right edge", {50, 50}, {0, 0}, 1, {51, 50}, HIT_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCircleObj obj;
        MakeCircle(obj, c.origin, c.center, c.radius);
        EXPECT_EQ(obj.HitTest(c.point), c.flags);
        // The body bit and the static ellipse test on the shown square must agree for each point,
        // handles or not.
        EXPECT_EQ(CCircleObj::PtInEllipse(Square(obj), c.point), (c.flags & HIT_BODY) != 0);
    }
}

TEST(CircleObjTest, PtInEllipseOfOtherRectangles)
{
    struct Case
    {
        CRect rect;
        CPoint point;
        BOOL in;
    };
    // In the 20 by 10 rectangle the point (2,1) gives 0.8 squared plus 0.8 squared = 1.28, above
    // 1, so it is outside. In the full-range rectangle the centre is -0.5 on both axes. For (kMin,
    // 0) the exact sum exceeds 1 by about 5e-20, far below what a double can add to 1, so the
    // point counts as inside, while the corner gives 2.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0}, FALSE},   // empty: no division
        {{0, 0, 10, 0}, {5, 0}, FALSE},  // zero height
        {{0, 0, 20, 10}, {0, 5}, TRUE},  // ellipse, leftmost
        {{0, 0, 20, 10}, {10, 0}, TRUE}, // topmost
        {{0, 0, 20, 10}, {2, 1}, FALSE}, // outside the ellipse, inside the rect
        {{10, 10, 0, 0}, {5, 5}, FALSE}, // reversed
        {{kMin, kMin, kMax, kMax}, {0, 0}, TRUE},
        {{kMin, kMin, kMax, kMax}, {kMin, kMin}, FALSE},
        {{kMin, kMin, kMax, kMax}, {kMin, 0}, TRUE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCircleObj::PtInEllipse(c.rect, c.point), c.in)
            << testing::PrintToString(c.rect) << " " << testing::PrintToString(c.point);
    }
}

// One drag from press to release; each move lists the square and the west handle shown.
struct Move
{
    CPoint point;
    CRect square;
    CPoint west;
};
// The input of one drag and the state expected after it. Mode 1 is a resize and mode 2 a move. The
// members after mode have defaults so that a refused press can leave them out.
struct DragCase
{
    const char* name;
    CPoint origin;
    CPoint center;
    LONG radius;
    CPoint press;
    // When FALSE a press on a handle counts just as a press on the body, or as a miss if it lies
    // outside the body.
    BOOL allowHandles;
    int mode; // 0: BeginDrag refuses, nothing below applies
    std::vector<Move> moves = {};
    CPoint release = {};
    // FALSE cancels the drag, and the stored geometry must then be the same as before the press.
    BOOL commit = FALSE;
    CPoint originAfter = {};
    CPoint centerAfter = {};
    LONG radiusAfter = 0;
};

// A resize takes the distance from the centre to the pointer, cut to a whole number: from (40,40)
// to (49,49) it is 12.7, so 12, and the square is 28 to 52. Where the handle was grabbed does not
// matter, so pressing at (68,41) and releasing there already gives 28. A move adds the pointer
// offset: from (40,40) to (60,30) shifts the corner (10,10) to (30,0). A committed drag leaves the
// origin at the square's corner and the centre at (r,r), even when nothing moved.
const DragCase kDragCases[] = {
    {"resize released at M+(9,9) gives 12",
     {0, 0},
     {40, 40},
     30,
     {70, 40},
     TRUE,
     1,
     {{{49, 49}, {28, 28, 52, 52}, {49, 49}}, {{100, 40}, {-20, -20, 100, 100}, {100, 40}}},
     {49, 49},
     TRUE,
     {28, 28},
     {12, 12},
     12},
    {"resize released on the centre gives 0",
     {0, 0},
     {40, 40},
     30,
     {40, 12},
     TRUE,
     1,
     {{{40, 40}, {40, 40, 40, 40}, {40, 40}}},
     {40, 40},
     TRUE,
     {40, 40},
     {0, 0},
     0},
    {"resize released at distance 1 gives 1",
     {0, 0},
     {40, 40},
     30,
     {12, 40},
     TRUE,
     1,
     {},
     {39, 40},
     TRUE,
     {39, 39},
     {1, 1},
     1},
    {"press on a handle and release: radius is the press distance",
     {0, 0},
     {40, 40},
     30,
     {68, 41},
     TRUE,
     1,
     {{{68, 41}, {12, 12, 68, 68}, {68, 41}}},
     {68, 41},
     TRUE,
     {12, 12},
     {28, 28},
     28},
    {"move by the offset",
     {0, 0},
     {40, 40},
     30,
     {40, 40},
     TRUE,
     2,
     {{{50, 45}, {20, 15, 80, 75}, {20, 45}}},
     {60, 30},
     TRUE,
     {30, 0},
     {30, 30},
     30},
    {"press and release on the disc only normalises",
     {5, 6},
     {40, 40},
     30,
     {50, 50},
     TRUE,
     2,
     {},
     {50, 50},
     TRUE,
     {15, 16},
     {30, 30},
     30},
    {"west handle point without handles starts a move",
     {0, 0},
     {40, 40},
     30,
     {10, 40},
     FALSE,
     2,
     {{{0, 40}, {0, 10, 60, 70}, {0, 40}}},
     {0, 40},
     TRUE,
     {0, 10},
     {30, 30},
     30},
    {"left of the square without handles fails", {0, 0}, {40, 40}, 30, {9, 40}, FALSE, 0},
    {"left of the square with handles resizes",
     {0, 0},
     {40, 40},
     30,
     {9, 40},
     TRUE,
     1,
     {{{9, 40}, {9, 9, 71, 71}, {9, 40}}},
     {9, 40},
     TRUE,
     {9, 9},
     {31, 31},
     31},
    {"radius 0 has no body", {50, 50}, {0, 0}, 0, {50, 50}, FALSE, 0},
    {"radius 0 handle resizes",
     {50, 50},
     {0, 0},
     0,
     {51, 51},
     TRUE,
     1,
     {{{53, 54}, {45, 45, 55, 55}, {53, 54}}},
     {56, 58},
     TRUE,
     {40, 40},
     {10, 10},
     10},
    {"cancelled resize changes nothing",
     {3, 4},
     {40, 40},
     30,
     {73, 44},
     TRUE,
     1,
     {{{200, 44}, {-114, -113, 200, 201}, {200, 44}}},
     {200, 44},
     FALSE,
     {3, 4},
     {40, 40},
     30},
    {"cancelled move changes nothing",
     {3, 4},
     {40, 40},
     30,
     {43, 44},
     FALSE,
     2,
     {{{0, 0}, {-30, -30, 30, 30}, {-30, 0}}},
     {0, 0},
     FALSE,
     {3, 4},
     {40, 40},
     30},
};

TEST(CircleObjTest, DragFromPressToRelease)
{
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        CCircleObj obj;
        MakeCircle(obj, c.origin, c.center, c.radius);
        // Set after the circle is built, because constructing one resets the shared drag points to
        // zero.
        SetSentinels();

        const BOOL began = obj.BeginDrag(c.press, c.allowHandles);
        EXPECT_EQ(obj.m_dragMode, c.mode);
        // A refused press must leave both shared points untouched, and there is no drag to follow.
        if (c.mode == 0) {
            EXPECT_FALSE(began);
            EXPECT_EQ(CGraphObj::s_dragPoint, kSentinelPoint);
            EXPECT_EQ(CGraphObj::s_dragStart, kSentinelStart);
            continue;
        }
        ASSERT_TRUE(began);
        EXPECT_EQ(CGraphObj::s_dragPoint, c.press);
        EXPECT_EQ(CGraphObj::s_dragStart, c.press);

        for (const Move& m : c.moves) {
            // Read before DragTo, since the extent follows the drag state and the old one is gone
            // afterwards.
            const CRect before = Extent(obj);
            CRect invalid = kSentinelRect;
            EXPECT_TRUE(obj.DragTo(m.point, &invalid));
            EXPECT_EQ(Square(obj), m.square);
            EXPECT_EQ(Extent(obj), Inflated(m.square, 4));
            // The area to repaint joins the old extent with the new one. With just the new one,
            // the circle's previous picture would stay on screen.
            EXPECT_EQ(invalid, Union(before, Inflated(m.square, 4)));
            const Handles h = CurrentHandles(obj);
            EXPECT_EQ(h.west, m.west);
            if (c.mode == 1) {
                // All four follow the pointer while resizing.
                EXPECT_EQ(h.north, m.point);
                EXPECT_EQ(h.east, m.point);
                EXPECT_EQ(h.south, m.point);
            }
            // Dragging changes what is shown but not what is stored, which is what lets a
            // cancelled drag fall back to the old circle.
            EXPECT_EQ(obj.m_origin, c.origin);
            EXPECT_EQ(obj.m_center, c.center);
            EXPECT_EQ(obj.m_radius, c.radius);
        }

        CRect invalid = kSentinelRect;
        const CRect before = Extent(obj);
        EXPECT_TRUE(obj.EndDrag(c.release, c.commit, &invalid));
        EXPECT_EQ(obj.m_dragMode, 0);
        EXPECT_EQ(obj.m_origin, c.originAfter);
        EXPECT_EQ(obj.m_center, c.centerAfter);
        EXPECT_EQ(obj.m_radius, c.radiusAfter);
        // The repaint area is checked for committed drags alone. It again joins the last shown
        // extent with the final one.
        if (c.commit) {
            EXPECT_EQ(invalid, Union(before, Extent(obj)));
        }
        // The first EndDrag closed the drag, so a second one has nothing to end and must report
        // that.
        EXPECT_FALSE(obj.EndDrag(c.release, c.commit, &invalid));
    }
}

// During a resize the shown radius is d, not the stored one.
TEST(CircleObjTest, HitTestDuringResizeUsesTheShownRadius)
{
    CCircleObj obj;
    // The press is on the east handle of the prototype circle, which starts a resize and not a
    // move.
    ASSERT_TRUE(obj.BeginDrag(CPoint(70, 40), TRUE));
    obj.DragTo(CPoint(45, 40), nullptr); // d = 5
    // The handles now sit together at (45,40), with a box from 42 to 47. The centre lies outside
    // that box but inside the disc, and (44,40) lies in both. The point (20,40) is 20 from the
    // centre, within the stored radius 30 but beyond the shown 5.
    EXPECT_EQ(obj.HitTest(CPoint(40, 40)), HIT_BODY);
    EXPECT_EQ(obj.HitTest(CPoint(20, 40)), 0);
    EXPECT_EQ(obj.HitTest(CPoint(10, 40)), 0); // the old west handle is gone
    EXPECT_EQ(obj.HitTest(CPoint(44, 40)), HIT_BODY | HIT_HANDLE);
}

// The circle's record without its class tag: the base fields first, then the centre, then the
// radius. Loading depends on this order.
Bytes CircleRecord(COLORREF color, DWORD reserved, CPoint origin, CPoint center, LONG radius)
{
    return BaseRecord(color, reserved, origin) + P(center) + L(radius);
}

TEST(CircleObjTest, RecordLoadsAndStoresBackByteForByte)
{
    const Bytes tag = ClassTag("CCircleObj");
    // Spelled out field by field and not built by CircleRecord, so the layout is checked once
    // independently of that helper: colour, reserved word, origin, centre, radius.
    const Bytes prototype = tag + D(0x00FFFF00) + D(0) + P({0, 0}) + P({40, 40}) + L(30);
    EXPECT_EQ(Store(CCircleObj()), prototype);

    struct Case
    {
        CPoint origin;
        CPoint center;
        LONG radius;
    };
    // Loading must accept whatever the fields hold, including a negative radius and coordinates at
    // both ends of the range, and writing must give the same bytes back without normalising.
    const Case cases[] = {
        {{-7, 300}, {5, -9}, 12},
        {{0, 0}, {0, 0}, 0},
        {{kMax, kMin}, {kMin, kMax}, -1},
        {{1, 2}, {3, 4}, kMax},
    };
    for (const Case& c : cases) {
        const Bytes record = CircleRecord(0x00123456, 0xDEADBEEF, c.origin, c.center, c.radius);
        // 4 bytes of colour, 4 reserved, 8 for each of the two points and 4 for the radius.
        ASSERT_EQ(record.size(), 28u);
        // Loading creates an object, so it too must reset the shared drag point.
        SetSentinels();
        auto obj = Load<CCircleObj>(RUNTIME_CLASS(CCircleObj), tag + record);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->GetRuntimeClass(), RUNTIME_CLASS(CCircleObj));
        EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
        EXPECT_EQ(obj->m_color, 0x00123456u);
        EXPECT_EQ(obj->m_reserved, 0xDEADBEEFu);
        EXPECT_EQ(obj->m_origin, c.origin);
        EXPECT_EQ(obj->m_center, c.center);
        EXPECT_EQ(obj->m_radius, c.radius);
        EXPECT_EQ(obj->m_dragMode, 0);
        EXPECT_EQ(Store(*obj), tag + record);
    }
}

TEST(CircleObjTest, RecordFailsWhenCutAndRefusesAnotherClass)
{
    const Bytes full = ClassTag("CCircleObj") + CircleRecord(0xFF, 1, {1, 2}, {3, 4}, 5);
    // The cuts fall at different places in the 28-byte record: 2 splits the radius, 12 removes the
    // centre and radius whole, 20 also removes the origin, and 26 leaves half of the colour.
    for (size_t cut : {2u, 12u, 20u, 26u}) {
        const Bytes part(full.begin(), full.end() - long(cut));
        try {
            Load<CCircleObj>(RUNTIME_CLASS(CCircleObj), part);
            // Reached if Load returns normally, which would mean a short record was accepted.
            ADD_FAILURE() << "loaded with " << cut << " bytes missing";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << cut;
        }
    }
    try {
        // The record is complete, so the class named in its tag is the one reason left to refuse
        // it.
        Load<CLineObj>(RUNTIME_CLASS(CLineObj), full);
        ADD_FAILURE() << "loaded as a line";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

TEST(CircleObjTest, CloneKeepsTheSplitOfOriginAndCentre)
{
    CCircleObj source;
    // The origin is deliberately not the corner of the square: a normalised circle of radius 17
    // would have its centre at (17,17). A clone that normalised would lose the (-3,70) expected
    // below.
    MakeCircle(source, {5, 6}, {-3, 70}, 17);
    source.m_reserved = 42;
    const CPoint at(300, 400);
    // The caller owns the clone. The point passed in replaces the origin, while the other fields
    // are copied.
    std::unique_ptr<CGraphObj> clone(source.CloneObject(&at));
    ASSERT_NE(clone, nullptr);
    // Must hold before the cast below, which does no checking of its own.
    ASSERT_EQ(clone->GetRuntimeClass(), RUNTIME_CLASS(CCircleObj));
    const auto& copy = static_cast<const CCircleObj&>(*clone);
    EXPECT_EQ(copy.m_origin, at);
    EXPECT_EQ(copy.m_center, CPoint(-3, 70));
    EXPECT_EQ(copy.m_radius, 17);
    EXPECT_EQ(copy.m_reserved, 42u);
}

// ---------------------------------------------------------------------------------------
// Painting

// Without a pen the disc fills columns M.x-r to M.x+r-2, and nothing else is painted.
TEST(CircleObjTest, PaintsADiscWithoutOutline)
{
    CCircleObj obj;
    const QImage image = ToQImage(Render(obj, FALSE, 80, 80));
    EXPECT_EQ(image.pixel(40, 40), kCyan);
    EXPECT_EQ(image.pixel(10, 40), kCyan);
    EXPECT_EQ(image.pixel(40, 10), kCyan);
    // The square runs from 10 to 70 with 70 excluded, and filling without a pen leaves out one
    // more column, so 68 is the last one painted and 69 stays white. Rows behave the same way.
    EXPECT_EQ(image.pixel(68, 40), kCyan);
    EXPECT_EQ(image.pixel(69, 40), kWhite);
    EXPECT_EQ(image.pixel(40, 69), kWhite);
    EXPECT_EQ(image.pixel(9, 40), kWhite);
    EXPECT_EQ(image.pixel(10, 10), kWhite);
    EXPECT_EQ(image.pixel(68, 68), kWhite);
    EXPECT_EQ(CountPixels(image, kBlack), 0);
    // Cyan and white together account for the whole canvas, so no blended edge colours appear.
    EXPECT_EQ(CountPixels(image, kCyan) + CountPixels(image, kWhite), 80 * 80);
}

TEST(CircleObjTest, SelectedCircleDrawsItsFourHandles)
{
    CCircleObj obj;
    const QImage image = ToQImage(Render(obj, TRUE, 80, 80));
    // The four compass points of the square 10 to 70, which is where a circle at rest has its
    // handles.
    for (CPoint h : {CPoint(10, 40), CPoint(40, 10), CPoint(40, 70), CPoint(70, 40)}) {
        ExpectHandleSquare(image, h);
    }
    EXPECT_EQ(image.pixel(40, 40), kCyan);
}

TEST(CircleObjTest, ResizeDrawsEveryHandleAtTheDragPoint)
{
    CCircleObj obj;
    ASSERT_TRUE(obj.BeginDrag(CPoint(70, 40), TRUE));
    obj.DragTo(CPoint(49, 49), nullptr);
    const QImage image = ToQImage(Render(obj, TRUE, 80, 80));
    ExpectHandleSquare(image, CPoint(49, 49));
    // The disc of radius 12 and no square at the compass points.
    EXPECT_EQ(image.pixel(28, 40), kCyan);
    EXPECT_EQ(image.pixel(27, 40), kWhite);
    // These four points lie on the borders of the boxes that the stored radius 30 would give, such
    // as 7 to 12 for the west handle and 67 to 72 for the east one, so black here would mean
    // handles drawn at the old places.
    EXPECT_EQ(image.pixel(7, 40), kWhite);
    EXPECT_EQ(image.pixel(40, 7), kWhite);
    EXPECT_EQ(image.pixel(72, 40), kWhite);
    EXPECT_EQ(image.pixel(40, 72), kWhite);
    int black = CountPixels(image, kBlack);
    // A handle box is 6 by 6 pixels, from x-3 to x+2, so its border has 4 * 6 - 4 = 20. Four of
    // them on the same point still make 20.
    EXPECT_EQ(black, 20); // one square's border
}

TEST(CircleObjTest, RadiusZeroPaintsNothing)
{
    CCircleObj obj;
    MakeCircle(obj, {20, 20}, {0, 0}, 0);
    const QImage image = ToQImage(Render(obj, FALSE, 40, 40));
    EXPECT_EQ(CountPixels(image, kWhite), 40 * 40);
}

// ---------------------------------------------------------------------------------------
// Values near the ends of the 32-bit range: no overflow, no endless painting.

TEST(CircleObjTest, LargestRadiusCoversTheCanvas)
{
    CCircleObj obj;
    MakeCircle(obj, {0, 0}, {0, 0}, kMax);
    EXPECT_EQ(Square(obj), CRect(-kMax, -kMax, kMax, kMax));
    // The extent wraps as 32-bit edges do.
    EXPECT_EQ(Extent(obj), CRect(kMax - 2, kMax - 2, kMin + 3, kMin + 3));
    EXPECT_EQ(obj.HitTest(CPoint(50, 50)), HIT_BODY);
    // The leftmost point is also where the west handle sits, so the handle bit is masked out and
    // just the body is asked about.
    EXPECT_EQ(obj.HitTest(CPoint(-kMax, 0)) & HIT_BODY, HIT_BODY);
    const QImage image = ToQImage(Render(obj, FALSE, 100, 100));
    EXPECT_EQ(CountPixels(image, kCyan), 100 * 100);

    // The pointer moves by kMin - 1 on each axis, one step below the 32-bit range, which wraps to
    // kMax. The centre therefore goes from 0 to kMax, and normalising leaves m_center equal to the
    // radius.
    ASSERT_TRUE(obj.BeginDrag(CPoint(1, 1), FALSE));
    EXPECT_TRUE(obj.EndDrag(CPoint(kMin, kMin), TRUE, nullptr));
    // The origin wraps; the circle is where the move put it.
    EXPECT_EQ(obj.m_center, CPoint(kMax, kMax));
    EXPECT_EQ(obj.m_origin + obj.m_center, CPoint(kMax, kMax));
}

TEST(CircleObjTest, ResizeBeyondThirtyTwoBitsStopsAtTheLargestRadius)
{
    struct Case
    {
        CPoint center;
        CPoint release;
        LONG radius;
    };
    // The distance is cut to a whole number and held at kMax. For (46340, 46341) the squares add
    // up to 4294883881, which lies between 65535 squared and 65536 squared, so the answer is
    // 65535, although that sum no longer fits a signed 32-bit integer. 3037000499 is the largest
    // number whose square stays below 2^63.
    const Case cases[] = {
        {{kMin + 3, kMin + 3}, {kMax, kMax}, kMax},      // sum of squares above 2^64
        {{kMin + 3, 0}, {kMax, 0}, kMax},                // 2^32 - 4 along one axis
        {{0, 0}, {kMin, kMin}, kMax},                    // 2^31 * sqrt 2
        {{0, 0}, {kMin, 0}, kMax},                       // exactly 2^31
        {{0, 0}, {kMax, 0}, kMax},                       // exactly 2^31 - 1
        {{0, 0}, {-1518500249, 1518500249}, 2147483646}, // root just below 2^31 - 1
        {{kMin + 3, 0}, {kMin + 3 + 3037000499, 0}, kMax},
        {{1000, 1000}, {1000 + 46340, 1000 + 46341}, 65535},
        // k*k - 1 for k = 1800000001: the double root rounds up to k.
        {{0, 0}, {1800000000, 60000}, 1800000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.release));
        CCircleObj obj;
        // With radius 0 all four handles lie on the centre, so a press there starts a resize and
        // the release offset is exactly the distance measured.
        MakeCircle(obj, c.center, {0, 0}, 0);
        ASSERT_TRUE(obj.BeginDrag(c.center, TRUE));
        EXPECT_TRUE(obj.DragTo(c.release, nullptr));
        CRect invalid;
        EXPECT_TRUE(obj.EndDrag(c.release, TRUE, &invalid));
        EXPECT_EQ(obj.m_radius, c.radius);
        EXPECT_EQ(obj.m_center, CPoint(c.radius, c.radius));
        // The origin may wrap when the radius is subtracted from the centre. Adding the radius
        // back wraps the other way and gives the centre again.
        EXPECT_EQ(obj.m_origin + obj.m_center, c.center);
        // The pixels are not examined. What counts is that painting such a circle comes to an end.
        Render(obj, TRUE, 20, 20);
    }
}

// A square whose edges wrap around the range is inside out: no body and nothing painted,
// rather than a band across the canvas.
TEST(CircleObjTest, WrappedSquareHasNoBodyAndPaintsNothing)
{
    struct Case
    {
        CPoint origin;
        LONG radius;
    };
    // For the first case the right edge kMax + 500 wraps to a negative number, left of the left
    // edge. In the second it is the top edge that wraps, from kMin - 90 to a large positive
    // number. Radius -20 needs no wrapping: it puts the left edge at 70 and the right at 30.
    const Case cases[] = {
        {{kMax - 500, 50}, 1000}, {{50, kMin + 10}, 100}, {{50, 50}, kMax},
        {{50, 50}, -20},          {{50, 50}, kMin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.origin));
        CCircleObj obj;
        MakeCircle(obj, c.origin, {0, 0}, c.radius);
        // Even the centre is not part of the body. Handles may still be there, so their bit is
        // ignored.
        EXPECT_EQ(obj.HitTest(c.origin) & HIT_BODY, 0);
        // Without handles a drag needs a body to start on, and there is none.
        EXPECT_FALSE(obj.BeginDrag(CPoint(60, 60), FALSE));
        EXPECT_EQ(CountPixels(Render(obj, FALSE, 100, 100), kWhite), 100 * 100);
        // Called for its completion on such values. Its result is not checked.
        obj.Normalize();
    }
}

// A disc says it hides a rectangle only where its Draw sets every pixel of it, and it offers
// itself as a cover for the index's squares exactly when one of those squares is hidden:
// checked against the pixels drawn, for every rectangle of a grid of corners and sizes, and
// every square of the grid of 32 within reach, over discs of both parities and of sizes
// about where the first square fits.
TEST(CircleObjCoverTest, HidesOnlyWhatDrawSetsAndOffersItselfWhenASquareIsHidden)
{
    constexpr int kSide = 200;
    constexpr LONG kTile = 32;
    const QRgb kDisc = qRgb(200, 30, 40);
    struct Case
    {
        CPoint center;
        LONG radius;
        bool offers;
    };
    // (80,80) is the middle of the tile from 64 to 96, where the smallest possible disc is enough:
    // radius 24 does not offer itself and 25 does. (96,96) and (64,64) are corners where four
    // tiles meet, so a disc there must reach a tile's far corner, 32 * sqrt 2 = 45.3 away. Radius
    // 34 or 35 falls short and 48 is enough.
    const Case cases[] = {
        {{100, 100}, 0, false}, {{100, 100}, 1, false}, {{96, 96}, 24, false},
        {{80, 80}, 24, false},  {{80, 80}, 25, true},   {{80, 80}, 26, true},
        {{81, 80}, 26, true},   {{97, 97}, 26, false},  {{96, 96}, 35, false},
        {{64, 64}, 34, false},  {{64, 64}, 48, true},   {{101, 99}, 40, false},
        {{110, 90}, 60, true},  {{100, 100}, 90, true}, {{15, 15}, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "centre " << c.center.x << "," << c.center.y << " radius " << c.radius);
        CCircleObj obj;
        MakeCircle(obj, CPoint(0, 0), c.center, c.radius);
        obj.m_color = RGB(200, 30, 40);
        QImage image(kSide, kSide, QImage::Format_RGB32);
        // A background different from the disc's colour, so a pixel that Draw left alone is
        // recognised.
        image.fill(0xFF123456);
        {
            // The context goes out of scope before the pixels are read.
            CQImageDC dc(&image);
            obj.Draw(&dc, FALSE);
        }
        const auto allSet = [&](const CRect& r) {
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) {
                    if (image.pixel(x, y) != kDisc) {
                        return false;
                    }
                }
            }
            return true;
        };
        // Stops the grid after about three reports, so one wrong formula does not flood the
        // output. The sizes of the current corner are still finished.
        int failures = 0;
        for (LONG top = 0; top < kSide && failures < 3; top += 7) {
            for (LONG left = 0; left < kSide && failures < 3; left += 5) {
                for (const CSize size : {CSize(1, 1), CSize(9, 3), CSize(3, 30), CSize(32, 32),
                                         CSize(40, 17), CSize(70, 70)}) {
                    // Cut off at the image's edge, because allSet may read just pixels that exist.
                    const CRect r(left, top, std::min<LONG>(kSide, left + size.cx),
                                  std::min<LONG>(kSide, top + size.cy));
                    // The check goes one way. Denying a rectangle that is in fact painted merely
                    // costs a missed saving, but claiming an unpainted one would leave a hole in
                    // the picture.
                    if (obj.CoversRect(r) && !allSet(r)) {
                        ADD_FAILURE() << "says it hides (" << r.left << ", " << r.top << ", "
                                      << r.right << ", " << r.bottom << ")";
                        ++failures;
                    }
                }
            }
        }
        bool hidesASquare = false;
        // Whole tiles inside the image, so columns and rows up to 192. None of the discs above
        // reaches further, so no tile is missed.
        for (LONG y = 0; y + kTile <= kSide; y += kTile) {
            for (LONG x = 0; x + kTile <= kSide; x += kTile) {
                const CRect square(x, y, x + kTile, y + kTile);
                if (obj.CoversRect(square)) {
                    EXPECT_TRUE(allSet(square)) << "square at " << x << ", " << y;
                    hidesASquare = true;
                }
            }
        }
        // CanCover must answer exactly as trying the tiles one by one does, both when it says yes
        // and when it says no.
        EXPECT_EQ(obj.CanCover(kTile) != FALSE, hidesASquare);
        EXPECT_EQ(obj.CanCover(kTile) != FALSE, c.offers);
    }
}

// Far out, huge, wrapped or in the middle of a resize, the answers stay those of the disc
// shown, with no overflow on the way.
TEST(CircleObjCoverTest, AnswersAtTheLimitsAndMidResize)
{
    CCircleObj huge;
    MakeCircle(huge, CPoint(0, 0), CPoint(0, 0), 1 << 30);
    EXPECT_TRUE(huge.CanCover(32));
    // The corners of the first rectangle lie at 0.71 of the radius 2^30 and fit. The second
    // rectangle sits in the corner of the square, about 1.41 radii out, where squaring the offsets
    // needs more than 32 bits.
    EXPECT_TRUE(huge.CoversRect(CRect(-(1 << 29), -(1 << 29), 1 << 29, 1 << 29)));
    EXPECT_FALSE(huge.CoversRect(CRect((1 << 30) - 40, (1 << 30) - 40, 1 << 30, 1 << 30)));

    CCircleObj nearTheEnd;
    // Close to the ends of the range on both axes, but radius 45 leaves 5 units to spare, so no
    // edge wraps.
    MakeCircle(nearTheEnd, CPoint(0, 0), CPoint(kMax - 50, kMin + 50), 45);
    EXPECT_TRUE(nearTheEnd.CanCover(32));
    EXPECT_TRUE(nearTheEnd.CoversRect(CRect(kMax - 60, kMin + 40, kMax - 40, kMin + 60)));

    CCircleObj wrapped;
    // The right edge would be kMax + 90 and wraps, so not even the few pixels around the centre
    // count as covered.
    MakeCircle(wrapped, CPoint(0, 0), CPoint(kMax - 10, 0), 100);
    EXPECT_FALSE(wrapped.CanCover(32));
    EXPECT_FALSE(wrapped.CoversRect(CRect(kMax - 12, -2, kMax - 8, 2)));

    CCircleObj resized;
    // Half the diagonal of a 32 square is 22.6, so radius 20 cannot hold one wherever it lies.
    MakeCircle(resized, CPoint(0, 0), CPoint(100, 100), 20);
    EXPECT_FALSE(resized.CanCover(32));
    ASSERT_TRUE(resized.BeginDrag(CPoint(120, 100), TRUE));
    // The shown radius is now 60. The rectangle from 80 to 120 has its corners 28.3 from the
    // centre, inside 60 but outside the stored 20, so it is covered until the resize is cancelled
    // below.
    resized.DragTo(CPoint(160, 100), nullptr);
    EXPECT_TRUE(resized.CanCover(32));
    EXPECT_TRUE(resized.CoversRect(CRect(80, 80, 120, 120)));
    resized.EndDrag(CPoint(160, 100), FALSE, nullptr);
    EXPECT_FALSE(resized.CoversRect(CRect(80, 80, 120, 120)));
}

} // namespace
