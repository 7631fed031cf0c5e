// The shading rasteriser: fills the triangles of a shading's mesh into a pixmap with linearly
// interpolated values. Every shading type is a mesh by the time it is drawn, so this is the one
// place shadings become pixels. Each triangle is clipped once against the pixmap, then scan
// converted in integer fixed point (positions and values 16.16) with one division per edge and
// per span. A pixel is painted when its centre lies in the triangle: vertices keep their
// sub-pixel position, so that the triangles of a fine or uneven mesh (the patches of a tensor
// mesh meet with T-junctions) leave no holes between them.
#pragma once

#include <cstdint>

#include "render/pixmap.h"

enum : int {
    // Values a vertex carries after x and y.
    GF_SHADE_MAX_VALUES = 32,
    // A triangle clipped by four bounds has at most seven corners.
    GF_SHADE_MAX_CORNERS = 8,
};

// A vertex in device space: x, y and its values (already scaled to 0..255).
struct Gf_ShadeVertex {
    double x, y;
    double v[GF_SHADE_MAX_VALUES];
};

// A vertex in fixed point: x, y and each value in 16.16, and the first row whose pixel centre
// lies at or below the vertex (floor(y + 0.5)).
struct Gf_ShadeFixedVertex {
    int64_t x;
    int64_t y;
    int64_t row;
    int64_t v[GF_SHADE_MAX_VALUES];
};

// One edge being walked down: x and values at the centre of the current row and their steps
// per row. x is held half a pixel to the right, so that x >> 16 is the first pixel whose centre
// lies right of the edge.
struct Gf_ShadeEdge {
    int64_t x, dx;
    int64_t v[GF_SHADE_MAX_VALUES];
    int64_t dv[GF_SHADE_MAX_VALUES];
    int64_t rows;  // rows left on this edge
};

// Clips the edge a -> b against the vertical bound x = bound, keeping the side x >= bound
// (keepAbove) or x <= bound. Writes 0, 1 or 2 vertices into out: the crossing (values
// interpolated by the same fraction) when the edge crosses, then b when b is kept.
int gf_ClipShadeEdgeX(const Gf_ShadeVertex& a, const Gf_ShadeVertex& b, double bound, bool keepAbove, int nv,
                      Gf_ShadeVertex* out);
// The same against the horizontal bound y = bound.
int gf_ClipShadeEdgeY(const Gf_ShadeVertex& a, const Gf_ShadeVertex& b, double bound, bool keepAbove, int nv,
                      Gf_ShadeVertex* out);
// Clips a polygon of count corners against one bound (axis 0: x, 1: y); returns the new count.
// out has room for GF_SHADE_MAX_CORNERS corners; in holds at most GF_SHADE_MAX_CORNERS - 1.
int gf_ClipShadePolygon(const Gf_ShadeVertex* in, int count, int axis, double bound, bool keepAbove, int nv,
                        Gf_ShadeVertex* out);
// The corner after i going round a polygon of count corners in direction +1 or -1.
int gf_NextShadeEdge(int i, int count, int direction);
// Starts edge from a to b (a above b): x and values where the edge crosses the centre of a's
// row, their per-row steps, and the row count.
void gf_ShadeEdgeSteps(Gf_ShadeEdge* edge, const Gf_ShadeFixedVertex& a, const Gf_ShadeFixedVertex& b, int nv);
// Fills row y from pixel x0 up to x1 (not included) with coverage 255 and the values, going
// from v0 at x0 towards v1 at x1. Values are clamped to 0..255 as they are stored.
void gf_FillShadeSpan(Gf_Pixmap* pixmap, int y, int64_t x0, int64_t x1, const int64_t* v0, const int64_t* v1, int nv);
// Clips and fills one triangle whose vertices hold V doubles each (x, y, then V - 2 values)
// into a pixmap of 1 + (V - 2) components. Non-finite corners draw nothing.
void gf_FillShadeTriangle(int V, Gf_Pixmap* pixmap, const double* a, const double* b, const double* c);
