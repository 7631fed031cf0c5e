#include "render/render_path.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include "content/displaytree.h"
#include "render/renderer.h"
#include "resources/colorspace.h"

// A rule too thin to show is widened to the thinnest line a pen draws.
static_assert(Gf_PathNode::kMinRectangleSide == kGfMinLineWidth);

namespace {

using Rasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;
using PixfmtNormal = agg::pixfmt_argb32_pre;
using PixfmtBlend = agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_rgba_pre<agg::rgba8, agg::order_argb>,
                                                  agg::rendering_buffer>;

bool isEmpty(const Gf_IRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// A rasteriser for one path. AGG's clipper keeps the last point and its clip flags between
// paths, so a rasteriser shared across paths would start a path that begins without a move
// from another path's point, judged against another path's box.
void configure(Rasterizer& ras, const Gf_IRect& box, bool evenOdd) {
    ras.clip_box(0, 0, box.x1 - box.x0, box.y1 - box.y0);
    ras.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
}

double pin(double v) {
    if (!(v == v)) return 0;
    return std::max(-kGfAggCoordLimit, std::min(kGfAggCoordLimit, v));
}

// The last stage before the rasteriser: whatever the converters before it computed, only
// finite coordinates within AGG's range go on. A vertex that is not a number repeats the one
// before it (a segment of no length), an infinite one is pinned.
template <class Source>
class FiniteVertices {
public:
    explicit FiniteVertices(Source& source) : source_(source) {}
    void rewind(unsigned id) {
        source_.rewind(id);
        lastX_ = lastY_ = 0;
    }
    unsigned vertex(double* x, double* y) {
        const unsigned cmd = source_.vertex(x, y);
        if (!agg::is_vertex(cmd)) return cmd;
        if (*x != *x || *y != *y) {
            *x = lastX_;
            *y = lastY_;
        } else {
            *x = pin(*x);
            *y = pin(*y);
        }
        lastX_ = *x;
        lastY_ = *y;
        return cmd;
    }

private:
    Source& source_;
    double lastX_ = 0, lastY_ = 0;
};

template <class Source>
void addPath(Rasterizer& ras, Source& source) {
    FiniteVertices<Source> finite(source);
    ras.add_path(finite);
}

// The matrix to the device (and on to the box's corner), pinning what comes out so that AGG
// only ever sees finite, bounded coordinates.
struct DeviceTransform {
    Gf_Matrix m;
    void transform(double* x, double* y) const {
        const double tx = m.a * *x + m.c * *y + m.e;
        const double ty = m.b * *x + m.d * *y + m.f;
        *x = pin(tx);
        *y = pin(ty);
    }
};

// The user-space region that the box (widened by margin) covers under m; the infinite marker
// when m cannot be inverted, so that nothing is left out.
Gf_Rect userRegion(const Gf_Matrix& m, const Gf_IRect& box, double margin) {
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return gf_InfiniteRect;
    Gf_Matrix inv;
    m.invert(inv);
    if (!gf_MatrixIsFinite(inv)) return gf_InfiniteRect;
    const Gf_Rect device(box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin, 0);
    return inv.transformRect(device);
}

size_t coordsOf(int op) { return op == Gf_PathNode::MoveTo || op == Gf_PathNode::LineTo ? 2 : op == Gf_PathNode::CurveTo ? 6 : 0; }

// A rendering buffer over the part of a pixmap that starts at the box's corner.
agg::rendering_buffer bufferAt(const Gf_Pixmap* p, const Gf_IRect& box) {
    unsigned char* start = p->samples + static_cast<size_t>(box.y0 - p->y) * p->stride() +
                           static_cast<size_t>(box.x0 - p->x) * static_cast<size_t>(p->n);
    return agg::rendering_buffer(start, static_cast<unsigned>(box.x1 - box.x0), static_cast<unsigned>(box.y1 - box.y0),
                                 static_cast<int>(p->stride()));
}

template <class Pixfmt, class Color>
void renderScanlines(Rasterizer& ras, Pixfmt& pixf, const Gf_Pixmap* mask, const Gf_IRect& box, const Color& c) {
    agg::renderer_base<Pixfmt> base(pixf);
    if (mask) {
        agg::rendering_buffer mbuf = bufferAt(mask, box);
        agg::alpha_mask_gray8 amask(mbuf);
        agg::scanline_u8_am<agg::alpha_mask_gray8> sl(amask);
        agg::render_scanlines_aa_solid(ras, sl, base, c);
    } else {
        agg::scanline_u8 sl;
        agg::render_scanlines_aa_solid(ras, sl, base, c);
    }
}

// Draws what the rasteriser holds into target within box.
void paint(Rasterizer& ras, Gf_Pixmap* target, const Gf_Pixmap* mask, const Gf_IRect& box, const unsigned char* colour,
           int blend) {
    agg::rendering_buffer buf = bufferAt(target, box);
    if (target->n == 1) {
        agg::pixfmt_gray8 pixf(buf);
        renderScanlines(ras, pixf, mask, box, agg::gray8(colour[0], 255));
        return;
    }
    if (target->n != 4) return;
    agg::rgba8 c(colour[1], colour[2], colour[3], colour[0]);
    c.premultiply();
    if (blend == GF_BLEND_MULTIPLY) {
        PixfmtBlend pixf(buf, agg::comp_op_multiply);
        renderScanlines(ras, pixf, mask, box, c);
    } else {
        PixfmtNormal pixf(buf);
        renderScanlines(ras, pixf, mask, box, c);
    }
}

// The box narrowed to the target and the mask, so that every buffer above lies inside its
// pixmap.
Gf_IRect drawableBox(Gf_IRect box, const Gf_Pixmap* target, const Gf_Pixmap* mask) {
    box.intersect(target->extent());
    if (mask) box.intersect(mask->extent());
    return box;
}

}  // namespace

// ---- handing paths to AGG -----------------------------------------------------------------------

void gf_AddPathSegmentsToAgg(Gf_AggPath& storage, const std::vector<double>& v, size_t first, size_t end) {
    end = std::min(end, v.size());
    for (size_t i = first; i < end;) {
        const int op = static_cast<int>(v[i]);
        const size_t coords = coordsOf(op);
        if (op < 0 || op > 3 || v[i] != op) {
            ++i;  // not an opcode: a single value, skipped
            continue;
        }
        if (i + coords >= end && coords) break;
        switch (op) {
        case Gf_PathNode::MoveTo: storage.move_to(v[i + 1], v[i + 2]); break;
        case Gf_PathNode::LineTo: storage.line_to(v[i + 1], v[i + 2]); break;
        case Gf_PathNode::CurveTo: storage.curve4(v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5], v[i + 6]); break;
        default: storage.close_polygon(); break;
        }
        i += 1 + coords;
    }
}

void gf_PathToAgg(const Gf_PathNode* path, const Gf_Matrix& m, const Gf_IRect& clip, Gf_AggPath& storage,
                  double leastSide) {
    const Gf_Rect region = userRegion(m, clip, 10);
    const bool cull = !region.isInfinite();
    std::vector<double> widened;
    const std::vector<double>& v = path->drawnPath(m, widened, leastSide);
    size_t start = 0;
    bool open = false;
    Gf_Rect box;
    double curX = 0, curY = 0, subX = 0, subY = 0;
    auto finish = [&](size_t end) {
        if (!open) return;
        open = false;
        if (cull) {
            Gf_Rect r(box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1, 0);
            r.intersect(region);
            if (!(r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0)) return;
        }
        // A sub-path that begins without a move (after a close, or in damaged content) starts
        // at the current point, not wherever the storage's last kept sub-path ended.
        if (start < end && v[start] != Gf_PathNode::MoveTo) storage.move_to(subX, subY);
        gf_AddPathSegmentsToAgg(storage, v, start, end);
    };
    auto include = [&](double x, double y) {
        if (!open) {
            open = true;
            box = Gf_Rect(curX, curY, curX, curY, 0);
            subX = curX;
            subY = curY;
        }
        gf_IncludePoint(&box, x, y);
    };
    for (size_t i = 0; i < v.size();) {
        const int op = static_cast<int>(v[i]);
        if (op < 0 || op > 3 || v[i] != op) {
            ++i;
            continue;
        }
        const size_t coords = coordsOf(op);
        if (coords && i + coords >= v.size()) break;
        switch (op) {
        case Gf_PathNode::MoveTo:
            finish(i);
            start = i;
            curX = subX = v[i + 1];
            curY = subY = v[i + 2];
            open = true;
            box = Gf_Rect(curX, curY, curX, curY, 0);
            break;
        case Gf_PathNode::LineTo:
            if (!open) start = i;
            include(v[i + 1], v[i + 2]);
            curX = v[i + 1];
            curY = v[i + 2];
            break;
        case Gf_PathNode::CurveTo:
            if (!open) start = i;
            include(v[i + 1], v[i + 2]);
            include(v[i + 3], v[i + 4]);
            include(v[i + 5], v[i + 6]);
            curX = v[i + 5];
            curY = v[i + 6];
            break;
        default:
            if (!open) start = i;
            include(curX, curY);
            finish(i + 1);
            start = i + 1;
            // A close returns to the sub-path's start.
            curX = subX;
            curY = subY;
            break;
        }
        i += 1 + coords;
    }
    finish(v.size());
}

void gf_StrokePathToAgg(const Gf_PathNode* path, const Gf_Matrix& m, const Gf_IRect& clip, Gf_AggPath& storage,
                        double leastSide) {
    const Gf_Rect region = userRegion(m, clip, 0);
    const bool cull = !region.isInfinite();
    auto meets = [&](double xa, double ya, double xb, double yb) {
        return !cull || region.intersectsSegment(xa, ya, xb, yb);
    };
    std::vector<double> widened;
    const std::vector<double>& v = path->drawnPath(m, widened, leastSide);
    double curX = 0, curY = 0, startX = 0, startY = 0;
    double lastX = 0, lastY = 0;
    bool haveLast = false, leftOut = false;
    auto from = [&]() {
        if (!haveLast || lastX != curX || lastY != curY) storage.move_to(curX, curY);
    };
    for (size_t i = 0; i < v.size();) {
        const int op = static_cast<int>(v[i]);
        if (op < 0 || op > 3 || v[i] != op) {
            ++i;
            continue;
        }
        const size_t coords = coordsOf(op);
        if (coords && i + coords >= v.size()) break;
        const double* p = &v[i + 1];
        switch (op) {
        case Gf_PathNode::MoveTo:
            curX = startX = p[0];
            curY = startY = p[1];
            storage.move_to(curX, curY);
            lastX = curX;
            lastY = curY;
            haveLast = true;
            leftOut = false;
            break;
        case Gf_PathNode::LineTo:
            if (meets(curX, curY, p[0], p[1])) {
                from();
                storage.line_to(p[0], p[1]);
                lastX = p[0];
                lastY = p[1];
                haveLast = true;
            } else {
                leftOut = true;
            }
            curX = p[0];
            curY = p[1];
            break;
        case Gf_PathNode::CurveTo:
            if (meets(curX, curY, p[0], p[1]) || meets(p[0], p[1], p[2], p[3]) || meets(p[2], p[3], p[4], p[5]) ||
                meets(curX, curY, p[4], p[5])) {
                from();
                storage.curve4(p[0], p[1], p[2], p[3], p[4], p[5]);
                lastX = p[4];
                lastY = p[5];
                haveLast = true;
            } else {
                leftOut = true;
            }
            curX = p[4];
            curY = p[5];
            break;
        default:
            if (meets(curX, curY, startX, startY)) {
                if (!leftOut) {
                    storage.close_polygon();
                } else {
                    from();
                    storage.line_to(startX, startY);
                }
                lastX = startX;
                lastY = startY;
                haveLast = true;
            }
            curX = startX;
            curY = startY;
            break;
        }
        i += 1 + coords;
    }
}

// ---- rasterising --------------------------------------------------------------------------------

void gf_RasterizePathRule(Gf_Pixmap* target, const Gf_Pixmap* mask, const Gf_PathNode* path, const Gf_Matrix& m,
                          Gf_IRect box, const unsigned char* colour, int blend, bool evenOdd, double leastSide) {
    if (!target || !path) return;
    box = drawableBox(box, target, mask);
    if (isEmpty(box)) return;
    Gf_AggPath storage;
    gf_PathToAgg(path, m, box, storage, leastSide);
    if (storage.total_vertices() == 0) return;
    DeviceTransform t{m};
    t.m.e -= box.x0;
    t.m.f -= box.y0;
    agg::conv_transform<Gf_AggPath, DeviceTransform> device(storage, t);
    agg::conv_curve<agg::conv_transform<Gf_AggPath, DeviceTransform>> flat(device);
    Rasterizer ras;
    configure(ras, box, evenOdd);
    addPath(ras, flat);
    paint(ras, target, mask, box, colour, blend);
}

void gf_RasterizePath(Gf_Pixmap* target, const Gf_Pixmap* mask, const Gf_PathNode* path, const Gf_Matrix& m,
                      Gf_IRect box, const unsigned char* colour, int blend, double leastSide) {
    gf_RasterizePathRule(target, mask, path, m, box, colour, blend, path && path->evenOddFlag, leastSide);
}

bool gf_PathIsSingleRectangle(const Gf_PathNode* path, const Gf_Matrix& m, double leastSide) {
    std::vector<double> widened;
    const std::vector<double>& v = path->drawnPath(m, widened, leastSide);
    double xs[5], ys[5];
    int points = 0;
    bool closed = false;
    for (size_t i = 0; i < v.size();) {
        const int op = static_cast<int>(v[i]);
        if (closed) return false;  // anything after the close is a second figure
        if (op == Gf_PathNode::MoveTo) {
            if (points != 0 || i + 2 >= v.size()) return false;
        } else if (op == Gf_PathNode::LineTo) {
            if (points == 0 || points >= 5 || i + 2 >= v.size()) return false;
        } else if (op == Gf_PathNode::ClosePath) {
            closed = true;
            ++i;
            continue;
        } else {
            return false;
        }
        xs[points] = v[i + 1];
        ys[points] = v[i + 2];
        ++points;
        i += 3;
    }
    if (points == 5) {
        if (xs[4] != xs[0] || ys[4] != ys[0]) return false;
        points = 4;
    }
    if (points != 4) return false;
    // Each edge, the closing one too, keeps x or keeps y, and they alternate.
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        const bool keepsX = xs[k] == xs[n], keepsY = ys[k] == ys[n];
        if (!keepsX && !keepsY) return false;
    }
    return (xs[0] == xs[1]) != (xs[1] == xs[2]) || (ys[0] == ys[1]) != (ys[1] == ys[2]);
}

// ---- the renderer's path operations ---------------------------------------------------------------

namespace {

Gf_IRect pathBox(Gf_PathNode* path, const Gf_Matrix& m, const Gf_IRect& clip) {
    Gf_Rect r = path->bounds(m);
    return gf_IntersectIRect(gf_RoundRect(r.x0, r.y0, r.x1, r.y1), clip);
}

unsigned char truncAlpha(double a) {
    if (!(a > 0)) return 0;
    if (a >= 1) return 255;
    return static_cast<unsigned char>(a * 255);
}

// The device length of a user-space length along the path. Under a matrix that keeps axes it
// is how far across the corner (L, L) lands once mapped; under rotation or skew that corner
// collapses (a 45-degree turn maps (L, L) straight up), so the mean scale is used.
double deviceLength(double len, const Gf_Matrix& m) {
    if (m.isRectilinear()) return std::fabs(len * (m.a + m.c));
    return std::fabs(len) * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
}

// An upper bound of the device length of the path as the content gave it: lines, and the
// control polygons of curves.
double deviceLengthOfPath(const Gf_PathNode* path, const Gf_Matrix& m) {
    const std::vector<double>& v = path->path;
    double total = 0, cx = 0, cy = 0, sx = 0, sy = 0;
    auto step = [&](double x, double y) {
        const Gf_Point a = m.transformPoint(cx, cy), b = m.transformPoint(x, y);
        total += std::hypot(b.x - a.x, b.y - a.y);
        cx = x;
        cy = y;
    };
    for (size_t i = 0; i < v.size();) {
        const int op = static_cast<int>(v[i]);
        const size_t coords = coordsOf(op);
        if (op < 0 || op > 3 || v[i] != op) {
            ++i;
            continue;
        }
        if (coords && i + coords >= v.size()) break;
        if (op == Gf_PathNode::MoveTo) {
            cx = sx = v[i + 1];
            cy = sy = v[i + 2];
        } else if (op == Gf_PathNode::LineTo) {
            step(v[i + 1], v[i + 2]);
        } else if (op == Gf_PathNode::CurveTo) {
            step(v[i + 1], v[i + 2]);
            step(v[i + 3], v[i + 4]);
            step(v[i + 5], v[i + 6]);
        } else {
            step(sx, sy);
        }
        i += 1 + coords;
    }
    return total;
}

template <class Source>
void setStroke(agg::conv_stroke<Source>& s, const Pdf_StrokeState& st, double width) {
    s.width(width);
    s.line_cap(st.lineCap == 0 ? agg::butt_cap : agg::round_cap);
    switch (st.lineJoin) {
    case 0: s.line_join(agg::miter_join); break;
    case 2: s.line_join(agg::bevel_join); break;
    default: s.line_join(agg::round_join); break;
    }
    s.miter_limit(st.miterLimit);
}

// Strokes src (dashed first when there are dashes, then carried by toPen, when given, to where
// the pen is a circle of the width) and hands the outline to sink.
template <class Source, class Sink>
void strokeThrough(Source& src, const Pdf_StrokeState& st, double width, const std::vector<double>& dashes,
                   double phase, double approximationScale, const DeviceTransform* toPen, Sink&& sink) {
    auto stroked = [&](auto& path) {
        using Path = std::remove_reference_t<decltype(path)>;
        if (!toPen) {
            agg::conv_stroke<Path> stroke(path);
            setStroke(stroke, st, width);
            stroke.approximation_scale(approximationScale);
            sink(stroke);
            return;
        }
        DeviceTransform carry = *toPen;
        agg::conv_transform<Path, DeviceTransform> carried(path, carry);
        agg::conv_stroke<agg::conv_transform<Path, DeviceTransform>> stroke(carried);
        setStroke(stroke, st, width);
        stroke.approximation_scale(approximationScale);
        sink(stroke);
    };
    if (dashes.empty()) {
        stroked(src);
        return;
    }
    agg::conv_dash<Source> dashed(src);
    for (size_t k = 0; k + 1 < dashes.size(); k += 2) dashed.add_dash(dashes[k], dashes[k + 1]);
    dashed.dash_start(phase);
    stroked(dashed);
}

// Scales that differ by less than this fraction are one scale: the pen stays a circle.
constexpr double kUniformTolerance = 1e-3;

// The longest and the shortest device length that one unit of user space takes under m (the
// singular values of its linear part); both 0 when they cannot be computed.
void penScales(const Gf_Matrix& m, double* longest, double* shortest) {
    const double t = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
    const double det = std::fabs(m.a * m.d - m.b * m.c);
    const double disc = std::sqrt(std::max(0.0, (t - 2 * det) * (t + 2 * det)));
    *longest = std::sqrt((t + disc) / 2);
    *shortest = *longest > 0 ? det / *longest : 0;
    if (!std::isfinite(*longest) || !std::isfinite(*shortest)) *longest = *shortest = 0;
}

// The matrix that carries the pen to the device: m's linear part with each of its scales (the
// axes of the ellipse that a unit circle becomes) raised to at least least, the axes kept, and
// m's translation. The path itself goes through m; only the pen is widened.
Gf_Matrix widenedPen(const Gf_Matrix& m, double longest, double shortest, double least) {
    if (!(shortest < least)) return m;
    // Column form: device = A user, A = [[a, c], [b, d]]. The user-space direction that A
    // shortens most is the eigenvector of A^T A for its smaller eigenvalue.
    const double p = m.a * m.a + m.b * m.b, q = m.a * m.c + m.b * m.d, r = m.c * m.c + m.d * m.d;
    const double big = longest * longest;
    // (q, big - p) and (big - r, q) both lie along the long direction; the longer is the sounder.
    double lx = q, ly = big - p;
    if (std::hypot(big - r, q) > std::hypot(lx, ly)) {
        lx = big - r;
        ly = q;
    }
    double len = std::hypot(lx, ly);
    if (!(len > 0)) {
        lx = 1;
        ly = 0;
        len = 1;
    }
    lx /= len;
    ly /= len;
    // Long (v1) and short (v2) user directions, and where A sends them: u_i = A v_i / s_i.
    const double v1x = lx, v1y = ly, v2x = -ly, v2y = lx;
    double u1x = (m.a * v1x + m.c * v1y), u1y = (m.b * v1x + m.d * v1y);
    const double n1 = std::hypot(u1x, u1y);
    if (n1 > 0) {
        u1x /= n1;
        u1y /= n1;
    } else {
        u1x = 1;
        u1y = 0;
    }
    double u2x = (m.a * v2x + m.c * v2y), u2y = (m.b * v2x + m.d * v2y);
    const double n2 = std::hypot(u2x, u2y);
    if (n2 > 1e-12 * n1) {
        u2x /= n2;
        u2y /= n2;
    } else {
        // A has collapsed the short direction: any device direction square to the long one.
        u2x = -u1y;
        u2y = u1x;
    }
    // A + (s' - s) u v^T for each axis raised.
    Gf_Matrix w = m;
    auto raise = [&w](double ux, double uy, double vx, double vy, double by) {
        w.a += by * ux * vx;
        w.c += by * ux * vy;
        w.b += by * uy * vx;
        w.d += by * uy * vy;
    };
    raise(u2x, u2y, v2x, v2y, least - shortest);
    if (longest < least) raise(u1x, u1y, v1x, v1y, least - longest);
    return w;
}

}  // namespace

Gf_Error* Gf_Renderer::fillPath(Gf_PathNode* path, Gf_Matrix m) {
    const Gf_IRect b = pathBox(path, m, clipBox);
    if (isEmpty(b)) return nullptr;
    const Pdf_Material& fill = fillOf(path->fillMaterial);
    if (fill.kind != Pdf_Material::Pattern && fill.kind != Pdf_Material::Shade) {
        unsigned char colour[1 + Pdf_ColorSpace::kMaxComponents] = {};
        colour[0] = truncAlpha(fillAlpha);
        if (auto* cs = fill.colorSpace.cast<Pdf_ColorSpace>()) cs->convertColorToBytes(outputSpace, fill.values, colour + 1);
        gf_RasterizePath(target, clipMask, path, m, b, colour, blendMode, leastRectangleSide);
        return nullptr;
    }
    Gf_PixmapRef coverage;
    if (gf_NewPixmapBox(coverage.out(), b.x0, b.y0, b.x1, b.y1, 1)) return nullptr;
    coverage->clear(0);
    const unsigned char value = truncAlpha(fillAlpha);
    gf_RasterizePath(coverage.get(), nullptr, path, m, b, &value, GF_BLEND_NORMAL, leastRectangleSide);
    MaskedTarget saved;
    openMaskedTarget(saved, path, m);
    if (saved.opened || !clipMask) {
        blendMode = GF_BLEND_NORMAL;
        paintMaterial(fill, coverage.get(), m);
    }
    closeMaskedTarget(saved);
    return nullptr;
}

Gf_Error* Gf_Renderer::strokePath(Gf_PathNode* path, Gf_Matrix m) {
    Gf_IRect b = pathBox(path, m, clipBox);
    if (clipMask) b = gf_IntersectIRect(b, clipMask->extent());
    if (isEmpty(b)) return nullptr;
    const Pdf_StrokeState& st = path->stroke;

    Gf_AggPath storage;
    gf_StrokePathToAgg(path, m, b, storage, leastRectangleSide);
    if (storage.total_vertices() == 0) return nullptr;

    // The pen is the line width's circle in user space carried to the device. Under a scale
    // that is the same in every direction it stays a circle and is stroked in device space;
    // under one that stretches it is an ellipse, and the path is stroked in user space and
    // the outline transformed. Where an axis of the ellipse is narrower on the device than the
    // minimum, that axis alone is widened to it, so that hairlines stay hairlines and a pen
    // narrow one way keeps its width the other.
    double longest = 0, shortest = 0;
    penScales(m, &longest, &shortest);
    const bool uniform = !(longest - shortest > kUniformTolerance * longest);
    const double lineWidth = std::fabs(st.lineWidth);
    const bool userPen = !uniform && std::isfinite(lineWidth) && lineWidth > 0 && longest > 0;
    // AGG's round joins walk the whole circle of the pen: a pen far wider than the drawing
    // area only costs time.
    const double diagonal = std::hypot(double(clipBox.x1 - clipBox.x0), double(clipBox.y1 - clipBox.y0));
    const double widest = std::max(2 * diagonal, kGfMinLineWidth);
    double width;
    Gf_Matrix pen = m;  // carries the stroked outline to the device
    if (userPen) {
        width = std::min(lineWidth, widest / longest);
        pen = widenedPen(m, longest, shortest, kGfMinLineWidth / width);
    } else {
        if (uniform) {
            width = lineWidth * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
        } else {
            const Gf_Rect square = m.transformRect(Gf_Rect(0, 0, st.lineWidth, st.lineWidth, 0));
            width = square.x1 - square.x0;
        }
        if (!(width >= kGfMinLineWidth)) width = kGfMinLineWidth;
        width = std::min(width, widest);
    }

    // Dashes, (on, off) pairs, and the phase, in the units the pen strokes in (device units, or
    // user units for a stretched pen); none when the pattern cannot be drawn as dashes.
    std::vector<double> dashes;
    double phase = 0;
    const Pdf_DashArray& dash = st.dash;
    if (dash.count > 0 && dash.values) {
        // An array of odd length is used as if written twice, so that its values take turns
        // being dashes and gaps.
        const int count = dash.count % 2 ? 2 * dash.count : dash.count;
        bool valid = true, anyGap = false;
        double period = 0, userPeriod = 0;
        for (int k = 0; k < count; ++k) {
            const double user = dash.values[k % dash.count];
            if (!std::isfinite(user) || user < 0) valid = false;
            double len = userPen ? user : deviceLength(user, m);
            if (!std::isfinite(len)) valid = false;
            if (k % 2 == 0 && len == 0) len = userPen ? 0.1 / longest : 0.1;
            if (k % 2 == 1 && len > 0) anyGap = true;
            period += len;
            userPeriod += user;
            dashes.push_back(len);
        }
        const double pathLength = userPen ? deviceLengthOfPath(path, Gf_Matrix()) : deviceLengthOfPath(path, m);
        if (!valid || !anyGap || !(period > 0) || pathLength / period * (count / 2) > kGfMaxDashes) {
            dashes.clear();
        } else if (std::isfinite(dash.phase) && userPeriod > 0) {
            // The phase is how far into the pattern the first dash starts; a phase beyond one
            // period (or below 0) is the same place one period on.
            double p = std::fmod(dash.phase, userPeriod);
            if (p < 0) p += userPeriod;
            phase = userPen ? p : deviceLength(p, m);
            phase = std::fmod(phase, period);
            if (!(phase >= 0)) phase = 0;
        }
    }

    unsigned char colour[4] = {};
    const Pdf_Material& sm = strokeOf(path->strokeMaterial);
    // A stroke painted with a pattern or a shading is that paint seen through the stroke's
    // outline, as a fill with one is through the path's.
    const bool material = sm.kind == Pdf_Material::Pattern || sm.kind == Pdf_Material::Shade;
    double values[Pdf_ColorSpace::kMaxComponents] = {};
    if (auto* cs = sm.colorSpace.cast<Pdf_ColorSpace>(); cs && !material) cs->convertColor(outputSpace, sm.values, values);
    const Gf_Pixmap* mask = material ? nullptr : clipMask;
    if (material) {
        colour[0] = static_cast<unsigned char>(std::clamp(target->n == 1 ? 1.0 : strokeAlpha, 0.0, 1.0) * 255 + 0.5);
    } else if (target->n == 1) {
        // A Type 3 glyph's procedure strokes without a colour of its own: its strokes are shape.
        colour[0] = sm.kind == Pdf_Material::None || shapeOnly
                        ? 255
                        : static_cast<unsigned char>(std::clamp(values[0], 0.0, 1.0) * 255 + 0.5);
        mask = nullptr;  // one-component strokes are limited by the mask's extent only
    } else {
        colour[0] = static_cast<unsigned char>(std::clamp(strokeAlpha, 0.0, 1.0) * 255 + 0.5);
        for (int k = 0; k < 3; ++k) colour[1 + k] = static_cast<unsigned char>(std::clamp(values[k], 0.0, 1.0) * 255 + 0.5);
    }

    Gf_PixmapRef coverage;
    if (material) {
        if (gf_NewPixmapBox(coverage.out(), b.x0, b.y0, b.x1, b.y1, 1)) return nullptr;
        coverage->clear(0);
    }
    Gf_Pixmap* into = material ? coverage.get() : target;
    const Gf_IRect box = drawableBox(b, into, mask);
    if (isEmpty(box)) return nullptr;
    DeviceTransform t{m};
    t.m.e -= box.x0;
    t.m.f -= box.y0;
    Rasterizer ras;
    configure(ras, box, false);
    if (userPen) {
        // Flattened and dashed in user space, finely enough for the device; stroked where the
        // pen is a circle (the path carried there by m and back by the inverse of the pen's
        // matrix), and the outline carried to the device by the pen's matrix.
        agg::conv_curve<Gf_AggPath> flat(storage);
        flat.approximation_scale(longest);
        Gf_Matrix back;
        pen.invert(back);
        DeviceTransform toPen{Gf_Matrix()};
        m.concat(toPen.m, back);
        DeviceTransform fromPen{pen};
        fromPen.m.e -= box.x0;
        fromPen.m.f -= box.y0;
        double penLongest = 0, penShortest = 0;
        penScales(pen, &penLongest, &penShortest);
        strokeThrough(flat, st, width, dashes, phase, penLongest, &toPen, [&](auto& outline) {
            agg::conv_transform<std::remove_reference_t<decltype(outline)>, DeviceTransform> device(outline, fromPen);
            addPath(ras, device);
        });
    } else {
        using Device = agg::conv_transform<Gf_AggPath, DeviceTransform>;
        Device device(storage, t);
        agg::conv_curve<Device> flat(device);
        strokeThrough(flat, st, width, dashes, phase, 1.0, nullptr, [&](auto& outline) { addPath(ras, outline); });
    }
    paint(ras, into, mask, box, colour, GF_BLEND_NORMAL);
    if (!material) return nullptr;
    MaskedTarget saved;
    openMaskedTarget(saved, path, m);
    if (saved.opened || !clipMask) {
        const int savedBlend = blendMode;
        blendMode = GF_BLEND_NORMAL;
        paintMaterial(sm, coverage.get(), m);
        blendMode = savedBlend;
    }
    closeMaskedTarget(saved);
    return nullptr;
}

Gf_Error* Gf_Renderer::clipPath(Gf_PathNode* path, Gf_Matrix m) {
    const Gf_IRect b = pathBox(path, m, clipBox);
    clipBox = b;
    if (isEmpty(b)) return nullptr;
    // One axis-aligned rectangle under a matrix that keeps axes is its own box.
    if (gf_PathIsSingleRectangle(path, m, leastRectangleSide) && m.isRectilinear()) return nullptr;
    Gf_Pixmap* mask = nullptr;
    if (gf_NewPixmapBox(&mask, b.x0, b.y0, b.x1, b.y1, 1)) return nullptr;
    mask->clear(0);
    const unsigned char full = 255;
    gf_RasterizePathRule(mask, nullptr, path, m, b, &full, GF_BLEND_NORMAL, path->clipEvenOdd != 0, leastRectangleSide);
    if (clipMask) gf_ApplyMaskPixmap(clipMask, mask);
    gf_DropPixmap(clipMask);
    clipMask = mask;
    return nullptr;
}
