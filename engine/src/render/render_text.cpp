// Text in the renderer: painting shown strings (straight into the target for a solid colour
// with the normal blend, otherwise through a coverage pixmap and the paint source), and the
// clip that clipping strings (render modes 4 to 7) make for the rest of their group.
#include "render/render_text.h"

#include <algorithm>
#include <cmath>

#include "content/displaytree.h"
#include "content/fontmetrics.h"
#include "render/glyph_outline.h"
#include "render/glyphcache.h"
#include "render/renderer.h"
#include "resources/colorspace.h"
#include "resources/type3.h"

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

// Render modes 1, 2, 5 and 6 stroke the glyphs' outlines.
bool modeStrokes(int mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

Gf_IRect roundOut(const Gf_Rect& r) { return gf_RoundRect(r.x0, r.y0, r.x1, r.y1); }

// A string's box widened for ink: each glyph's box spans the font's FontBBox horizontally as
// well as its advance, so that overhangs and glyphs of zero width are inside it. A Type 3
// glyph's box is what its procedure draws.
Gf_Rect stringInkBounds(Gf_TextString* s, const Gf_Matrix& ctm) {
    Gf_Rect r = s->bounds(ctm);
    if (s->glyphCount <= 0) return r;
    auto* type3 = s->text.font.cast<Pdf_Type3Font>();
    const Gf_Rect fb = gf_FontBBox(s->text.font);
    const bool vertical = gf_FontIsVertical(s->text.font);
    bool any = false;
    for (int i = 0; i < s->glyphCount; ++i) {
        const Gf_GlyphEntry& e = s->glyphs[i];
        if (e.isAdjustment) continue;
        const Gf_Matrix d = s->glyphMatrix(i, ctm);
        Gf_Rect b;
        if (type3) {
            const Gf_Rect ink = type3->glyphInk(e.cid);
            if (ink.isInfinite() || (ink.x0 == 0 && ink.y0 == 0 && ink.x1 == 0 && ink.y1 == 0)) continue;
            Gf_Matrix g;
            type3->fontMatrix.concat(g, d);
            // As Pdf_Type3Font::render sizes the glyph's bitmap: a pixel more on every side.
            b = g.transformRect(ink);
            b = Gf_Rect(b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1, 0);
        } else {
            double x0 = fb.x0 * 0.001, x1 = fb.x1 * 0.001;
            if (!vertical) {
                const double w = gf_FontHMetric(s->text.font, e.cid) * 0.001;
                x0 = std::min(x0, std::min(0.0, w));
                x1 = std::max(x1, std::max(0.0, w));
            }
            b = d.transformRect(Gf_Rect(x0, fb.y0 * 0.001, x1, fb.y1 * 0.001, 0));
        }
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
    if (!type3 && modeStrokes(s->text.renderMode)) {
        // A stroked outline reaches half the pen beyond the glyph, a miter up to the limit
        // times that, as for a stroked path; and a pixel more for the rasteriser's rounding.
        double e = 0.5 * std::fabs(s->stroke.lineWidth);
        if (s->stroke.lineJoin == 0) e *= std::max(1.0, s->stroke.miterLimit);
        if (!std::isfinite(e)) return gf_InfiniteRect;
        const Gf_Rect pen = ctm.transformRect(Gf_Rect(0, 0, e, e, 0));
        const double gx = pen.x1 - pen.x0 + 1, gy = pen.y1 - pen.y0 + 1;
        r = Gf_Rect(r.x0 - gx, r.y0 - gy, r.x1 + gx, r.y1 + gy, 0);
    }
    return r;
}

// The ink of a node's children, each under m.
Gf_Rect childrenInk(Gf_Node* node, const Gf_Matrix& m) {
    Gf_Rect r = gf_EmptyRect;
    bool any = false;
    for (Gf_Node* child = node->firstChild; child; child = child->nextSibling) {
        const Gf_Rect b = gf_InkBounds(child, m);
        r = any ? gf_UnionRect(r, b) : b;
        any = true;
    }
    return r;
}

}  // namespace

Gf_Rect gf_InkBounds(Gf_Node* node, const Gf_Matrix& ctm) {
    switch (node->kind) {
    case Gf_Node::TextString: return stringInkBounds(static_cast<Gf_TextString*>(node), ctm);
    case Gf_Node::Text: return childrenInk(node, ctm);
    case Gf_Node::Group: {
        // As the group's own bounds: a later child is measured under every transform before it.
        Gf_Rect r = gf_EmptyRect;
        Gf_Matrix running = ctm;
        for (Gf_Node* child = node->firstChild; child; child = child->nextSibling) {
            if (child->kind == Gf_Node::Transform) {
                static_cast<Gf_TransformNode*>(child)->matrix.concat(running, running);
                continue;
            }
            r = gf_UnionBounds(r, gf_InkBounds(child, running));
        }
        return r;
    }
    case Gf_Node::XObject: {
        Gf_Matrix m;
        static_cast<Gf_XObjectNode*>(node)->matrix.concat(m, ctm);
        return childrenInk(node, m);
    }
    case Gf_Node::SMask: {
        Gf_Matrix m;
        static_cast<Gf_SMaskNode*>(node)->matrix.concat(m, ctm);
        return childrenInk(node, m);
    }
    default: return node->bounds(ctm);
    }
}

Gf_Error* Gf_Renderer::fillText(Gf_TextString* string, Gf_Matrix m) {
    if (!string || string->invisible || !target) return nullptr;
    // Into a one-component target every glyph is a shape: its coverage is what counts.
    auto* type3 = string->text.font.cast<Pdf_Type3Font>();
    if (!type3 || !type3->hasColouredGlyphs() || target->n == 1) return fillGlyphs(string, m, 0, string->glyphCount);
    int from = 0;
    for (int i = 0; i < string->glyphCount; ++i) {
        const Gf_GlyphEntry& g = string->glyphs[i];
        if (g.isAdjustment || !type3->isColoured(g.cid)) continue;
        if (Gf_Error* e = fillGlyphs(string, m, from, i)) return e;
        if (Gf_Error* e = drawColouredGlyph(string, type3, i, m)) return e;
        from = i + 1;
    }
    return fillGlyphs(string, m, from, string->glyphCount);
}

Gf_Error* Gf_Renderer::strokeText(Gf_TextString* string, Gf_Matrix m) {
    if (!string || string->invisible || !target) return nullptr;
    auto* font = string->text.font.cast<Pdf_Font>();
    if (!font) return nullptr;
    // The outlines of every glyph, in user space, make one path stroked with the string's
    // pen and paint: dashes restart with each contour, as with any path's sub-paths.
    Gf_PathNode outline;
    outline.setPaintMode(Gf_PathNode::Stroke);
    outline.rectangleOnly = 0;
    outline.stroke = string->stroke;
    outline.strokeMaterial = string->strokeMaterial;
    const Gf_Matrix identity;
    for (int i = 0; i < string->glyphCount; ++i) {
        const Gf_GlyphEntry& e = string->glyphs[i];
        if (e.isAdjustment) continue;
        const Gf_Matrix toUser = string->glyphMatrix(i, identity);
        if (!gf_MatrixIsFinite(toUser)) continue;
        gf_AppendGlyphOutline(font, e.cid, toUser, outline.path);
    }
    if (outline.path.empty()) return nullptr;
    return strokePath(&outline, m);
}

Gf_Error* Gf_Renderer::drawColouredGlyph(Gf_TextString* string, Pdf_Type3Font* font, int i, const Gf_Matrix& m) {
    Gf_DisplayTree* tree = font->glyphs[string->glyphs[i].cid];
    Gf_Matrix g;
    font->fontMatrix.concat(g, string->glyphMatrix(i, m));
    if (!tree->root || !gf_MatrixIsFinite(g)) return nullptr;
    if (!Pdf_Type3Font::enterNested())
        return gf_SetError("Gf_Renderer::fillText", __FILE__, __LINE__, "Syntax Error: Type 3 glyphs nested too deeply");
    const Pdf_Material* savedFill = inheritedFill;
    const Pdf_Material* savedStroke = inheritedStroke;
    const Gf_Matrix savedBase = baseMatrix;
    inheritedFill = &fillOf(string->fillMaterial);
    inheritedStroke = &strokeOf(string->strokeMaterial);
    // Patterns the glyph paints with lie in its own space.
    baseMatrix = g;
    Gf_Error* e = renderNode(tree->root, g);
    baseMatrix = savedBase;
    inheritedFill = savedFill;
    inheritedStroke = savedStroke;
    Pdf_Type3Font::leaveNested();
    return e;
}

Gf_Error* Gf_Renderer::fillGlyphs(Gf_TextString* string, Gf_Matrix m, int begin, int end) {
    if (begin >= end) return nullptr;
    const Pdf_Material& fill = fillOf(string->fillMaterial);
    const bool paintSource = fill.kind == Pdf_Material::Pattern || fill.kind == Pdf_Material::Shade;
    if (blendMode == GF_BLEND_NORMAL && !paintSource) {
        unsigned char colour[1 + Pdf_ColorSpace::kMaxComponents] = {};
        colour[0] = alphaByte(fillAlpha);
        if (auto* cs = fill.colorSpace.cast<Pdf_ColorSpace>()) cs->convertColorToBytes(outputSpace, fill.values, colour + 1);
        return string->drawGlyphRange(target, glyphCache, m, colour, blendMode, &clipBox, begin, end);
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
        if (Gf_Error* e = string->drawGlyphRange(&coverage, glyphCache, m, &full, GF_BLEND_NORMAL, &clipBox, begin, end))
            return e;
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
    if (Gf_Error* e = string->drawGlyphRange(&coverage, glyphCache, m, &value, GF_BLEND_NORMAL, &clipBox, begin, end))
        return e;
    return paintMaterial(fill, &coverage, m);
}

Gf_Error* Gf_Renderer::paintText(Gf_TextString* string, Gf_Matrix m) {
    const int mode = string->text.renderMode;
    // Type 3 glyphs have no outline to stroke: they are painted as their procedures say.
    const bool stroke = modeStrokes(mode) && !string->text.font.cast<Pdf_Type3Font>();
    const bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6 || (modeStrokes(mode) && !stroke);
    if (fill)
        if (Gf_Error* e = fillText(string, m)) return e;
    if (stroke) return strokeText(string, m);
    return nullptr;
}

Gf_Error* Gf_Renderer::renderTextNode(Gf_TextNode* text, Gf_Matrix m) {
    bool clipping = false;
    for (Gf_Node* child = text->firstChild; child; child = child->nextSibling) {
        const bool clips = child->kind == Gf_Node::TextString && static_cast<Gf_TextString*>(child)->clip;
        if (clips) clipping = true;
        // Modes 4 to 6 paint as 0 to 2 do before their glyphs join the clip; 7 only clips.
        if (!clips || static_cast<Gf_TextString*>(child)->text.renderMode != 7) renderNode(child, m);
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
    Gf_IRect box = gf_IntersectIRect(roundOut(gf_InkBounds(text, m)), clipBox);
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
