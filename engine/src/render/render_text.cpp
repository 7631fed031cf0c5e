// Text in the renderer: painting shown strings (straight into the target for a solid colour
// with the normal blend, otherwise through a coverage pixmap and the paint source), and the
// clip that clipping strings (render modes 4 to 7) make for the rest of their group.
#include "render/render_text.h"

#include <algorithm>

#include "content/displaytree.h"
#include "content/fontmetrics.h"
#include "render/glyphcache.h"
#include "render/renderer.h"
#include "resources/colorspace.h"

namespace {

unsigned char alphaByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<unsigned char>(v * 255);
}

unsigned char roundedByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<unsigned char>(v * 255 + 0.5);
}

bool isEmptyBox(const Gf_IRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

Gf_IRect roundOut(const Gf_Rect& r) { return gf_RoundRect(r.x0, r.y0, r.x1, r.y1); }

// A string's box widened for ink: each glyph's box spans the font's FontBBox horizontally as
// well as its advance, so that overhangs and glyphs of zero width are inside it.
Gf_Rect stringInkBounds(Gf_TextString* s, const Gf_Matrix& ctm) {
    Gf_Rect r = s->bounds(ctm);
    if (s->glyphCount <= 0) return r;
    const Gf_Rect fb = gf_FontBBox(s->text.font);
    const bool vertical = gf_FontIsVertical(s->text.font);
    Gf_Matrix base(s->text.fontSize * s->text.horizontalScale, 0, 0, s->text.fontSize, 0, s->text.rise), g;
    base.concat(g, s->textMatrix);
    bool any = false;
    for (int i = 0; i < s->glyphCount; ++i) {
        const Gf_GlyphEntry& e = s->glyphs[i];
        if (e.isAdjustment) continue;
        Gf_Matrix placed = g, d;
        placed.e = e.x;
        placed.f = e.y;
        placed.concat(d, ctm);
        double x0 = fb.x0 * 0.001, x1 = fb.x1 * 0.001;
        if (!vertical) {
            const double w = gf_FontHMetric(s->text.font, e.cid) * 0.001;
            x0 = std::min(x0, std::min(0.0, w));
            x1 = std::max(x1, std::max(0.0, w));
        }
        Gf_Rect b = d.transformRect(Gf_Rect(x0, fb.y0 * 0.001, x1, fb.y1 * 0.001, 0));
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

}  // namespace

Gf_Rect gf_TextInkBounds(Gf_Node* node, const Gf_Matrix& ctm) {
    if (node->kind == Gf_Node::TextString) return stringInkBounds(static_cast<Gf_TextString*>(node), ctm);
    if (node->kind != Gf_Node::Text) return node->bounds(ctm);
    Gf_Rect r = gf_EmptyRect;
    bool any = false;
    for (Gf_Node* child = node->firstChild; child; child = child->nextSibling) {
        Gf_Rect b = gf_TextInkBounds(child, ctm);
        r = any ? gf_UnionRect(r, b) : b;
        any = true;
    }
    return r;
}

Gf_Error* Gf_Renderer::fillText(Gf_TextString* string, Gf_Matrix m) {
    if (!string || string->invisible || !target) return nullptr;
    const Pdf_Material& fill = string->fillMaterial;
    const bool paintSource = fill.kind == Pdf_Material::Pattern || fill.kind == Pdf_Material::Shade;
    if (blendMode == GF_BLEND_NORMAL && !paintSource) {
        unsigned char colour[1 + Pdf_ColorSpace::kMaxComponents] = {};
        colour[0] = alphaByte(fillAlpha);
        if (auto* cs = fill.colorSpace.cast<Pdf_ColorSpace>()) cs->convertColorToBytes(outputSpace, fill.values, colour + 1);
        return string->drawGlyphs(target, glyphCache, m, colour, blendMode, &clipBox);
    }
    const Gf_IRect box = gf_IntersectIRect(roundOut(stringInkBounds(string, m)), clipBox);
    if (isEmptyBox(box)) return nullptr;
    Gf_Pixmap coverage;
    if (Gf_Error* e = coverage.createBox(box.x0, box.y0, box.x1, box.y1, 1)) return e;
    coverage.clear(0);
    if (!paintSource) {
        // A solid colour under another blend mode: the glyphs are drawn normally into a layer
        // that is then composited with the mode. Filling the target through the coverage with
        // the mode itself would multiply every pixel of the string's box, ink or not, by 0.
        const unsigned char full = 255;
        if (Gf_Error* e = string->drawGlyphs(&coverage, glyphCache, m, &full, GF_BLEND_NORMAL, &clipBox)) return e;
        Gf_Pixmap layer;
        if (Gf_Error* e = layer.createBox(box.x0, box.y0, box.x1, box.y1, target->n)) return e;
        layer.clear(0);
        unsigned char colour[1 + Pdf_ColorSpace::kMaxComponents] = {};
        colour[0] = alphaByte(fillAlpha);
        if (auto* cs = fill.colorSpace.cast<Pdf_ColorSpace>()) cs->convertColorToBytes(outputSpace, fill.values, colour + 1);
        layer.fillMasked(colour, &coverage, box.x0, box.y0, box.x1, box.y1, GF_BLEND_NORMAL);
        target->composite(&layer, nullptr, blendMode);
        return nullptr;
    }
    const unsigned char value = roundedByte(fillAlpha);
    if (Gf_Error* e = string->drawGlyphs(&coverage, glyphCache, m, &value, GF_BLEND_NORMAL, &clipBox)) return e;
    return paintMaterial(fill, &coverage, m);
}

Gf_Error* Gf_Renderer::renderTextNode(Gf_TextNode* text, Gf_Matrix m) {
    bool clipping = false;
    for (Gf_Node* child = text->firstChild; child; child = child->nextSibling) {
        if (child->kind == Gf_Node::TextString && static_cast<Gf_TextString*>(child)->clip) clipping = true;
        else renderNode(child, m);
    }
    if (!clipping || !target) return nullptr;
    return narrowClipByText(text, m);
}

bool gf_TextClips(Gf_Node* node) {
    if (node->kind != Gf_Node::Text) return false;
    for (Gf_Node* child = node->firstChild; child; child = child->nextSibling)
        if (child->kind == Gf_Node::TextString && static_cast<Gf_TextString*>(child)->clip) return true;
    return false;
}

Gf_Error* Gf_Renderer::narrowClipByText(Gf_TextNode* text, Gf_Matrix m) {
    Gf_IRect box = gf_IntersectIRect(roundOut(gf_TextInkBounds(text, m)), clipBox);
    if (clipMask) box = gf_IntersectIRect(box, clipMask->extent());
    // With nothing of the text inside, the mask has no area: nothing more is drawn in the group.
    if (isEmptyBox(box)) box = Gf_IRect(clipBox.x0, clipBox.y0, clipBox.x0, clipBox.y0);
    Gf_Pixmap* mask = nullptr;
    if (Gf_Error* e = gf_NewPixmapBox(&mask, box.x0, box.y0, box.x1, box.y1, 1)) return e;
    mask->clear(0);
    {
        const unsigned char full = 255;
        for (Gf_Node* child = text->firstChild; child; child = child->nextSibling) {
            if (child->kind != Gf_Node::TextString) continue;
            auto* s = static_cast<Gf_TextString*>(child);
            if (!s->clip) continue;
            // Coverage is coverage: a blend mode would turn the mask's zeros into more zeros.
            if (Gf_Error* e = s->drawGlyphs(mask, glyphCache, m, &full, GF_BLEND_NORMAL, nullptr)) {
                gf_DropPixmap(mask);
                return e;
            }
        }
        if (clipMask) gf_ApplyMaskPixmap(clipMask, mask);
    }
    gf_DropPixmap(clipMask);
    clipMask = mask;
    clipBox = box;
    return nullptr;
}
