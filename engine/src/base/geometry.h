// Affine matrix and rectangles shared by every part of the engine.
#pragma once

struct Gf_Point {
    double x, y;
};

struct Gf_Rect;

struct Gf_Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Gf_Matrix() = default;
    Gf_Matrix(double a_, double b_, double c_, double d_, double e_, double f_)
        : a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

    void identity();
    void translate(double tx, double ty);
    void rotate(double degrees);
    // result = this x m: this is applied first.
    void concat(Gf_Matrix& result, const Gf_Matrix& m) const;
    void invert(Gf_Matrix& result) const;
    // Replaces the matrix by its inverse. The determinant is not tested: callers that can meet
    // a singular matrix test it first.
    void invertInPlace();
    bool isRectilinear() const;
    Gf_Point transformPoint(double x, double y) const;
    Gf_Rect transformRect(const Gf_Rect& r) const;
};

struct Gf_Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int flags = 0;

    Gf_Rect() = default;
    Gf_Rect(double x0_, double y0_, double x1_, double y1_, int flags_ = 0)
        : x0(x0_), y0(y0_), x1(x1_), y1(y1_), flags(flags_) {}

    bool isInfinite() const { return x0 > x1; }
    void scale(double sx, double sy);
    bool contains(double x, double y) const;
    bool intersectsSegment(double xa, double ya, double xb, double yb) const;
    void intersect(const Gf_Rect& r);
};

struct Gf_IRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    Gf_IRect() = default;
    Gf_IRect(int x0_, int y0_, int x1_, int y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}
    Gf_IRect(const Gf_IRect&) = default;
    Gf_IRect& operator=(const Gf_IRect& r) = default;
    void intersect(const Gf_IRect& r);
};

extern const Gf_Rect gf_EmptyRect;
extern const Gf_Rect gf_InfiniteRect;

Gf_Rect gf_IntersectRect(const Gf_Rect& r1, const Gf_Rect& r2);
Gf_Rect gf_UnionRect(const Gf_Rect& r1, const Gf_Rect& r2);
Gf_Rect gf_UnionBounds(const Gf_Rect& r1, const Gf_Rect& r2);
Gf_IRect gf_RoundRect(double x0, double y0, double x1, double y1);
Gf_IRect gf_IntersectIRect(const Gf_IRect& r1, const Gf_IRect& r2);
