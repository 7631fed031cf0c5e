#include "render/render_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "content/displaytree.h"
#include "render/jobs.h"
#include "render/renderer.h"
#include "render/scale.h"
#include "resources/colorspace.h"
#include "resources/image.h"

namespace {

bool isEmpty(const Gf_IRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// x / 255 rounded, by shifts.
inline int div255(int x) { return ((x + 128) + ((x + 128) >> 8)) >> 8; }

int roundedLength(double x, double y) {
    const double len = std::hypot(x, y) + 0.5;
    if (!(len < 2147483647.0)) return len == len ? 2147483647 : 0;
    return static_cast<int>(len);
}

unsigned char alphaByte(double alpha) {
    if (!(alpha > 0)) return 0;
    if (alpha >= 1) return 255;
    return static_cast<unsigned char>(alpha * 255);
}

// A double pinned to a range before it becomes an integer.
int64_t fixedOf(double v, double limit) {
    if (!(v == v)) return 0;
    v = std::max(-limit, std::min(limit, v));
    return static_cast<int64_t>(v);
}

const double kTiny = 1.1920928955078125e-07;  // 2^-23

// Images of more samples than this that are drawn reduced are converted after the reduction.
constexpr int64_t kConvertAfterScaling = int64_t{1} << 22;

// One device pixel d under the source sample sp (n bytes each, alpha first): coverage painted
// with colour for an image mask, else the sample composited with the alpha.
inline void blendPixel(unsigned char* d, const unsigned char* sp, int n, const unsigned char* colour, int alpha) {
    if (colour) {
        const int sm = sp[0];
        const int tt = colour[0] * (sm + (sm >> 7)) >> 8;
        d[0] = static_cast<unsigned char>(((255 - d[0]) * tt + d[0] * 256) >> 8);
        for (int k = 1; k < n; ++k) d[k] = static_cast<unsigned char>(((colour[k] - d[k]) * tt + d[k] * 256) >> 8);
    } else if (alpha == 255 && sp[0] == 255) {
        // An opaque sample over anything is the sample.
        std::memcpy(d, sp, static_cast<size_t>(n));
    } else if (alpha == 255) {
        const int sa = sp[0];
        for (int k = 0; k < n; ++k) d[k] = static_cast<unsigned char>(div255(d[k] * (255 - sa)) + sp[k]);
    } else {
        const int a = div255(alpha * sp[0]);
        for (int k = 0; k < n; ++k) d[k] = static_cast<unsigned char>(div255(d[k] * (255 - a)) + div255(alpha * sp[k]));
    }
}

// The band's rows [ty0, ty1) and columns [tx0, tx1) of an image whose columns map to columns and
// rows to rows (no step of v along a row, none of u down a column): every row reads the same
// source columns, found once, and one source row. The steps and sums are those of the general
// walk, so each pixel gets the same sample. False when the column table cannot be made.
bool drawUprightRows(Gf_Pixmap* t, const Gf_Pixmap* s, const unsigned char* colour, int alpha, int tx0, int tx1,
                     int ty0, int ty1, int64_t du, int64_t rv, int64_t eu, int64_t ev) {
    const int count = tx1 - tx0;
    std::unique_ptr<int64_t[]> columns(new (std::nothrow) int64_t[static_cast<size_t>(count)]);
    if (!columns) return false;
    const int n = t->n, sn = s->n;
    int64_t u = fixedOf(double(tx0) * double(du) + double(eu) + double(du >> 1), 2.0e18);
    for (int i = 0; i < count; ++i, u += du) {
        const int64_t su = u >> 16;
        columns[i] = su < 0 || su >= s->width ? -1 : su * sn;
    }
    const size_t sstride = s->stride();
    for (int y = ty0; y < ty1; ++y) {
        const int64_t sv = fixedOf(double(y) * double(rv) + double(ev) + double(rv >> 1), 2.0e18) >> 16;
        if (sv < 0 || sv >= s->height) continue;
        const unsigned char* row = s->samples + static_cast<size_t>(sv) * sstride;
        unsigned char* d = t->samples + static_cast<size_t>(y - t->y) * t->stride() + static_cast<size_t>(tx0 - t->x) * n;
        for (int i = 0; i < count; ++i, d += n)
            if (columns[i] >= 0) blendPixel(d, row + columns[i], n, colour, alpha);
    }
    return true;
}

// The whole-pixel span [o, o + l) of an image side from origin to origin + length: both ends
// rounded by the same rule, so that two images sharing an edge share it on the device too. A
// side of half a pixel or more that rounds to nothing keeps the pixel holding its middle; a
// thinner one stays empty and is not drawn.
//
// The two sides of a shared edge come from different sums (one image's origin plus its length,
// the next one's origin), which differ in their last bits: an edge on half a pixel would round
// up for one image and down for the other, leaving a pixel to neither. Edges are brought to a
// 1/4096 pixel grid first, so that both sides meet the same tie and round it the same way.
double snapEdge(double x) {
    if (!(std::fabs(x) < 1.0e12)) return std::floor(x + 0.5);
    return std::floor(std::nearbyint(x * 4096.0) / 4096.0 + 0.5);
}

void snapSpan(double origin, double length, double* o, double* l) {
    double r0 = snapEdge(origin), r1 = snapEdge(origin + length);
    if (r0 == r1 && std::fabs(length) >= 0.5) {
        const double middle = std::floor(origin + length / 2);
        r0 = length > 0 ? middle : middle + 1;
        r1 = length > 0 ? middle + 1 : middle;
    }
    *o = r0;
    *l = r1 - r0;
}

}  // namespace

Gf_Matrix gf_SnapImageMatrix(const Gf_Matrix& m) {
    if (!m.isRectilinear()) return m;
    Gf_Matrix s = m;
    if (std::fabs(m.b) <= kTiny && std::fabs(m.c) <= kTiny) {
        s.b = s.c = 0;
        snapSpan(m.e, m.a, &s.e, &s.a);
        snapSpan(m.f, m.d, &s.f, &s.d);
    } else {
        s.a = s.d = 0;
        snapSpan(m.e, m.c, &s.e, &s.c);
        snapSpan(m.f, m.b, &s.f, &s.b);
    }
    return s;
}

void gf_ImageDeviceSize(double a, double b, double c, double d, int iw, int ih, int* w, int* h) {
    const int dw = roundedLength(a, b), dh = roundedLength(c, d);
    if (dw < iw || dh < ih) {
        *w = dw;
        *h = dh;
    } else {
        *w = iw;
        *h = ih;
    }
}

Gf_Pixmap* gf_PrescaleImage(const Gf_Pixmap* p, Gf_Matrix& m, int w, int h) {
    // Only reductions: an axis that the matrix enlarges keeps its samples, and the drawing
    // enlarges it by lookup.
    if (m.a != 0 && m.d != 0 && std::fabs(m.b) <= kTiny && std::fabs(m.c) <= kTiny && std::fabs(m.a) <= p->width &&
        std::fabs(m.d) <= p->height) {
        const Gf_Matrix s = gf_SnapImageMatrix(m);
        Gf_Pixmap* q = gf_ScalePixmap(p, s.e, s.f, s.a, s.d);
        if (q) m = Gf_Matrix(q->width, 0, 0, q->height, q->x, q->y);
        return q;
    }
    if (std::fabs(m.a) <= kTiny && std::fabs(m.d) <= kTiny && m.b != 0 && m.c != 0 && std::fabs(m.b) <= p->width &&
        std::fabs(m.c) <= p->height) {
        const Gf_Matrix s = gf_SnapImageMatrix(m);
        Gf_Pixmap* q = gf_ScalePixmap(p, s.f, s.e, s.b, s.c);
        if (q) m = Gf_Matrix(0, q->width, q->height, 0, q->y, q->x);
        return q;
    }
    if (w > 0 && h > 0) return gf_ScalePixmap(p, 0, 0, std::min(w, p->width), std::min(h, p->height));
    return nullptr;
}

// ---- drawing ----------------------------------------------------------------------------------------

void Gf_Renderer::drawImageJob(Gf_Pixmap* t, Gf_Rect band, const Gf_Pixmap* s, Gf_Matrix m,
                               const unsigned char* colour, int alpha) {
    if (!t || !s || s->width <= 0 || s->height <= 0) return;
    if (!colour && (alpha <= 0 || s->n != t->n)) return;
    if (colour && s->n != 1) return;
    if (!gf_MatrixIsFinite(m)) return;
    m = gf_SnapImageMatrix(m);
    Gf_Rect area = m.transformRect(Gf_Rect(0, 0, 1, 1, 0));
    area.intersect(band);
    if (!(area.x1 > area.x0) || !(area.y1 > area.y0)) return;
    const int col0 = static_cast<int>(std::floor(area.x0)), row0 = static_cast<int>(std::floor(area.y0));
    const int col1 = static_cast<int>(std::ceil(area.x1)), row1 = static_cast<int>(std::ceil(area.y1));

    Gf_Matrix full(1.0 / s->width, 0, 0, -1.0 / s->height, 0, 0), shift;
    shift.translate(0, 1);
    full.concat(full, shift);
    full.concat(full, m);
    const double det = full.a * full.d - full.b * full.c;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return;  // singular before or after rounding
    Gf_Matrix inv = full;
    inv.invertInPlace();
    if (!gf_MatrixIsFinite(inv)) return;

    // 16.16 steps in 64 bits; a step beyond 2^30 (16384 samples per pixel) is pinned, which
    // leaves at most one sample per row in range and keeps every sum below 2^63.
    const double one = 65536.0;
    const int64_t du = fixedOf(inv.a * one, 1073741824.0), dv = fixedOf(inv.b * one, 1073741824.0);
    const int64_t ru = fixedOf(inv.c * one, 1073741824.0), rv = fixedOf(inv.d * one, 1073741824.0);
    const int64_t eu = fixedOf(inv.e * one, 4.0e18), ev = fixedOf(inv.f * one, 4.0e18);
    const int64_t w = s->width, h = s->height;
    const int n = t->n;
    const size_t sstride = s->stride();

    const int tx0 = std::max(col0, t->x), tx1 = std::min(col1, t->x + t->width);
    const int ty0 = std::max(row0, t->y), ty1 = std::min(row1, t->y + t->height);
    if (tx0 >= tx1 || ty0 >= ty1) return;
    auto clampSum = [](double v) { return fixedOf(v, 2.0e18); };
    if (dv == 0 && ru == 0 && drawUprightRows(t, s, colour, alpha, tx0, tx1, ty0, ty1, du, rv, eu, ev))
        return;
    for (int y = ty0; y < ty1; ++y) {
        int64_t u = clampSum(double(tx0) * double(du) + double(y) * double(ru) + double(eu) + double((du + ru) >> 1));
        int64_t v = clampSum(double(tx0) * double(dv) + double(y) * double(rv) + double(ev) + double((dv + rv) >> 1));
        unsigned char* d = t->samples + static_cast<size_t>(y - t->y) * t->stride() + static_cast<size_t>(tx0 - t->x) * n;
        for (int x = tx0; x < tx1; ++x, u += du, v += dv, d += n) {
            const int64_t su = u >> 16, sv = v >> 16;
            if (su < 0 || su >= w || sv < 0 || sv >= h) continue;
            blendPixel(d, s->samples + static_cast<size_t>(sv) * sstride + static_cast<size_t>(su) * s->n, n, colour,
                       alpha);
        }
    }
}

int gf_DrawImageBandJob(void* record) {
    auto* j = static_cast<Gf_ImageJob*>(record);
    Gf_Renderer::drawImageJob(j->target, Gf_Rect(j->x0, j->y0, j->x1, j->y1, 0), j->source, j->m, j->colour,
                              j->alpha);
    return 0;
}

int gf_SplitImageBands(Gf_ImageJob bands[GF_IMAGE_BANDS], Gf_Pixmap* target, const Gf_IRect& area,
                       const Gf_Pixmap* source, const Gf_Matrix& m, const unsigned char* colour, int alpha) {
    const int h = std::abs(area.y1 - area.y0);
    const int count = h < GF_IMAGE_BAND_MIN_ROWS ? 1 : GF_IMAGE_BANDS;
    const int u = h / count;
    for (int i = 0; i < count; ++i) {
        Gf_ImageJob& j = bands[i];
        j.target = target;
        j.x0 = area.x0;
        j.x1 = area.x1;
        j.y0 = area.y0 + i * u;
        j.y1 = i == count - 1 ? area.y1 : area.y0 + (i + 1) * u;
        j.source = source;
        j.m = m;
        j.colour = colour;
        j.alpha = alpha;
    }
    return count;
}

void gf_DrawImageBanded(Gf_Pixmap* target, const Gf_IRect& area, const Gf_Pixmap* source, const Gf_Matrix& m,
                        const unsigned char* colour, int alpha) {
    Gf_ImageJob bands[GF_IMAGE_BANDS];
    const int count = gf_SplitImageBands(bands, target, area, source, m, colour, alpha);
    gf_RunJobs(gf_DrawImageBandJob, bands, sizeof(Gf_ImageJob), count);
}

void gf_DrawImage(Gf_Pixmap* target, Gf_IRect clip, const Gf_Pixmap* source, const Gf_Matrix& m, int alpha) {
    if (!target) return;
    Gf_IRect area = target->extent();
    area.intersect(clip);
    if (isEmpty(area)) return;
    gf_DrawImageBanded(target, area, source, m, nullptr, alpha);
}

void gf_DrawImageMasked(Gf_Pixmap* target, Gf_IRect clip, const Gf_Pixmap* mask, const Gf_Matrix& m,
                        const unsigned char* colour) {
    if (!target) return;
    Gf_IRect area = target->extent();
    area.intersect(clip);
    if (isEmpty(area)) return;
    gf_DrawImageBanded(target, area, mask, m, colour, 0);
}

// ---- the renderer's image operations -----------------------------------------------------------------

Gf_Error* Gf_Renderer::drawImage(Gf_Pixmap* image, Gf_Matrix m) {
    gf_DrawImage(target, clipBox, image, m, alphaByte(fillAlpha));
    return nullptr;
}

Gf_Error* Gf_Renderer::drawImageMasked(Gf_Pixmap* mask, Gf_Matrix m, const unsigned char* colour) {
    gf_DrawImageMasked(target, clipBox, mask, m, colour);
    return nullptr;
}

Gf_Error* Gf_Renderer::getImagePixmap(Pdf_Image* image, Gf_Matrix& m, bool noConversion, Gf_Renderer* renderer,
                                      int deviceWidth, int deviceHeight, Gf_Pixmap** out) {
    *out = nullptr;
    if (Gf_Error* e = image->loadSamples()) return e;
    auto* space = image->colorSpace.cast<Pdf_ColorSpace>();
    const Pdf_ResourceR output = renderer ? renderer->outputSpace : Pdf_ResourceR();
    auto* outSpace = output.cast<Pdf_ColorSpace>();
    // The device-ready pixmap is kept for one space at a time: the image's own when it is not
    // converted, else the output space; a renderer that needs another makes it anew. A large
    // image drawn smaller than its samples is kept unconverted and converted after it has been
    // reduced, so that no full-size copy in the output space is ever made.
    const bool convert = !noConversion && space && outSpace && image->colorSpace != output;
    const bool reduce = deviceWidth < image->width || deviceHeight < image->height;
    const bool convertLate = convert && reduce && int64_t{image->width} * image->height > kConvertAfterScaling;
    const Pdf_ResourceR wanted = convert && !convertLate ? output : image->colorSpace;
    const int ownN = image->alphaOnly ? 1 : 1 + image->components;
    const int outN = outSpace ? 1 + outSpace->components() : ownN;
    const int wantedN = convert && !convertLate ? outN : ownN;
    Gf_Pixmap* p = image->devicePixmap;
    if (!p || image->deviceColorSpace != wanted || p->n != wantedN || p->width != image->width ||
        p->height != image->height) {
        Gf_PixmapRef raw;
        if (Gf_Error* e = gf_NewPixmap(raw.out(), 0, 0, image->width, image->height, ownN)) return e;
        if (Gf_Error* e = image->loadTile(raw.get())) return e;
        if (convert && !convertLate) {
            Gf_PixmapRef converted;
            if (Gf_Error* e = gf_NewPixmap(converted.out(), 0, 0, image->width, image->height, wantedN)) return e;
            space->convertPixmap(output, raw.get(), converted.get());
            raw = std::move(converted);
        }
        gf_DropPixmap(image->devicePixmap);
        image->devicePixmap = raw.release();
        image->deviceColorSpace = wanted;
        p = image->devicePixmap;
    }
    p = gf_KeepPixmap(p);
    if (reduce) {
        Gf_Pixmap* q = gf_PrescaleImage(p, m, deviceWidth, deviceHeight);
        if (!q)
            q = gf_ScalePixmap(p, p->x, p->y, std::max(std::min(deviceWidth, p->width), 1),
                               std::max(std::min(deviceHeight, p->height), 1));
        if (q) {
            gf_DropPixmap(p);
            p = q;
        }
    }
    if (convertLate) {
        Gf_PixmapRef held(p);
        Gf_PixmapRef converted;
        if (Gf_Error* e = gf_NewPixmap(converted.out(), p->x, p->y, p->width, p->height, outN)) return e;
        space->convertPixmap(output, p, converted.get());
        p = converted.release();
    }
    *out = p;
    return nullptr;
}

Gf_Error* Gf_Renderer::renderImage(Gf_ImageNode* node, Gf_Matrix m) {
    auto* image = node->image.cast<Pdf_Image>();
    if (!image) return nullptr;
    const Gf_Rect r = node->bounds(m);
    const Gf_IRect b = gf_IntersectIRect(gf_RoundRect(r.x0, r.y0, r.x1, r.y1), clipBox);
    if (isEmpty(b) || int64_t{image->width} * image->height == 0) return nullptr;

    int w = 0, h = 0;
    gf_ImageDeviceSize(m.a, m.b, m.c, m.d, image->width, image->height, &w, &h);
    Gf_Matrix pm = m;
    Gf_PixmapRef p;
    if (Gf_Error* e = getImagePixmap(image, pm, false, this, w, h, p.out())) return e;
    const unsigned char alpha = alphaByte(fillAlpha);

    if (image->isMask()) {
        gf_LogImage("Paint image mask.\n");
        unsigned char colour[1 + 32] = {};
        const Pdf_Material& fill = fillOf(node->fillMaterial);
        auto* cs = fill.colorSpace.cast<Pdf_ColorSpace>();
        if (target->n == 1) {
            unsigned char g = 0;
            if (cs) cs->convertColorToBytes(gDeviceGray, fill.values, &g);
            colour[0] = static_cast<unsigned char>((255 - g) * (alpha + 1) >> 8);
        } else {
            colour[0] = alpha;
            if (cs) cs->convertColorToBytes(outputSpace, fill.values, colour + 1);
        }
        if (p->n == 1) drawImageMasked(p.get(), pm, colour);
        return nullptr;
    }

    if (image->hasSMask()) {
        gf_LogImage("Paint image with SMask.\n");
        auto* smask = image->mask.cast<Pdf_Image>();
        if (!smask || p->n != target->n) return nullptr;
        int sw = 0, sh = 0;
        gf_ImageDeviceSize(m.a, m.b, m.c, m.d, smask->width, smask->height, &sw, &sh);
        Gf_Matrix sm = m;
        Gf_PixmapRef s;
        if (Gf_Error* e = getImagePixmap(smask, sm, true, this, sw, sh, s.out())) return e;
        if (s->n != 1) return nullptr;
        Gf_PixmapRef colourLayer, maskLayer;
        if (gf_NewPixmapBox(colourLayer.out(), b.x0, b.y0, b.x1, b.y1, target->n)) return nullptr;
        if (gf_NewPixmapBox(maskLayer.out(), b.x0, b.y0, b.x1, b.y1, 1)) return nullptr;
        colourLayer->clear(255);
        maskLayer->clear(0);
        gf_DrawImage(colourLayer.get(), b, p.get(), pm, 255);
        gf_DrawImage(maskLayer.get(), b, s.get(), sm, alpha);
        composite(colourLayer.get(), maskLayer.get());
        return nullptr;
    }

    gf_LogImage("Paint normal image\n");
    if (p->n == target->n) drawImage(p.get(), pm);
    return nullptr;
}
