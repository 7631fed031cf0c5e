#include "render/shademesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "resources/colorspace.h"
#include "resources/shade.h"

namespace {

// Values are clamped to this range before they go to fixed point: far beyond 0..255, so that
// an in-range gradient is untouched, and small enough that no product overflows.
constexpr double kValueLimit = 65536.0;

// Spans reach this far (1/256 pixel, in 16.16) beyond their edges. Where a vertex of one
// triangle lies on the edge of another (a T-junction), the two sides compute the same line from
// different ends and may round a pixel centre on it out of both; the overlap closes that crack.
// Painting a pixel twice costs nothing: the mesh is drawn into a work pixmap that is
// composited once.
constexpr int64_t kEdgeSlack = 256;

Gf_ShadeVertex crossing(const Gf_ShadeVertex& a, const Gf_ShadeVertex& b, double t, int nv) {
    Gf_ShadeVertex c;
    c.x = a.x + t * (b.x - a.x);
    c.y = a.y + t * (b.y - a.y);
    for (int k = 0; k < nv; ++k) c.v[k] = a.v[k] + t * (b.v[k] - a.v[k]);
    return c;
}

// The shared body of the two edge clips; coordinate 0 is x, 1 is y.
int clipEdge(const Gf_ShadeVertex& a, const Gf_ShadeVertex& b, int axis, double bound, bool keepAbove, int nv,
             Gf_ShadeVertex* out) {
    const double pa = axis == 0 ? a.x : a.y;
    const double pb = axis == 0 ? b.x : b.y;
    const bool inA = keepAbove ? pa >= bound : pa <= bound;
    const bool inB = keepAbove ? pb >= bound : pb <= bound;
    if (!inA && !inB) return 0;
    if (inA && inB) {
        out[0] = b;
        return 1;
    }
    Gf_ShadeVertex c = crossing(a, b, (bound - pa) / (pb - pa), nv);
    // The crossing lies on the bound exactly, whatever rounding the fraction had.
    if (axis == 0) c.x = bound;
    else c.y = bound;
    out[0] = c;
    if (inB) {
        out[1] = b;
        return 2;
    }
    return 1;
}

Gf_ShadeFixedVertex toFixed(const Gf_ShadeVertex& p, int nv) {
    Gf_ShadeFixedVertex f;
    f.x = static_cast<int64_t>(std::floor(p.x * 65536.0 + 0.5));
    f.y = static_cast<int64_t>(std::floor(p.y * 65536.0 + 0.5));
    f.row = (f.y + 32768) >> 16;
    for (int k = 0; k < nv; ++k) f.v[k] = static_cast<int64_t>(p.v[k] * 65536.0 + 0.5);
    return f;
}

// A per-row step in 16.16. An edge of one row may be nearly flat and its step huge; that step
// is never taken, and the bound keeps it from overflowing.
int64_t rowStep(int64_t delta, int64_t dy) {
    constexpr double kLimit = 281474976710656.0;  // 2^48
    const double step = static_cast<double>(delta) * 65536.0 / static_cast<double>(dy);
    return static_cast<int64_t>(std::max(-kLimit, std::min(kLimit, step)));
}

unsigned char storeValue(int64_t v) {
    int64_t b = v >> 16;
    return static_cast<unsigned char>(b < 0 ? 0 : b > 255 ? 255 : b);
}

// Takes the next edge of a side that goes down at least one row; rows on one level are passed
// over. False when the side has reached the bottom (every edge of the polygon walked).
bool startEdge(Gf_ShadeEdge* edge, const Gf_ShadeFixedVertex* p, int count, int* at, int direction, int* edgesLeft,
               int nv) {
    while (*edgesLeft > 0) {
        int next = gf_NextShadeEdge(*at, count, direction);
        --*edgesLeft;
        if (p[next].row < p[*at].row) return false;  // climbing again: the other side owns the rest
        if (p[next].row > p[*at].row) {
            gf_ShadeEdgeSteps(edge, p[*at], p[next], nv);
            *at = next;
            return true;
        }
        *at = next;
    }
    return false;
}

}  // namespace

int gf_ClipShadeEdgeX(const Gf_ShadeVertex& a, const Gf_ShadeVertex& b, double bound, bool keepAbove, int nv,
                      Gf_ShadeVertex* out) {
    return clipEdge(a, b, 0, bound, keepAbove, nv, out);
}

int gf_ClipShadeEdgeY(const Gf_ShadeVertex& a, const Gf_ShadeVertex& b, double bound, bool keepAbove, int nv,
                      Gf_ShadeVertex* out) {
    return clipEdge(a, b, 1, bound, keepAbove, nv, out);
}

int gf_ClipShadePolygon(const Gf_ShadeVertex* in, int count, int axis, double bound, bool keepAbove, int nv,
                        Gf_ShadeVertex* out) {
    int n = 0;
    for (int i = 0; i < count && n + 2 <= GF_SHADE_MAX_CORNERS; ++i) {
        const Gf_ShadeVertex& a = in[i];
        const Gf_ShadeVertex& b = in[i + 1 == count ? 0 : i + 1];
        n += axis == 0 ? gf_ClipShadeEdgeX(a, b, bound, keepAbove, nv, out + n)
                       : gf_ClipShadeEdgeY(a, b, bound, keepAbove, nv, out + n);
    }
    return n;
}

int gf_NextShadeEdge(int i, int count, int direction) {
    if (direction > 0) return i + 1 == count ? 0 : i + 1;
    return i == 0 ? count - 1 : i - 1;
}

void gf_ShadeEdgeSteps(Gf_ShadeEdge* edge, const Gf_ShadeFixedVertex& a, const Gf_ShadeFixedVertex& b, int nv) {
    const int64_t rows = b.row - a.row;
    edge->rows = rows;
    if (rows <= 0) {
        edge->x = a.x + 32768;
        edge->dx = 0;
        for (int k = 0; k < nv; ++k) edge->v[k] = a.v[k], edge->dv[k] = 0;
        return;
    }
    // b lies at least one row centre below a, so dy > 0 and the first centre, at most one
    // pixel below a, is at a fraction t in (0, 1] of the way to b.
    const int64_t dy = b.y - a.y;
    const double t = static_cast<double>(a.row * 65536 + 32768 - a.y) / static_cast<double>(dy);
    edge->x = a.x + static_cast<int64_t>(t * static_cast<double>(b.x - a.x)) + 32768;
    edge->dx = rowStep(b.x - a.x, dy);
    for (int k = 0; k < nv; ++k) {
        edge->v[k] = a.v[k] + static_cast<int64_t>(t * static_cast<double>(b.v[k] - a.v[k]));
        edge->dv[k] = rowStep(b.v[k] - a.v[k], dy);
    }
}

void gf_FillShadeSpan(Gf_Pixmap* pixmap, int y, int64_t x0, int64_t x1, const int64_t* v0, const int64_t* v1,
                      int nv) {
    const int64_t width = x1 - x0;
    // An apex row has no width; it must not reach the division.
    if (width <= 0) return;
    if (y < pixmap->y || y >= static_cast<int64_t>(pixmap->y) + pixmap->height) return;
    const int64_t left = std::max<int64_t>(x0, pixmap->x);
    const int64_t right = std::min<int64_t>(x1, static_cast<int64_t>(pixmap->x) + pixmap->width);
    if (left >= right) return;
    const int n = pixmap->n;
    const int values = std::min(nv, n - 1);
    int64_t v[GF_SHADE_MAX_VALUES], step[GF_SHADE_MAX_VALUES];
    for (int k = 0; k < values; ++k) {
        step[k] = (v1[k] - v0[k]) / width;
        v[k] = v0[k] + step[k] * (left - x0);
    }
    unsigned char* p = pixmap->samples + static_cast<size_t>(y - pixmap->y) * pixmap->stride() +
                       static_cast<size_t>(left - pixmap->x) * static_cast<size_t>(n);
    for (int64_t x = left; x < right; ++x, p += n) {
        p[0] = 255;
        for (int k = 0; k < values; ++k) {
            p[1 + k] = storeValue(v[k]);
            v[k] += step[k];
        }
    }
}

void gf_FillShadeTriangle(int V, Gf_Pixmap* pixmap, const double* a, const double* b, const double* c) {
    if (!pixmap || !pixmap->samples || pixmap->n < 1 || V < 2) return;
    const int nv = std::min(V - 2, static_cast<int>(GF_SHADE_MAX_VALUES));
    Gf_ShadeVertex poly[GF_SHADE_MAX_CORNERS], work[GF_SHADE_MAX_CORNERS];
    const double* corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const double* s = corners[i];
        if (!std::isfinite(s[0]) || !std::isfinite(s[1])) return;
        poly[i].x = s[0];
        poly[i].y = s[1];
        for (int k = 0; k < nv; ++k) {
            double v = s[2 + k];
            poly[i].v[k] = !(v == v) ? 0.0 : std::max(-kValueLimit, std::min(kValueLimit, v));
        }
    }

    const double x0 = pixmap->x, y0 = pixmap->y;
    const double x1 = x0 + pixmap->width, y1 = y0 + pixmap->height;
    int count = 3;
    count = gf_ClipShadePolygon(poly, count, 0, x0, true, nv, work);
    count = gf_ClipShadePolygon(work, count, 0, x1, false, nv, poly);
    count = gf_ClipShadePolygon(poly, count, 1, y0, true, nv, work);
    count = gf_ClipShadePolygon(work, count, 1, y1, false, nv, poly);
    if (count < 3) return;
    // Corners far apart enough that their difference overflows clip to no number.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(poly[i].x) || !std::isfinite(poly[i].y)) return;

    Gf_ShadeFixedVertex p[GF_SHADE_MAX_CORNERS];
    int top = 0;
    for (int i = 0; i < count; ++i) {
        p[i] = toFixed(poly[i], nv);
        if (p[i].row < p[top].row) top = i;
    }

    Gf_ShadeEdge left, right;
    int at[2] = {top, top};
    int edgesLeft = count;
    if (!startEdge(&left, p, count, &at[0], -1, &edgesLeft, nv)) return;
    if (!startEdge(&right, p, count, &at[1], +1, &edgesLeft, nv)) return;
    int64_t y = p[top].row;
    for (;;) {
        const bool inOrder = left.x <= right.x;
        const Gf_ShadeEdge& a = inOrder ? left : right;
        const Gf_ShadeEdge& b = inOrder ? right : left;
        gf_FillShadeSpan(pixmap, static_cast<int>(y), (a.x - kEdgeSlack) >> 16, (b.x + kEdgeSlack) >> 16, a.v, b.v,
                         nv);
        ++y;
        for (Gf_ShadeEdge* e : {&left, &right}) {
            e->x += e->dx;
            for (int k = 0; k < nv; ++k) e->v[k] += e->dv[k];
            --e->rows;
        }
        if (left.rows <= 0 && !startEdge(&left, p, count, &at[0], -1, &edgesLeft, nv)) break;
        if (right.rows <= 0 && !startEdge(&right, p, count, &at[1], +1, &edgesLeft, nv)) break;
    }
}

// ---- drawing a shading -------------------------------------------------------------------------

namespace {

unsigned char toByte(double v) {
    double s = v * 255.0 + 0.5;
    if (!(s > 0)) return 0;
    if (s >= 255) return 255;
    return static_cast<unsigned char>(s);
}

// Colours converted elsewhere carry no coverage: an uncovered pixel's converted colour (white
// for CMYK 0 0 0 0) must not survive as colour without alpha.
void premultiply(Gf_Pixmap* p) {
    const int n = p->n;
    unsigned char* s = p->samples;
    for (size_t i = static_cast<size_t>(p->width) * static_cast<size_t>(p->height); i > 0; --i, s += n) {
        const unsigned a = s[0] + 1u;
        for (int k = 1; k < n; ++k) s[k] = static_cast<unsigned char>(s[k] * a >> 8);
    }
}

}  // namespace

Gf_Error* Pdf_Shade::drawMesh(const Gf_Matrix& ctm, const Pdf_ResourceR& outputSpace, Gf_Pixmap* target) const {
    if (!target || !target->samples || target->width <= 0 || target->height <= 0) return nullptr;
    auto* cs = colorSpace.cast<Pdf_ColorSpace>();
    if (!cs || !outputSpace) return nullptr;
    const int comps = useFunction ? 1 : components();
    if (comps < 1) return nullptr;
    const int V = comps + 2;

    Gf_Matrix m;
    matrix.concat(m, ctm);

    // Straight into the target only when it holds exactly coverage and this space's values.
    const bool direct = !useFunction && colorSpace == outputSpace && target->n == 1 + comps;
    Gf_Pixmap work;
    Gf_Pixmap* T = target;
    if (!direct) {
        if (Gf_Error* e = work.create(target->x, target->y, target->width, target->height, 1 + comps)) return e;
        T = &work;
    }
    T->clear(0);

    const size_t perTriangle = static_cast<size_t>(V) * 3;
    const size_t triangles = std::min(static_cast<size_t>(triangleCount < 0 ? 0 : triangleCount),
                                      mesh.size() / perTriangle);
    double corner[3][GF_SHADE_MAX_VALUES + 2];
    for (size_t t = 0; t < triangles; ++t) {
        const double* src = mesh.data() + t * perTriangle;
        for (int i = 0; i < 3; ++i, src += V) {
            Gf_Point p = m.transformPoint(src[0], src[1]);
            corner[i][0] = p.x;
            corner[i][1] = p.y;
            for (int k = 0; k < comps; ++k) corner[i][2 + k] = src[2 + k] * 255.0;
        }
        gf_FillShadeTriangle(V, T, corner[0], corner[1], corner[2]);
    }
    if (direct) return nullptr;

    const int n = target->n;
    const size_t pixels = static_cast<size_t>(target->width) * static_cast<size_t>(target->height);
    if (useFunction) {
        // The function's colours in the output space, one row of bytes per table entry.
        unsigned char table[kTableSize][3] = {};
        const int outComps = std::min(3, std::max(0, outputSpace.cast<Pdf_ColorSpace>()
                                                         ? outputSpace.cast<Pdf_ColorSpace>()->components()
                                                         : 0));
        for (int i = 0; i < kTableSize; ++i) {
            double converted[Pdf_ColorSpace::kMaxComponents] = {};
            cs->convertColor(outputSpace, colorTable[i], converted);
            for (int k = 0; k < outComps; ++k) table[i][k] = toByte(converted[k]);
        }
        const unsigned char* s = work.samples;
        unsigned char* d = target->samples;
        if (n == 4) {
            for (size_t i = 0; i < pixels; ++i, s += 2, d += 4) {
                const unsigned cov = s[0];
                const unsigned char* c = table[s[1]];
                d[0] = static_cast<unsigned char>(cov);
                for (int k = 0; k < 3; ++k) d[1 + k] = static_cast<unsigned char>((c[k] + 1u) * cov >> 8);
            }
        } else if (n == 1) {
            for (size_t i = 0; i < pixels; ++i, s += 2, ++d)
                *d = static_cast<unsigned char>((table[s[1]][0] + 1u) * s[0] >> 8);
        }
        return nullptr;
    }

    if (n == 1) {
        // A one-byte target gets coverage times gray: the values go through a two-component
        // pixmap first, never straight into the one byte per pixel.
        Gf_Pixmap gray;
        const Gf_Pixmap* g = &work;
        if (!(colorSpace == outputSpace && work.n == 2)) {
            if (Gf_Error* e = gray.create(target->x, target->y, target->width, target->height, 2)) return e;
            gray.clear(0);
            cs->convertPixmap(outputSpace, &work, &gray);
            g = &gray;
        }
        const unsigned char* s = g->samples;
        unsigned char* d = target->samples;
        for (size_t i = 0; i < pixels; ++i, s += 2, ++d) *d = static_cast<unsigned char>((s[1] + 1u) * s[0] >> 8);
        return nullptr;
    }
    cs->convertPixmap(outputSpace, &work, target);
    premultiply(target);
    return nullptr;
}
