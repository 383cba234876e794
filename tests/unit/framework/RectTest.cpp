/*
 * Table-driven checks of the rectangle and point arithmetic at ordinary values and at the ends of
 * the 32-bit range. Rows of inputs and expected results are run through a loop where a rule has
 * many cases, and single expectations cover the rest. Methods that change a rectangle in place
 * work on a fresh copy of the row's input, so one call cannot affect the next. The two printers
 * turn rectangles and points into readable text for failure messages.
 */
#include "Rect.h"
#include "Point.h"
#include "Size.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it stays outside the unnamed
// namespace, beside the type it prints.
void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// The right and bottom edges are outside, the left and top inside.
TEST(RectTest, PtInRectIncludesLeftTopAndExcludesRightBottom)
{
    struct Case
    {
        CRect rect;
        CPoint point;
        BOOL inside;
    };
    // The last two rows need edges compared directly: this rectangle's width wraps to -1, so a
    // test based on width would call it empty. As the right edge is outside, no rectangle can hold
    // a point with x equal to INT_MAX.
    const Case cases[] = {
        {{20, 20, 120, 120}, {20, 20}, TRUE},
        {{20, 20, 120, 120}, {119, 119}, TRUE},
        {{20, 20, 120, 120}, {120, 119}, FALSE},
        {{20, 20, 120, 120}, {119, 120}, FALSE},
        {{20, 20, 120, 120}, {120, 120}, FALSE},
        {{20, 20, 120, 120}, {19, 50}, FALSE},
        {{20, 20, 120, 120}, {50, 19}, FALSE},
        {{-10, -10, -5, -5}, {-10, -6}, TRUE},
        {{-10, -10, -5, -5}, {-5, -6}, FALSE},
        // Empty and reversed rectangles hold no point, not even their corners.
        {{5, 5, 5, 10}, {5, 5}, FALSE},
        {{10, 10, 5, 5}, {7, 7}, FALSE},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, TRUE},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, 0}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rect) + " " + testing::PrintToString(c.point));
        EXPECT_EQ(c.rect.PtInRect(c.point), c.inside);
    }
}

TEST(RectTest, NormalizeRectSwapsOnlyReversedPairs)
{
    struct Case
    {
        CRect in;
        CRect out;
    };
    // Each axis is swapped on its own: {3, 2, 1, 4} exchanges only left and right. In the last row
    // INT_MIN - INT_MAX wraps to a width of 1, so the reversal shows only when the edges
    // themselves are compared.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}}, {{3, 2, 1, 4}, {1, 2, 3, 4}},
        {{1, 4, 3, 2}, {1, 2, 3, 4}}, {{3, 4, 1, 2}, {1, 2, 3, 4}},
        {{5, 5, 5, 5}, {5, 5, 5, 5}}, {{INT_MAX, 0, INT_MIN, 0}, {INT_MIN, 0, INT_MAX, 0}},
    };
    for (const Case& c : cases) {
        CRect r = c.in;
        r.NormalizeRect();
        EXPECT_EQ(r, c.out) << testing::PrintToString(c.in);
    }
}

// Offsets and inflation wrap like 32-bit integers: values from a file may be anything.
TEST(RectTest, OffsetAndInflateWrapAt32Bits)
{
    struct Case
    {
        CRect in;
        LONG dx;
        LONG dy;
        CRect offset;
        CRect inflated;
    };
    // Inflating subtracts from left and top but adds to right and bottom, so the last two numbers
    // match the offset result. In the final row left becomes INT_MIN - INT_MAX, which wraps to 1,
    // and right becomes INT_MAX + INT_MAX, which wraps to -2.
    const Case cases[] = {
        {{20, 20, 120, 120}, 4, 4, {24, 24, 124, 124}, {16, 16, 124, 124}},
        {{20, 20, 120, 120}, -3, 5, {17, 25, 117, 125}, {23, 15, 117, 125}},
        {{0, 0, INT_MAX, INT_MAX}, 1, 1, {1, 1, INT_MIN, INT_MIN}, {-1, -1, INT_MIN, INT_MIN}},
        {{INT_MIN, INT_MIN, 0, 0},
         -1,
         -1,
         {INT_MAX, INT_MAX, -1, -1},
         {INT_MIN + 1, INT_MIN + 1, -1, -1}},
        {{INT_MIN, 0, INT_MAX, 0},
         INT_MAX,
         INT_MIN,
         {-1, INT_MIN, -2, INT_MIN},
         {1, INT_MIN, -2, INT_MIN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        CRect r = c.in;
        r.OffsetRect(c.dx, c.dy);
        EXPECT_EQ(r, c.offset);
        r = c.in;
        r.OffsetRect(CPoint(c.dx, c.dy));
        EXPECT_EQ(r, c.offset);
        r = c.in;
        r.InflateRect(c.dx, c.dy);
        EXPECT_EQ(r, c.inflated);
    }
}

TEST(RectTest, WidthAndHeightWrap)
{
    EXPECT_EQ(CRect(20, 30, 120, 80).Size(), CSize(100, 50));
    // A reversed rectangle gives negative sizes; they are neither clamped nor made positive.
    EXPECT_EQ(CRect(120, 80, 20, 30).Size(), CSize(-100, -50));
    EXPECT_EQ(CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX).Size(), CSize(-1, -1));
    EXPECT_EQ(CRect(INT_MAX, 0, INT_MIN, 0).Width(), 1);
}

// An empty operand does not count, as with the platform's UnionRect.
TEST(RectTest, UnionRectIsSmallestCommonBoundIgnoringEmptyOperands)
{
    struct Case
    {
        CRect a;
        CRect b;
        CRect expected;
        BOOL nonEmpty;
    };
    // In the sixth row the second operand is 100 tall but has no width; counting it would stretch
    // the result to {5, 5, 100, 200}.
    const Case cases[] = {
        {{16, 16, 124, 124}, {26, 11, 134, 111}, {16, 11, 134, 124}, TRUE},
        {{0, 0, 10, 10}, {20, 30, 40, 50}, {0, 0, 40, 50}, TRUE},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}, TRUE},
        {{-50, -50, -40, -40}, {0, 0, 10, 10}, {-50, -50, 10, 10}, TRUE},
        {{0, 0, 0, 0}, {5, 5, 9, 9}, {5, 5, 9, 9}, TRUE},
        {{5, 5, 9, 9}, {100, 100, 100, 200}, {5, 5, 9, 9}, TRUE},
        {{5, 5, 1, 1}, {7, 7, 7, 7}, {0, 0, 0, 0}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " " + testing::PrintToString(c.b));
        // Starting from non-zero edges shows that a union of two empty operands really writes
        // zeros.
        CRect r(1, 2, 3, 4);
        EXPECT_EQ(r.UnionRect(c.a, c.b), c.nonEmpty);
        EXPECT_EQ(r, c.expected);
        // Order does not matter, and the result may be one of the operands.
        CRect s = c.b;
        s.UnionRect(c.a, s);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(RectTest, IntersectRectIsCommonPartOrEmpty)
{
    CRect r;
    // The larger left and top and the smaller right and bottom win: 5, 0, 10, 7.
    EXPECT_TRUE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(5, -5, 20, 7)));
    EXPECT_EQ(r, CRect(5, 0, 10, 7));
    // Touching edges do not overlap: the right edge is outside.
    EXPECT_FALSE(r.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    // The result still held the previous intersection, so this shows that a failed call overwrites
    // it.
    EXPECT_EQ(r, CRect());
}

TEST(PointTest, ArithmeticWrapsAt32Bits)
{
    EXPECT_EQ(CPoint(3, -4) + CPoint(10, 20), CPoint(13, 16));
    EXPECT_EQ(CPoint(60, 45) - CPoint(50, 50), CPoint(10, -5));
    EXPECT_EQ(CPoint(INT_MAX, INT_MIN) + CPoint(1, -1), CPoint(INT_MIN, INT_MAX));
    EXPECT_EQ(CPoint(INT_MIN, 0) - CPoint(1, INT_MIN), CPoint(INT_MAX, INT_MIN));
    // INT_MIN has no positive counterpart in 32 bits, so negating it gives INT_MIN again.
    EXPECT_EQ(-CPoint(INT_MIN, 7), CPoint(INT_MIN, -7));

    CPoint p(INT_MAX, -1);
    // INT_MAX + 2 wraps to INT_MIN + 1, and -1 + INT_MIN wraps to INT_MAX.
    p.Offset(2, INT_MIN);
    EXPECT_EQ(p, CPoint(INT_MIN + 1, INT_MAX));
}

} // namespace
