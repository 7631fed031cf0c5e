/*
 * Implements the engine's affine matrices and the rectangle arithmetic built on them. A matrix
 * maps (x, y) to (a·x + c·y + e, b·x + d·y + f), concat chains two such maps with the left one
 * applied first, and transformRect bounds the four mapped corners. Rectangles mark "infinite" by
 * x0 > x1, and every intersect and union helper tests that mark before comparing coordinates.
 * gf_RoundRect turns double bounds into integer bounds that cover them, with a defined result for
 * any input, NaN included.
 */
#include "base/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

// All zeros; gf_IntersectRect returns it whenever the overlap is empty.
const Gf_Rect gf_EmptyRect(0, 0, 0, 0);
// x0 > x1 here, so isInfinite() is true for this value and the helpers below treat it as covering
// everything.
const Gf_Rect gf_InfiniteRect(1, 1, -1, -1);

// Like translate, this replaces the whole matrix rather than composing with what it held.
void Gf_Matrix::identity() { *this = Gf_Matrix(1, 0, 0, 1, 0, 0); }

void Gf_Matrix::translate(double tx, double ty) { *this = Gf_Matrix(1, 0, 0, 1, tx, ty); }

// Applies the rotation after the existing transform: each pair (a,b), (c,d), (e,f) is turned by
// the angle. Example: identity rotated by 90 gives a=0, b=1, c=-1, d=0.
void Gf_Matrix::rotate(double degrees) {
    double t = degrees * M_PI / 180.0;
    double s = std::sin(t), k = std::cos(t);
    // Each new value reads the old ones, so the old matrix is kept in a copy.
    Gf_Matrix m = *this;
    a = k * m.a - s * m.b;
    b = k * m.b + s * m.a;
    c = k * m.c - s * m.d;
    d = k * m.d + s * m.c;
    e = k * m.e - s * m.f;
    f = k * m.f + s * m.e;
}

// Example: this = translate(2,3), m = scale 2 (a=d=2); the result has e=4, f=6, so the shift is
// scaled too.
void Gf_Matrix::concat(Gf_Matrix& r, const Gf_Matrix& m) const {
    Gf_Matrix t;
    t.a = a * m.a + b * m.c;
    t.b = a * m.b + b * m.d;
    t.c = c * m.a + d * m.c;
    t.d = c * m.b + d * m.d;
    t.e = e * m.a + f * m.c + m.e;
    t.f = e * m.b + f * m.d + m.f;
    r = t;  // result may alias this or m
}

// Adjugate over the determinant for the 2x2 part; the new translation is minus the old one mapped
// by the inverted 2x2 part. Example: a=d=2, e=4 gives a=d=0.5, e=-2.
void Gf_Matrix::invert(Gf_Matrix& r) const {
    double det = a * d - b * c;
    double k = 1.0 / det;
    Gf_Matrix t;
    t.a = k * d;
    t.b = -k * b;
    t.c = -k * c;
    t.d = k * a;
    t.e = -(t.a * e + t.c * f);
    t.f = -(t.b * e + t.d * f);
    r = t;
}

// e and f are computed from the already inverted a, b, c, d and the saved old e, f.
void Gf_Matrix::invertInPlace() {
    const double k = 1.0 / (a * d - b * c);
    const Gf_Matrix m = *this;
    a = k * m.d;
    b = -k * m.b;
    c = -k * m.c;
    d = k * m.a;
    e = -(a * m.e + c * m.f);
    f = -(b * m.e + d * m.f);
}

bool Gf_Matrix::isRectilinear() const {
    // eps is 2^-23; the test passes when the axes stay parallel to themselves or are swapped, as
    // by a 90 degree rotation.
    const double eps = std::ldexp(1.0, -23);
    return (std::fabs(b) <= eps && std::fabs(c) <= eps) || (std::fabs(a) <= eps && std::fabs(d) <= eps);
}

Gf_Point Gf_Matrix::transformPoint(double x, double y) const {
    return Gf_Point{a * x + c * y + e, b * x + d * y + f};
}

Gf_Rect Gf_Matrix::transformRect(const Gf_Rect& r) const {
    // An infinite rectangle stays infinite under any matrix.
    if (r.isInfinite()) return r;
    // All four corners are needed because under rotation or shear any corner can be the extreme
    // one; flags carry over unchanged.
    Gf_Point p[4] = {transformPoint(r.x0, r.y0), transformPoint(r.x1, r.y0), transformPoint(r.x0, r.y1),
                     transformPoint(r.x1, r.y1)};
    Gf_Rect out(p[0].x, p[0].y, p[0].x, p[0].y, r.flags);
    for (int i = 1; i < 4; ++i) {
        out.x0 = std::min(out.x0, p[i].x);
        out.y0 = std::min(out.y0, p[i].y);
        out.x1 = std::max(out.x1, p[i].x);
        out.y1 = std::max(out.y1, p[i].y);
    }
    return out;
}

// Bounds are not reordered, so a negative factor leaves x0 > x1, which isInfinite() then reports.
void Gf_Rect::scale(double sx, double sy) {
    x0 *= sx;
    x1 *= sx;
    y0 *= sy;
    y1 *= sy;
}

// Edges count as inside.
bool Gf_Rect::contains(double x, double y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }

// Clips the segment's x span to the rectangle, takes y at the clipped ends, then tests that y span
// against y0..y1. Example: rect (0,0,10,10), segment (-5,0)-(5,20): lo=0, hi=5, slope 2, y runs
// 10..20, clamped to 10..10, so true.
bool Gf_Rect::intersectsSegment(double xa, double ya, double xb, double yb) const {
    double lo = std::min(xa, xb), hi = std::max(xa, xb);
    lo = std::max(lo, x0);
    hi = std::min(hi, x1);
    if (hi < lo) return false;
    double ylo, yhi;
    // Near-vertical segments use the endpoints' own y values rather than dividing by a tiny dx.
    if (std::fabs(xb - xa) > 1e-7) {
        double slope = (yb - ya) / (xb - xa);
        ylo = ya + (lo - xa) * slope;
        yhi = ya + (hi - xa) * slope;
    } else {
        ylo = ya;
        yhi = yb;
    }
    if (ylo > yhi) std::swap(ylo, yhi);
    ylo = std::max(ylo, y0);
    yhi = std::min(yhi, y1);
    return yhi >= ylo;
}

void Gf_Rect::intersect(const Gf_Rect& r) {
    x0 = std::max(x0, r.x0);
    y0 = std::max(y0, r.y0);
    x1 = std::min(x1, r.x1);
    y1 = std::min(y1, r.y1);
    // The merged rectangle no longer carries either input's flags.
    flags = 0;
}

void Gf_IRect::intersect(const Gf_IRect& r) {
    x0 = std::max(x0, r.x0);
    y0 = std::max(y0, r.y0);
    x1 = std::min(x1, r.x1);
    y1 = std::min(y1, r.y1);
}

Gf_Rect gf_IntersectRect(const Gf_Rect& r1, const Gf_Rect& r2) {
    // An infinite rectangle acts as the identity for intersection.
    if (r1.isInfinite()) return r2;
    if (r2.isInfinite()) return r1;
    Gf_Rect r(std::max(r1.x0, r2.x0), std::max(r1.y0, r2.y0), std::min(r1.x1, r2.x1), std::min(r1.y1, r2.y1), 0);
    // An empty overlap becomes all zeros rather than crossed bounds, which isInfinite() would read
    // as infinite.
    if (r.x1 < r.x0 || r.y1 < r.y0) return gf_EmptyRect;
    return r;
}

// Callers have already ruled out infinite and empty inputs.
static Gf_Rect unionOf(const Gf_Rect& r1, const Gf_Rect& r2) {
    return Gf_Rect(std::min(r1.x0, r2.x0), std::min(r1.y0, r2.y0), std::max(r1.x1, r2.x1),
                   std::max(r1.y1, r2.y1), 0);
}

Gf_Rect gf_UnionRect(const Gf_Rect& r1, const Gf_Rect& r2) {
    if (r1.isInfinite() || r2.isInfinite()) return gf_InfiniteRect;
    // Zero width or height counts as empty here: (0,0,0,5) united with r2 gives r2.
    if (r1.x0 >= r1.x1 || r1.y0 >= r1.y1) return r2;
    if (r2.x0 >= r2.x1 || r2.y0 >= r2.y1) return r1;
    return unionOf(r1, r2);
}

Gf_Rect gf_UnionBounds(const Gf_Rect& r1, const Gf_Rect& r2) {
    // Only crossed y bounds or all zeros count as empty, so a zero-width box such as (3,0,3,5)
    // still widens the union.
    auto empty = [](const Gf_Rect& r) {
        return r.y0 > r.y1 || (r.x0 == 0 && r.y0 == 0 && r.x1 == 0 && r.y1 == 0);
    };
    if (r1.isInfinite() || r2.isInfinite()) return gf_InfiniteRect;
    if (empty(r1)) return r2;
    if (empty(r2)) return r1;
    return unionOf(r1, r2);
}

// Values from files can be anything; keep the float-to-int step defined.
static int clampToInt(double v) {
    // Casting NaN or an out-of-range double to int is undefined, so those cases get fixed values.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Rounds to float precision before floor or ceil, so the result matches float arithmetic:
// 2.0000000001 becomes 2.0f and ceil gives 2, not 3.
static double viaFloat(double v, bool up) {
    float f = static_cast<float>(v);
    double r = up ? std::ceil(static_cast<double>(f)) : std::floor(static_cast<double>(f));
    return static_cast<double>(static_cast<float>(r));
}

// Minimums are floored and maximums ceiled so the integer box covers the double box: (0.5, 1.2,
// 3.1, 4.0) gives (0, 1, 4, 4).
Gf_IRect gf_RoundRect(double x0, double y0, double x1, double y1) {
    return Gf_IRect(clampToInt(viaFloat(x0, false)), clampToInt(viaFloat(y0, false)), clampToInt(viaFloat(x1, true)),
                    clampToInt(viaFloat(y1, true)));
}

Gf_IRect gf_IntersectIRect(const Gf_IRect& r1, const Gf_IRect& r2) {
    // A rectangle with x1 < x0 acts as unbounded and yields the other one; only x is checked for
    // this mark.
    if (r1.x1 < r1.x0) return r2;
    if (r2.x1 < r2.x0) return r1;
    Gf_IRect r(std::max(r1.x0, r2.x0), std::max(r1.y0, r2.y0), std::min(r1.x1, r2.x1), std::min(r1.y1, r2.y1));
    // An empty overlap becomes the all-zero rectangle.
    if (r.x1 < r.x0 || r.y1 < r.y0) return Gf_IRect();
    return r;
}
