// Drawing a shown string: each glyph's coverage comes from the glyph cache at a sub-pixel phase
// quantised to fifths of a pixel and is painted through Gf_Pixmap::fillMasked.
#include <cmath>

#include "content/displaytree.h"
#include "render/glyphcache.h"
#include "render/pixmap.h"
#include "resources/font.h"

namespace {

// Glyph origins beyond this are skipped: their pixel position would not fit an int, and no
// target reaches them.
constexpr double kOriginLimit = 1073741824.0;  // 2^30

bool finiteMatrix(const Gf_Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

// The length of the diagonal of the square (0, 0)-(side, side) mapped by the matrix's linear
// part, as device pixels.
double mappedDiagonal(const Gf_Matrix& ctm, double side) {
    Gf_Matrix linear = ctm;
    linear.e = linear.f = 0;
    Gf_Rect box = linear.transformRect(Gf_Rect(0, 0, side, side, 0));
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    return std::sqrt(w * w + h * h);
}

// Stroking render modes stroke the outlines themselves (Gf_Renderer::strokeText): their fill,
// and the clip of modes 4 to 7, is the glyph as drawn.
int strengthFor(const Pdf_Font* font, const Gf_Matrix& ctm) {
    double s = 0;
    if (font->syntheticBold) s = mappedDiagonal(ctm, 28) + 0.5;
    if (!(s > 0)) return 0;
    return s >= 1e6 ? 1000000 : static_cast<int>(s);
}

}  // namespace

Gf_Error* Gf_TextString::drawGlyphs(Gf_Pixmap* target, Gf_GlyphCache* glyphCache, Gf_Matrix ctm,
                                    const unsigned char* colour, int blendMode, const Gf_IRect* clip) {
    return drawGlyphRange(target, glyphCache, ctm, colour, blendMode, clip, 0, glyphCount);
}

Gf_Error* Gf_TextString::drawGlyphRange(Gf_Pixmap* target, Gf_GlyphCache* glyphCache, Gf_Matrix ctm,
                                        const unsigned char* colour, int blendMode, const Gf_IRect* clip, int begin,
                                        int end) {
    auto* font = text.font.cast<Pdf_Font>();
    if (!target || !target->samples || !glyphCache || !colour || !font) return nullptr;
    Gf_IRect area = target->extent();
    if (clip) area = gf_IntersectIRect(area, *clip);
    if (area.x0 >= area.x1 || area.y0 >= area.y1) return nullptr;

    const int strength = strengthFor(font, ctm);
    Gf_GlyphBitmap bitmap;
    if (begin < 0) begin = 0;
    if (end > glyphCount) end = glyphCount;
    for (int i = begin; i < end; ++i) {
        const Gf_GlyphEntry& entry = glyphs[i];
        if (entry.isAdjustment) continue;
        const Gf_Matrix d = glyphMatrix(i, ctm);
        if (!finiteMatrix(d) || std::fabs(d.e) > kOriginLimit || std::fabs(d.f) > kOriginLimit) continue;

        // A glyph reaches at most a few ems from its origin: far beyond the area it is not
        // rendered at all (a Type 3 glyph may draw anywhere, so it is always asked for).
        if (font->fontType != 2) {
            const double reach = 4 * (std::fabs(d.a) + std::fabs(d.b) + std::fabs(d.c) + std::fabs(d.d)) + 2;
            if (d.e + reach < area.x0 || d.e - reach > area.x1 || d.f + reach < area.y0 || d.f - reach > area.y1)
                continue;
        }
        const double ox = std::floor(d.e), oy = std::floor(d.f);
        const double fx = std::floor((d.e - ox) * 5) / 5, fy = std::floor((d.f - oy) * 5) / 5;
        if (Gf_Error* e = glyphCache->getGlyph(&bitmap, font, entry.cid, d.a, d.b, d.c, d.d, fx, fy, strength))
            return e;
        if (bitmap.width <= 0 || bitmap.rows <= 0 || !bitmap.samples) continue;
        const long long x = static_cast<long long>(ox) + bitmap.x, y = static_cast<long long>(oy) + bitmap.y;
        if (x + bitmap.width <= area.x0 || x >= area.x1 || y + bitmap.rows <= area.y0 || y >= area.y1) continue;
        Gf_Pixmap view(const_cast<unsigned char*>(bitmap.samples), static_cast<int>(x), static_cast<int>(y),
                       bitmap.width, bitmap.rows, 1);
        target->fillMasked(colour, &view, area.x0, area.y0, area.x1, area.y1, blendMode);
    }
    return nullptr;
}
