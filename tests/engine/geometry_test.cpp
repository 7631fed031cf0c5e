/*
 * Checks the matrix and rectangle helpers against worked values: rotation and its rectilinear
 * test, the order concat applies its operands, inversion, and concat writing into an operand.
 * Rectangles are checked for transforming, for how intersection and the two unions treat the
 * infinite rectangle (1, 1, -1, -1) and zero-area ones, for inclusive edges and segment hits, and
 * for integer rounding outward with clamping.
 */
#include <gtest/gtest.h>

#include "base/geometry.h"

namespace {

void expectRect(const Gf_Rect& r, double x0, double y0, double x1, double y1) {
    EXPECT_DOUBLE_EQ(r.x0, x0);
    EXPECT_DOUBLE_EQ(r.y0, y0);
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
}

TEST(Matrix, RotateConcatInvert) {
    Gf_Matrix m;
    m.identity();
    // NEAR because cos 90° is not exactly 0 in floating point; the matrix maps (1, 0) to (0, 1).
    m.rotate(90);
    EXPECT_NEAR(m.a, 0, 1e-12);
    EXPECT_NEAR(m.b, 1, 1e-12);
    EXPECT_NEAR(m.c, -1, 1e-12);
    EXPECT_NEAR(m.d, 0, 1e-12);
    Gf_Point p = m.transformPoint(1, 0);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    EXPECT_TRUE(m.isRectilinear());
    Gf_Matrix r45;
    r45.rotate(45);
    EXPECT_FALSE(r45.isRectilinear());

    Gf_Matrix t, s(2, 0, 0, 2, 0, 0), ts;
    t.translate(10, 0);
    // ts applies t first, then s: (1, 1) translates to (11, 1), then scales to (22, 2).
    t.concat(ts, s);
    p = ts.transformPoint(1, 1);
    EXPECT_DOUBLE_EQ(p.x, 22);
    EXPECT_DOUBLE_EQ(p.y, 2);

    Gf_Matrix inv;
    // Inverting scale (2, 4) with offset (6, 8) gives 1/2, 1/4 and offsets -6/2 = -3 and -8/4 =
    // -2.
    Gf_Matrix(2, 0, 0, 4, 6, 8).invert(inv);
    EXPECT_DOUBLE_EQ(inv.a, 0.5);
    EXPECT_DOUBLE_EQ(inv.b, 0);
    EXPECT_DOUBLE_EQ(inv.c, 0);
    EXPECT_DOUBLE_EQ(inv.d, 0.25);
    EXPECT_DOUBLE_EQ(inv.e, -3);
    EXPECT_DOUBLE_EQ(inv.f, -2);

    // concat may write into one of its operands
    Gf_Matrix q(1, 0, 0, 1, 1, 1);
    q.concat(q, s);
    // Translation 1 scaled by 2 gives 2, correct despite q being both output and first operand.
    EXPECT_DOUBLE_EQ(q.e, 2);
}

TEST(Matrix, TransformRect) {
    Gf_Rect inf = Gf_Matrix(2, 0, 0, 2, 5, 5).transformRect(gf_InfiniteRect);
    // The infinite rectangle passes through any matrix unchanged.
    expectRect(inf, 1, 1, -1, -1);
    Gf_Matrix rot;
    rot.rotate(90);
    // Rotating 90° maps (x, y) to (-y, x), so x spans -20 to 0 and y 0 to 10; the flags argument 7
    // is carried through.
    Gf_Rect r = rot.transformRect(Gf_Rect(0, 0, 10, 20, 7));
    EXPECT_NEAR(r.x0, -20, 1e-9);
    EXPECT_NEAR(r.x1, 0, 1e-9);
    EXPECT_NEAR(r.y1, 10, 1e-9);
    EXPECT_EQ(r.flags, 7);
}

TEST(Rect, IntersectionAndUnionRules) {
    expectRect(gf_IntersectRect(Gf_Rect(0, 0, 10, 10), Gf_Rect(20, 20, 30, 30)), 0, 0, 0, 0);
    expectRect(gf_IntersectRect(gf_InfiniteRect, Gf_Rect(0, 0, 10, 10)), 0, 0, 10, 10);
    expectRect(gf_IntersectRect(Gf_Rect(0, 0, 10, 10), gf_InfiniteRect), 0, 0, 10, 10);
    expectRect(gf_IntersectRect(Gf_Rect(0, 0, 10, 10), Gf_Rect(5, 5, 20, 20)), 5, 5, 10, 10);
    // UnionRect ignores the zero-width rectangle, while UnionBounds still takes in its corners.
    expectRect(gf_UnionRect(Gf_Rect(0, 0, 0, 5), Gf_Rect(1, 1, 2, 2)), 1, 1, 2, 2);
    expectRect(gf_UnionBounds(Gf_Rect(0, 0, 0, 5), Gf_Rect(1, 1, 2, 2)), 0, 0, 2, 5);
    expectRect(gf_UnionRect(gf_InfiniteRect, Gf_Rect(1, 1, 2, 2)), 1, 1, -1, -1);
    expectRect(gf_UnionBounds(gf_EmptyRect, Gf_Rect(1, 1, 2, 2)), 1, 1, 2, 2);
    Gf_Rect a(0, 0, 10, 10);
    a.intersect(Gf_Rect(20, 20, 30, 30));
    expectRect(a, 20, 20, 10, 10);  // no emptiness test by design
}

TEST(Rect, ContainsScaleSegment) {
    Gf_Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(10, 0));
    EXPECT_FALSE(r.contains(10.01, 0));
    EXPECT_TRUE(r.intersectsSegment(5, -10, 5, 20));
    EXPECT_FALSE(r.intersectsSegment(11, 0, 20, 0));
    EXPECT_TRUE(r.intersectsSegment(-5, -5, 15, 15));
    // At x = 0 this segment is already near y = 13.8, above the rectangle.
    EXPECT_FALSE(r.intersectsSegment(-5, 6, 4, 20));
    r.scale(2, 3);
    expectRect(r, 0, 0, 20, 30);
}

TEST(IRect, RoundAndIntersect) {
    // Rounding is outward: mins floored, maxes ceiled.
    Gf_IRect r = gf_RoundRect(0.2, 0.7, 9.1, 9.9);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.y1, 10);
    Gf_IRect huge = gf_RoundRect(-1e30, 0, 1e30, 1);
    // Values beyond int range clamp to 2147483647.
    EXPECT_EQ(huge.x1, 2147483647);
    Gf_IRect none = gf_IntersectIRect(Gf_IRect(0, 0, 5, 5), Gf_IRect(6, 6, 9, 9));
    EXPECT_EQ(none.x0 | none.y0 | none.x1 | none.y1, 0);
    Gf_IRect inf(1, 1, -1, -1);
    Gf_IRect got = gf_IntersectIRect(inf, Gf_IRect(1, 2, 3, 4));
    EXPECT_EQ(got.y1, 4);
    got = gf_IntersectIRect(Gf_IRect(0, 0, 5, 5), Gf_IRect(2, 3, 9, 9));
    EXPECT_EQ(got.x0, 2);
    EXPECT_EQ(got.y0, 3);
    EXPECT_EQ(got.x1, 5);
}

}  // namespace
