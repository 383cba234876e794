/*
 * Builds CTriangObj instances by writing their fields directly, then checks hit testing, dragging,
 * archive records and painting against hand-worked coordinates. Two views of a triangle run
 * through the tests: the committed vertices, kept relative to m_origin, and the shown vertices,
 * which are absolute and follow the pointer during a drag. A drag runs BeginDrag, then DragTo as
 * often as needed, then EndDrag, and only the last may change the committed values. The press and
 * pointer positions are static members shared by all objects, and constructing a triangle resets
 * them, so tests that watch them plant sentinel values at a chosen moment.
 */
#include "TriangObj.h"
#include "ArchiveException.h"
#include "DC.h"
#include "QtImages.h"
#include "ShapeFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {
using namespace shapefixture;

// A COLORREF keeps red in its low byte, so the constructor's colour 0x000000FF paints as this
// value.
const QRgb kRed = qRgb(255, 0, 0);

using Vertices = std::array<CPoint, 3>;

// The vertices are taken relative to origin and are not normalised, so a test can set up states
// that a finished drag would not leave behind. Colour and drag mode keep the constructor's values.
void MakeTriangle(CTriangObj& obj, CPoint origin, const Vertices& v)
{
    obj.m_origin = origin;
    for (int i = 0; i < 3; ++i) {
        obj.m_vertex[i] = v[i];
    }
}
// Gives absolute positions, including the effect of a drag in progress. GetCurrentVertices fills
// three points through the bare pointer, so the array must hold at least three.
Vertices Current(const CTriangObj& obj)
{
    Vertices v;
    obj.GetCurrentVertices(v.data());
    return v;
}
// Gives the committed vertices relative to m_origin. With the origin at (0, 0) and no drag running
// they equal Current.
Vertices Stored(const CTriangObj& obj)
{
    return {obj.m_vertex[0], obj.m_vertex[1], obj.m_vertex[2]};
}

// A right triangle with its right angle at (20, 120) and its hypotenuse on the line y = x. Since y
// grows downwards, the body is on the side where y is greater than x.
const Vertices kPrototype = {CPoint(20, 20), CPoint(20, 120), CPoint(120, 120)};

TEST(TriangObjTest, ConstructionGivesThePrototypeTriangle)
{
    // The statics must hold something other than zero before the object is built, or the two
    // checks for (0, 0) could pass without the constructor touching them.
    SetSentinels();
    CTriangObj obj;
    EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
    EXPECT_EQ(CGraphObj::s_dragStart, CPoint(0, 0));
    EXPECT_EQ(obj.m_origin, CPoint(0, 0));
    EXPECT_EQ(obj.m_color, 0x000000FFu);
    EXPECT_EQ(obj.m_reserved, 0u);
    EXPECT_EQ(obj.m_dragMode, 0);
    EXPECT_EQ(Stored(obj), kPrototype);
    EXPECT_EQ(Current(obj), kPrototype);
    // The vertices span 20 to 120 both ways, and the bounding rectangle adds a margin of 4 on each
    // side.
    EXPECT_EQ(Extent(obj), CRect(16, 16, 124, 124));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CGraphObj)));
    // Registration comes before the lookup by name. The 10 passed to FromName is the length of
    // "CTriangObj".
    CGraphObj::RegisterKinds();
    EXPECT_EQ(CRuntimeClass::FromName("CTriangObj", 10), RUNTIME_CLASS(CTriangObj));
}

TEST(TriangObjTest, SameSideComparesSignsExactly)
{
    struct Case
    {
        // The line runs through a and b; p and q are the points whose sides are compared.
        CPoint a, b, p, q;
        BOOL same;
    };
    // A point on the line counts as being on the same side as any other point. Swapping a and b
    // must not change the answer. In the rows with kMin and kMax, coordinate differences reach
    // 2^32 - 1 and their products come close to 2^64, which a signed 64-bit integer cannot hold.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 5}, {3, 7}, TRUE},
        {{0, 0}, {10, 0}, {5, 5}, {5, -5}, FALSE},
        {{0, 0}, {10, 0}, {5, 0}, {5, -5}, TRUE}, // on the line
        {{0, 0}, {10, 0}, {-5, 0}, {50, 0}, TRUE},
        {{10, 0}, {0, 0}, {5, 5}, {5, -5}, FALSE},
        {{kMin, kMin}, {kMax, kMax}, {0, 1}, {1, 0}, FALSE},
        {{kMin, kMin}, {kMax, kMax}, {kMin, kMax}, {0, 1}, TRUE},
        {{kMin, kMin}, {kMax, kMax}, {kMax, kMin}, {kMax - 1, kMax}, FALSE},
        {{kMax, kMin}, {kMin, kMax}, {kMax, kMax}, {0, 0}, TRUE},
        {{kMax, kMin}, {kMin, kMax}, {kMin, kMin}, {0, 0}, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CTriangObj::SameSide(c.a, c.b, c.p, c.q), c.same)
            << testing::PrintToString(c.a) << testing::PrintToString(c.b)
            << testing::PrintToString(c.p) << testing::PrintToString(c.q);
    }
}

// The body is the closed triangle; collinear vertices have none.
TEST(TriangObjTest, HitTestOfBodyAndHandles)
{
    // This and largeReversed are the same triangle with opposite winding, so both must give the
    // same answers.
    const Vertices large = {CPoint(0, 0), CPoint(0, 1000), CPoint(1000, 1000)};
    const Vertices largeReversed = {CPoint(0, 0), CPoint(1000, 1000), CPoint(0, 1000)};
    const Vertices collinear = {CPoint(70, 120), CPoint(20, 120), CPoint(120, 120)};
    // Vertices 0 and 1 are the same point, so the hull is just the segment to (90, 10). The tested
    // point (60, 40) lies on it and still must not hit.
    const Vertices coinciding = {CPoint(50, 50), CPoint(50, 50), CPoint(90, 10)};
    const Vertices big = {CPoint(kMin, kMin), CPoint(kMax, kMax), CPoint(kMin, kMax)};
    // Less than one unit wide everywhere but at its far end. At y = 1 it spans x from about 0.5 to
    // 1, so (0, 1) is outside. At y = kMax - 10 the width is 1 - 10 / (2^32 - 1), so the point one
    // column left of the long edge misses by a tiny fraction.
    const Vertices sliver = {CPoint(kMin, kMin), CPoint(kMax, kMax), CPoint(kMax - 1, kMax)};
    const Vertices bigLine = {CPoint(kMin, kMin), CPoint(0, 0), CPoint(kMax, kMax)};
    struct Case
    {
        const char* name;
        // Only a reference, so each row must name a Vertices object that outlives the table, such
        // as the constants above.
        const Vertices& vertices;
        CPoint point;
        int flags;
    };
    // Flags combine: a vertex of a real triangle is in the body and in its handle box, while a
    // vertex of a flat one gives HIT_HANDLE alone. The box reaches 2 past the vertex on the right,
    // so for (120, 120) x = 122 hits and x = 123 does not.
    const Case cases[] = {
        {"vertex 0", kPrototype, {20, 20}, HIT_BODY | HIT_HANDLE},
        {"vertex 1", kPrototype, {20, 120}, HIT_BODY | HIT_HANDLE},
        {"vertex 2", kPrototype, {120, 120}, HIT_BODY | HIT_HANDLE},
        {"on the hypotenuse", kPrototype, {70, 70}, HIT_BODY},
        {"below the hypotenuse", kPrototype, {70, 71}, HIT_BODY},
        {"above the hypotenuse", kPrototype, {71, 70}, 0},
        {"left of the left leg", kPrototype, {19, 50}, 0},
        {"below the bottom leg", kPrototype, {50, 121}, 0},
        {"handle box outside the body", kPrototype, {122, 122}, HIT_HANDLE},
        {"past the handle box", kPrototype, {123, 120}, 0},
        {"large: inside", large, {500, 700}, HIT_BODY},
        {"large: inside near the left", large, {300, 600}, HIT_BODY},
        {"large: outside", large, {500, 400}, 0},
        {"large reversed: inside", largeReversed, {500, 700}, HIT_BODY},
        {"large reversed: outside", largeReversed, {500, 400}, 0},
        {"collinear: on the segment", collinear, {50, 120}, 0},
        {"collinear: elsewhere", collinear, {500, 500}, 0},
        {"collinear: a vertex", collinear, {70, 120}, HIT_HANDLE},
        {"coinciding: inside the hull", coinciding, {60, 40}, 0},
        {"coinciding: the double vertex", coinciding, {50, 50}, HIT_HANDLE},
        {"huge: the origin on the diagonal", big, {0, 0}, HIT_BODY},
        {"huge: right of the diagonal", big, {1, 0}, 0},
        {"huge: left of the diagonal", big, {0, 1}, HIT_BODY},
        {"huge: on the left edge", big, {kMin, 0}, HIT_BODY},
        {"huge: just below the diagonal near its end", big, {kMax - 10, kMax - 11}, 0},
        {"huge: just above the diagonal near its end", big, {kMax - 11, kMax - 10}, HIT_BODY},
        {"sliver: on its long edge", sliver, {0, 0}, HIT_BODY},
        {"sliver: one off its long edge", sliver, {0, 1}, 0},
        {"sliver: other side", sliver, {1, 0}, 0},
        {"sliver: on its long edge near the far end", sliver, {kMax - 10, kMax - 10}, HIT_BODY},
        {"sliver: one off near the far end", sliver, {kMax - 11, kMax - 10}, 0},
        {"huge collinear", bigLine, {5, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTriangObj obj;
        MakeTriangle(obj, {0, 0}, c.vertices);
        EXPECT_EQ(obj.HitTest(c.point), c.flags);
    }
}

// One DragTo call and the absolute vertices that must be shown after it.
struct Move
{
    CPoint point;
    Vertices current;
};
// The members after mode have defaults so that a row for a refused press can end there.
struct DragCase
{
    const char* name;
    Vertices vertices;
    CPoint press;
    // FALSE makes a press on a vertex act on the body, so the whole triangle moves instead of one
    // corner.
    BOOL allowHandles;
    // Modes 1 to 3 mean that vertex 0 to 2 is held, 4 that the whole triangle is. Where handle
    // boxes overlap, the lower vertex wins.
    int mode; // 0: BeginDrag refuses, nothing below applies
    // A held vertex goes exactly to the pointer, without keeping the offset of the press. A held
    // body moves by pointer minus press: from (40, 100) to (50, 90) is (10, -10), which takes (20,
    // 20) to (30, 10).
    std::vector<Move> moves = {};
    CPoint release = {};
    BOOL commit = FALSE;
    // A committed drag puts the origin at the top left of the vertices' bounds, even if the
    // triangle did not move.
    CPoint originAfter = {};
    // Relative to originAfter. With vertex 0 released at (-10, 50) the origin is (-10, 50), so
    // (20, 120) is stored as (30, 70) and (120, 120) as (130, 70).
    Vertices verticesAfter = {};
};

// All triangles start at origin (0, 0).
const DragCase kDragCases[] = {
    {"vertex 0 dragged up and left of the origin",
     kPrototype,
     {20, 20},
     TRUE,
     1,
     {{{-10, 50}, {{{-10, 50}, {20, 120}, {120, 120}}}}},
     {-10, 50},
     TRUE,
     {-10, 50},
     {{{0, 0}, {30, 70}, {130, 70}}}},
    {"vertex jumps to the press point",
     kPrototype,
     {22, 22},
     TRUE,
     1,
     {{{22, 22}, {{{22, 22}, {20, 120}, {120, 120}}}}},
     {22, 22},
     TRUE,
     {20, 22},
     {{{2, 0}, {0, 98}, {100, 98}}}},
    {"press and release on the body only normalises",
     kPrototype,
     {40, 100},
     TRUE,
     4,
     {},
     {40, 100},
     TRUE,
     {20, 20},
     {{{0, 0}, {0, 100}, {100, 100}}}},
    {"body moves by the offset",
     kPrototype,
     {40, 100},
     TRUE,
     4,
     {{{50, 90}, {{{30, 10}, {30, 110}, {130, 110}}}}},
     {50, 90},
     TRUE,
     {30, 10},
     {{{0, 0}, {0, 100}, {100, 100}}}},
    {"overlapping boxes of vertices 1 and 2 pick 1",
     {{{0, 0}, {50, 50}, {53, 50}}},
     {51, 50},
     TRUE,
     2,
     {{{60, 60}, {{{0, 0}, {60, 60}, {53, 50}}}}},
     {60, 60},
     TRUE,
     {0, 0},
     {{{0, 0}, {60, 60}, {53, 50}}}},
    {"vertex point without handles moves the triangle",
     kPrototype,
     {20, 20},
     FALSE,
     4,
     {},
     {25, 20},
     TRUE,
     {25, 20},
     {{{0, 0}, {0, 100}, {100, 100}}}},
    {"outside without handles", kPrototype, {19, 50}, FALSE, 0},
    {"outside with handles", kPrototype, {19, 50}, TRUE, 0},
    {"vertex 0 onto the opposite edge leaves no body",
     kPrototype,
     {20, 20},
     TRUE,
     1,
     {{{70, 120}, {{{70, 120}, {20, 120}, {120, 120}}}}},
     {70, 120},
     TRUE,
     {20, 120},
     {{{50, 0}, {0, 0}, {100, 0}}}},
    {"collinear triangle keeps its handles",
     {{{70, 120}, {20, 120}, {120, 120}}},
     {70, 120},
     TRUE,
     1,
     {{{20, 20}, {{{20, 20}, {20, 120}, {120, 120}}}}},
     {20, 20},
     TRUE,
     {20, 20},
     {{{0, 0}, {0, 100}, {100, 100}}}},
    {"collinear triangle has no body to move",
     {{{70, 120}, {20, 120}, {120, 120}}},
     {60, 120},
     FALSE,
     0},
    {"cancelled drag changes nothing",
     kPrototype,
     {120, 120},
     TRUE,
     3,
     {{{300, 10}, {{{20, 20}, {20, 120}, {300, 10}}}}},
     {300, 10},
     FALSE,
     {0, 0},
     kPrototype},
};

// Right and bottom are the largest coordinates themselves, not one past them, so the prototype
// gives (20, 20, 120, 120). Starting from v[0] keeps the result tight wherever the triangle lies.
CRect Bounds(const Vertices& v)
{
    CRect r(v[0], v[0]);
    for (const CPoint& p : v) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

TEST(TriangObjTest, DragFromPressToRelease)
{
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        CTriangObj obj;
        MakeTriangle(obj, {0, 0}, c.vertices);
        // Must follow the construction of obj, which would set the statics back to (0, 0).
        SetSentinels();

        const BOOL began = obj.BeginDrag(c.press, c.allowHandles);
        EXPECT_EQ(obj.m_dragMode, c.mode);
        // A refused press must also leave the shared drag positions alone, and there is no drag to
        // continue.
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
            // The area to repaint has to cover the triangle both where it was and where it is now,
            // so the old extent is taken before each move.
            const CRect before = Extent(obj);
            // Starts with a recognisable value so that the comparison shows DragTo replaces the
            // rectangle instead of adding to it.
            CRect invalid = kSentinelRect;
            EXPECT_TRUE(obj.DragTo(m.point, &invalid));
            EXPECT_EQ(Current(obj), m.current);
            EXPECT_EQ(Extent(obj), Inflated(Bounds(m.current), 4));
            EXPECT_EQ(invalid, Union(before, Inflated(Bounds(m.current), 4)));
            // Moving changes only what is shown; the committed origin and vertices must survive
            // for a cancel.
            EXPECT_EQ(obj.m_origin, CPoint(0, 0));
            EXPECT_EQ(Stored(obj), c.vertices);
        }

        CRect invalid = kSentinelRect;
        // EndDrag applies the release point itself, so the triangle can still move here. One row
        // has no moves at all and releases 5 to the right of the press.
        const CRect before = Extent(obj);
        EXPECT_TRUE(obj.EndDrag(c.release, c.commit, &invalid));
        EXPECT_EQ(obj.m_dragMode, 0);
        EXPECT_EQ(obj.m_origin, c.originAfter);
        EXPECT_EQ(Stored(obj), c.verticesAfter);
        // For a cancelled drag the rectangle is not checked, only that the committed values are
        // back in force.
        if (c.commit) {
            EXPECT_EQ(invalid, Union(before, Extent(obj)));
        }
        // The first EndDrag cleared the mode, so a second one has nothing to finish and returns
        // FALSE.
        EXPECT_FALSE(obj.EndDrag(c.release, c.commit, &invalid));
    }
}

TEST(TriangObjTest, CollinearTriangleCanBeReshapedBackIntoABody)
{
    CTriangObj obj;
    // Picks up vertex 0 and drops it on the bottom edge, which puts all three vertices on y = 120.
    // The rectangle argument may be null.
    ASSERT_TRUE(obj.BeginDrag(CPoint(20, 20), TRUE));
    ASSERT_TRUE(obj.EndDrag(CPoint(70, 120), TRUE, nullptr));
    for (CPoint p : {CPoint(70, 120), CPoint(20, 120), CPoint(120, 120)}) {
        EXPECT_EQ(obj.HitTest(p), HIT_HANDLE) << testing::PrintToString(p);
    }
    // On the segment between the vertices at 20 and 70 but outside their handle boxes, so neither
    // flag is set.
    EXPECT_EQ(obj.HitTest(CPoint(40, 120)), 0);
    EXPECT_EQ(CountPixels(Render(obj, FALSE, 140, 140), kWhite), 140 * 140);

    // Handles still work without a body, and that is the way back: raising vertex 2 to (120, 20)
    // gives the triangle an area again.
    ASSERT_TRUE(obj.BeginDrag(CPoint(120, 120), TRUE));
    EXPECT_EQ(obj.m_dragMode, 3);
    ASSERT_TRUE(obj.EndDrag(CPoint(120, 20), TRUE, nullptr));
    // The centroid of (70, 120), (20, 120) and (120, 20), with 86.67 rounded to 87, well away from
    // the handles.
    EXPECT_EQ(obj.HitTest(CPoint(70, 87)), HIT_BODY);
}

Bytes TriangleRecord(COLORREF color, DWORD reserved, CPoint origin, const Vertices& v)
{
    return BaseRecord(color, reserved, origin) + P(v[0]) + P(v[1]) + P(v[2]);
}

TEST(TriangObjTest, RecordLoadsAndStoresBackByteForByte)
{
    const Bytes tag = ClassTag("CTriangObj");
    EXPECT_EQ(Store(CTriangObj()), tag + TriangleRecord(0xFF, 0, {0, 0}, kPrototype));

    struct Case
    {
        CPoint origin;
        Vertices vertices;
    };
    // None of these has its origin at the top left of its bounds, or they lie at the ends of the
    // range, so the round trip fails if loading or storing normalises.
    const Case cases[] = {
        {{-7, 300}, {{{5, -9}, {100, 2}, {-40, 41}}}},
        {{0, 0}, {{{1, 1}, {1, 1}, {1, 1}}}},
        {{kMax, kMin}, {{{kMin, kMax}, {0, 0}, {kMax, kMax}}}},
    };
    for (const Case& c : cases) {
        const Bytes record = TriangleRecord(0x00C0FFEE, 0x80000001, c.origin, c.vertices);
        // Colour 4, reserved 4, origin 8 and three vertices of 8 bytes each.
        ASSERT_EQ(record.size(), 40u);
        SetSentinels();
        auto obj = Load<CTriangObj>(RUNTIME_CLASS(CTriangObj), tag + record);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->GetRuntimeClass(), RUNTIME_CLASS(CTriangObj));
        // Loading builds the object through its constructor, which resets the shared drag
        // position.
        EXPECT_EQ(CGraphObj::s_dragPoint, CPoint(0, 0));
        EXPECT_EQ(obj->m_color, 0x00C0FFEEu);
        EXPECT_EQ(obj->m_reserved, 0x80000001u);
        EXPECT_EQ(obj->m_origin, c.origin);
        EXPECT_EQ(Stored(*obj), c.vertices);
        EXPECT_EQ(obj->m_dragMode, 0);
        EXPECT_EQ(Store(*obj), tag + record);
    }
}

// The vertices are raw blocks: bytes missing at the end keep the constructor's values.
TEST(TriangObjTest, RecordCutInsideTheVerticesKeepsTheMissingBytes)
{
    const Bytes full = ClassTag("CTriangObj") +
                       TriangleRecord(0xFF, 0, {1, 2}, {{{5, 6}, {7, 0x12345678}, {9, 10}}});
    const Bytes cut(full.begin(), full.end() - 10); // vertex 2 and half of vertex 1's y
    auto obj = Load<CTriangObj>(RUNTIME_CLASS(CTriangObj), cut);
    EXPECT_EQ(obj->m_origin, CPoint(1, 2));
    // The bytes of 0x12345678 are stored low first, so the cut leaves 78 56. The upper half comes
    // from the constructor's y of 120, where it is zero, which gives 0x5678. Vertex 2 keeps its
    // prototype value.
    EXPECT_EQ(Stored(*obj), (Vertices{CPoint(5, 6), CPoint(7, 0x5678), CPoint(120, 120)}));

    // Leaves 6 of the record's 40 bytes: the colour and half of the reserved value. Unlike the
    // vertex block, a number cut short must throw.
    const Bytes inWord(full.begin(), full.end() - 34); // inside the reserved word
    try {
        Load<CTriangObj>(RUNTIME_CLASS(CTriangObj), inWord);
        ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

// ---------------------------------------------------------------------------------------
// Painting

TEST(TriangObjTest, FillsWithoutOutline)
{
    CTriangObj obj;
    const QImage image = ToQImage(Render(obj, FALSE, 140, 140));
    // Points 2 or more pixels inside the edges, and below 2 or more outside, so the test does not
    // depend on how pixels right on an edge are painted.
    for (CPoint p : {CPoint(40, 100), CPoint(22, 60), CPoint(100, 117), CPoint(70, 72)}) {
        EXPECT_EQ(image.pixel(p.x, p.y), kRed) << testing::PrintToString(p);
    }
    for (CPoint p : {CPoint(100, 40), CPoint(18, 60), CPoint(60, 122), CPoint(72, 68)}) {
        EXPECT_EQ(image.pixel(p.x, p.y), kWhite) << testing::PrintToString(p);
    }
    EXPECT_EQ(CountPixels(image, kBlack), 0);
    // Every pixel is pure red or pure white, which rules out blended colours along the edges.
    EXPECT_EQ(CountPixels(image, kRed) + CountPixels(image, kWhite), 140 * 140);
}

TEST(TriangObjTest, SelectedTriangleDrawsHandlesAtTheShownVertices)
{
    CTriangObj obj;
    // One off (120, 120) both ways but within its handle box, so vertex 2 is picked up. The drag
    // is left unfinished on purpose: drawing must use the shown vertices.
    ASSERT_TRUE(obj.BeginDrag(CPoint(121, 119), TRUE));
    obj.DragTo(CPoint(100, 60), nullptr); // vertex 2 under the pointer
    const QImage image = ToQImage(Render(obj, TRUE, 140, 140));
    for (CPoint h : {CPoint(20, 20), CPoint(20, 120), CPoint(100, 60)}) {
        ExpectHandleSquare(image, h);
    }
    // A handle drawn around (120, 120) would have its black left column at x = 117.
    EXPECT_EQ(image.pixel(117, 120), kWhite); // no square at the committed vertex
    EXPECT_EQ(image.pixel(40, 100), kRed);
}

// ---------------------------------------------------------------------------------------
// Values near the ends of the 32-bit range: no overflow, no endless painting.

TEST(TriangObjTest, HugeTriangleIsPaintedWhereItCoversTheImage)
{
    CTriangObj obj;
    // The body is where x is at least y, so its diagonal edge crosses the small image from corner
    // to corner. Painting and hit testing must agree one pixel to either side of it.
    MakeTriangle(obj, {0, 0}, {{{kMin, kMin}, {kMax, kMin}, {kMax, kMax}}});
    const QImage image = ToQImage(Render(obj, FALSE, 100, 100));
    EXPECT_EQ(image.pixel(90, 10), kRed);
    EXPECT_EQ(image.pixel(51, 50), kRed);
    EXPECT_EQ(image.pixel(10, 90), kWhite);
    EXPECT_EQ(image.pixel(49, 50), kWhite);
    EXPECT_EQ(obj.HitTest(CPoint(51, 50)), HIT_BODY);
    EXPECT_EQ(obj.HitTest(CPoint(49, 50)), 0);
}

TEST(TriangObjTest, HugeCoordinatesWrapWithoutOverflow)
{
    // The second row has two equal vertices and so no area. The third is not quite flat, since
    // kMin is one further from zero than kMax.
    const Vertices cases[] = {
        {{{kMin, kMin}, {kMax, kMin}, {kMax, kMax}}},
        {{{kMax, kMax}, {kMax, kMax}, {kMin, kMin}}},
        {{{0, 0}, {kMin, kMax}, {kMax, kMin}}},
        {{{kMin, 0}, {kMax, 1}, {0, kMax}}},
    };
    for (const Vertices& v : cases) {
        SCOPED_TRACE(testing::PrintToString(v[0]));
        // With the second origin, origin plus vertex no longer fits in 32 bits: kMax + kMax, for
        // example, wraps to -2.
        for (CPoint origin : {CPoint(0, 0), CPoint(kMax, kMin)}) {
            CTriangObj obj;
            MakeTriangle(obj, origin, v);
            const Vertices before = Current(obj);
            // The results do not matter here; the calls only have to cope with the values and
            // return. Using before[1] puts one point exactly on a shown vertex.
            for (CPoint p : {CPoint(0, 0), CPoint(kMin, kMin), CPoint(kMax, kMax), before[1]}) {
                obj.HitTest(p);
            }
            Extent(obj);
            Render(obj, TRUE, 40, 40);
            obj.Normalize();
            // Normalize may divide the position differently between origin and vertices, but the
            // shown triangle must stay where it was, even when the sums wrap.
            EXPECT_EQ(Current(obj), before);
            // Whether (0, 0) lies in the body depends on the row and origin, so a refusal is
            // accepted. With handles off, a drag that does start moves the whole triangle by an
            // extreme offset.
            if (obj.BeginDrag(CPoint(0, 0), FALSE)) {
                obj.DragTo(CPoint(kMin, kMax), nullptr);
                CRect invalid;
                EXPECT_TRUE(obj.EndDrag(CPoint(kMax, kMin), TRUE, &invalid));
            }
        }
    }
}

} // namespace
