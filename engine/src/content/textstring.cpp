// Geometry of shown strings: where each glyph lands, the boxes they cover, and the text matrix
// after a string.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "content/displaytree.h"
#include "content/fontmetrics.h"

namespace {

// The text rendering base: (size x Tz, 0, 0, size, 0, rise).
Gf_Matrix renderBase(const Pdf_TextState& t) {
    return Gf_Matrix(t.fontSize * t.horizontalScale, 0, 0, t.fontSize, 0, t.rise);
}

Gf_Matrix translation(double tx, double ty) {
    Gf_Matrix m;
    m.translate(tx, ty);
    return m;
}

}  // namespace

Gf_TextString::~Gf_TextString() { std::free(glyphs); }

// Negative n counts as zero. Capacity doubles from 36 until it covers the need: 36 entries full
// and one more wanted gives 72. If realloc fails, the old buffer and capacity stay as they were.
Gf_Error* Gf_TextString::growGlyphs(int n) {
    const int64_t need = static_cast<int64_t>(glyphCount) + (n > 0 ? n : 0);
    if (need <= glyphCapacity) return nullptr;
    int64_t cap = glyphCapacity;
    while (cap < need) cap = cap == 0 ? 36 : cap * 2;
    // The count is a 32-bit field: a string of more entries than it holds cannot be stored.
    if (cap > INT32_MAX) cap = INT32_MAX;
    if (cap < need) return gf_outOfMemory;
    void* grown = std::realloc(glyphs, static_cast<size_t>(cap) * sizeof(Gf_GlyphEntry));
    if (!grown) return gf_outOfMemory;
    glyphs = static_cast<Gf_GlyphEntry*>(grown);
    glyphCapacity = static_cast<int32_t>(cap);
    return nullptr;
}

// The origin x and y stay zero until computeEndMatrix runs. An adjustment entry keeps its number
// in value, in thousandths of text space, and its cid is unused.
Gf_Error* Gf_TextString::addGlyph(int isAdjustment, int cid, double value, uint32_t code, int codeLength) {
    if (Gf_Error* e = growGlyphs(1)) return e;
    Gf_GlyphEntry& g = glyphs[glyphCount++];
    g.isAdjustment = isAdjustment;
    g.cid = cid;
    g.value = value;
    g.x = 0;
    g.y = 0;
    g.code = code;
    g.codeLength = codeLength;
    return nullptr;
}

// Walks the entries from textMatrix, storing each glyph's origin in x and y and moving the running
// matrix by its advance. Horizontal example: width 500, size 10, Tc 0, Tz 1 gives tx = 5. A
// vertical font also shifts the origin by the glyph's metric position.
Gf_Matrix Gf_TextString::computeEndMatrix() {
    const Pdf_TextState& t = text;
    const double size = t.fontSize, tz = t.horizontalScale, tc = t.charSpacing;
    const bool vertical = gf_FontIsVertical(t.font);
    const Gf_Matrix base = renderBase(t);
    Gf_Matrix m = textMatrix;
    for (int i = 0; i < glyphCount; ++i) {
        Gf_GlyphEntry& g = glyphs[i];
        Gf_Matrix placed;
        double tx = 0, ty = 0;
        if (!g.isAdjustment) {
            Gf_Matrix b = base;
            Gf_VMetric vm{};
            if (vertical) {
                vm = gf_FontVMetric(t.font, g.cid);
                b.e = -vm.x * size / 1000;
                b.f = t.rise - vm.y * size / 1000;
            }
            b.concat(placed, m);
            if (vertical) ty = vm.w / 1000.0 * size + tc;
            else tx = (gf_FontHMetric(t.font, g.cid) / 1000.0 * size + tc) * tz;
        } else {
            // A positive number moves back: value 250 at size 10 gives -2.5, multiplied by Tz when
            // horizontal.
            const double adj = g.value * size / -1000;
            base.concat(placed, m);
            if (vertical) ty = adj;
            else tx = adj * tz;
        }
        g.x = placed.e;
        g.y = placed.f;
        // Combined with m the same way base is, so the advance is measured in text space.
        translation(tx, ty).concat(m, m);
    }
    return m;
}

// Uses the origins computeEndMatrix stored; an index out of range keeps the string's starting
// origin.
Gf_Matrix Gf_TextString::glyphMatrix(int i, const Gf_Matrix& ctm) const {
    Gf_Matrix g;
    renderBase(text).concat(g, textMatrix);
    if (i >= 0 && i < glyphCount) {
        g.e = glyphs[i].x;
        g.f = glyphs[i].y;
    }
    g.concat(g, ctm);
    return g;
}

// The font box is in thousandths. Horizontally its width is the glyph's advance: width 600 with
// box y -200..800 gives (0, -0.2, 0.6, 0.8) before g scales it by the font size. A zero-width
// glyph gets a 3-unit square around its origin.
Gf_Rect Gf_TextString::getGlyphBox(int i, Gf_Matrix ctm) const {
    if (i < 0 || i >= glyphCount || glyphs[i].isAdjustment) return gf_EmptyRect;
    const Gf_GlyphEntry& e = glyphs[i];
    const Gf_Matrix g = glyphMatrix(i, ctm);
    const Gf_Rect fb = gf_FontBBox(text.font);
    Gf_Rect box;
    if (gf_FontIsVertical(text.font)) {
        box = Gf_Rect(fb.x0 * 0.001, fb.y0 * 0.001, fb.x1 * 0.001, fb.y1 * 0.001, 0);
    } else {
        const int w0 = gf_FontHMetric(text.font, e.cid);
        box = w0 != 0 ? Gf_Rect(0, fb.y0 * 0.001, w0 * 0.001, fb.y1 * 0.001, 0) : Gf_Rect(-1.5, -1.5, 1.5, 1.5, 0);
    }
    return g.transformRect(box);
}

// Gives gf_EmptyRect when the string has no glyphs, only adjustments.
Gf_Rect Gf_TextString::bounds(Gf_Matrix ctm) {
    bool any = false;
    Gf_Rect r = gf_EmptyRect;
    for (int i = 0; i < glyphCount; ++i) {
        if (glyphs[i].isAdjustment) continue;
        Gf_Rect b = getGlyphBox(i, ctm);
        if (!any) {
            r = b;
            any = true;
            continue;
        }
        r.x0 = std::min(r.x0, b.x0);
        r.y0 = std::min(r.y0, b.y0);
        r.x1 = std::max(r.x1, b.x1);
        r.y1 = std::max(r.y1, b.y1);
    }
    return r;
}

bool Gf_TextString::hit(Gf_Matrix ctm, double x, double y) {
    for (int i = 0; i < glyphCount; ++i) {
        if (glyphs[i].isAdjustment) continue;
        if (getGlyphBox(i, ctm).contains(x, y)) return true;
    }
    return false;
}

// Glyph origins are recomputed from the moved start; the returned end matrix is dropped.
void Gf_TextString::translate(double dx, double dy) {
    textMatrix.e += dx;
    textMatrix.f += dy;
    computeEndMatrix();
}
