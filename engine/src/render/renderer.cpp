#include "render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "content/displaytree.h"
#include "render/glyphcache.h"
#include "render/render_text.h"
#include "resources/colorspace.h"
#include "resources/extgstate.h"
#include "resources/properties.h"
#include "resources/shade.h"

namespace {

bool isEmpty(const Gf_IRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// The node's bounds under m as whole device pixels.
Gf_IRect deviceBounds(Gf_Node* node, const Gf_Matrix& m) {
    // Text is measured by its ink, not by its advance boxes, in whatever group holds it.
    Gf_Rect r = gf_InkBounds(node, m);
    return gf_RoundRect(r.x0, r.y0, r.x1, r.y1);
}

// A byte from a value in 0..1, rounded; anything outside (or not a number) is pinned.
unsigned char unitToByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<unsigned char>(v * 255 + 0.5);
}

// Scales every sample of a premultiplied pixmap (coverage and colour alike) by alpha.
void scaleByAlpha(Gf_Pixmap* p, unsigned char alpha) {
    if (!p || alpha == 255) return;
    const unsigned a = alpha + 1u;
    unsigned char* s = p->samples;
    for (size_t i = p->size(); i > 0; --i, ++s) *s = static_cast<unsigned char>(*s * a >> 8);
}

// Content in a layer that is off is not drawn on screen.
bool hiddenLayer(const Pdf_ResourceR& layer) {
    auto* oc = layer.cast<Pdf_Properties>();
    return oc && !oc->view;
}

// Frees a renderer made for one nested drawing.
struct RendererDeleter {
    void operator()(Gf_Renderer* r) const { delete r; }
};
using RendererPtr = std::unique_ptr<Gf_Renderer, RendererDeleter>;

}  // namespace

bool gf_MatrixIsFinite(const Gf_Matrix& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

// ---- life cycle -----------------------------------------------------------------------------------

Gf_Renderer::Gf_Renderer(Pdf_ResourceR space, int opt, int glyphCacheBytes) : option(opt), outputSpace(space) {
    const int budget = std::max(glyphCacheBytes, 0);
    glyphCache = new (std::nothrow) Gf_GlyphCache(static_cast<unsigned>(budget / 24), budget);
}

Gf_Renderer::~Gf_Renderer() {
    gf_DropPixmap(clipMask);
    gf_DropPixmap(target);
    delete glyphCache;
}

Gf_Error* gf_NewRenderer(Gf_Renderer** out, Pdf_ResourceR outputSpace, int option, int glyphCacheBytes) {
    *out = new (std::nothrow) Gf_Renderer(outputSpace, option, glyphCacheBytes);
    return *out ? nullptr : gf_outOfMemory;
}

Gf_Pixmap* Gf_Renderer::newLayer(const Gf_IRect& box, int n) const {
    if (isEmpty(box)) return nullptr;
    Gf_Pixmap* p = nullptr;
    if (gf_NewPixmapBox(&p, box.x0, box.y0, box.x1, box.y1, n)) return nullptr;
    p->clear(0);
    return p;
}

Gf_Error* Gf_Renderer::renderTree(Gf_Pixmap** out, Gf_DisplayTree* tree, Gf_Matrix m, Gf_IRect clip,
                                  bool background) {
    *out = nullptr;
    Gf_Pixmap* made = nullptr;
    if (Gf_Error* e = gf_NewPixmapBox(&made, clip.x0, clip.y0, clip.x1, clip.y1, option ? 1 : 4)) return e;
    Gf_Error* e = renderInto(made, tree, m, clip, background);
    *out = made;
    return e;
}

Gf_Error* Gf_Renderer::renderTreeInto(Gf_Pixmap* pixmap, Gf_DisplayTree* tree, Gf_Matrix m, bool background) {
    if (!pixmap) return nullptr;
    return renderInto(pixmap, tree, m, pixmap->extent(), background);
}

Gf_Error* Gf_Renderer::renderInto(Gf_Pixmap* pixmap, Gf_DisplayTree* tree, Gf_Matrix m, Gf_IRect clip,
                                  bool background) {
    Gf_LapTimer timer;
    timer.start();
    leftOut = 0;
    firstLeftOut.clear();
    leftOutSeen_.clear();
    baseMatrix = m;
    clipBox = clip;
    pixmap->clear(background ? 255 : 0);
    gf_DropPixmap(target);
    target = gf_KeepPixmap(pixmap);
    Gf_Error* e = renderNode(tree ? tree->root : nullptr, m);
    timer.stop();
    gf_LogInfo("Display tree rendered in %dms.\n", timer.total());
    gf_DropPixmap(target);
    target = nullptr;
    gf_DropPixmap(clipMask);
    clipMask = nullptr;
    return e;
}

Gf_Error* Gf_Renderer::renderNodeInto(Gf_Pixmap* pixmap, Gf_Node* node, Gf_Matrix m) {
    baseMatrix = m;
    clipBox = pixmap->extent();
    Gf_Pixmap* saved = target;
    target = pixmap;
    Gf_Error* e = renderNode(node, m);
    target = saved;
    return e;
}

void Gf_Renderer::leaveOut(const char* message) {
    if (reportTo_) {
        reportTo_->leaveOut(message);
        return;
    }
    // A piece drawn many times (in a pattern cell, a form used again) is reported once; a page
    // whose pieces fail in many ways is still counted whole.
    ++leftOut;
    if (firstLeftOut.empty()) firstLeftOut = message;
    constexpr size_t kKeptMessages = 64;
    if (std::find(leftOutSeen_.begin(), leftOutSeen_.end(), message) != leftOutSeen_.end()) return;
    if (leftOutSeen_.size() < kKeptMessages) leftOutSeen_.emplace_back(message);
    gf_Warn("%s", message);
}

Gf_Renderer* Gf_Renderer::nestedRenderer(Pdf_ResourceR space, int opt, int glyphCacheBytes) {
    auto* r = new (std::nothrow) Gf_Renderer(space, opt, glyphCacheBytes);
    if (r) {
        r->reportTo_ = this;
        r->cellDepth_ = cellDepth_;
        r->leastRectangleSide = leastRectangleSide;
    }
    return r;
}

// ---- the walk -----------------------------------------------------------------------------------

Gf_Error* Gf_Renderer::renderNode(Gf_Node* node, Gf_Matrix m) {
    if (!node || !target) return nullptr;
    // AGG and the pixel loops need finite coordinates; a matrix that is not finite places
    // nothing anywhere.
    if (!gf_MatrixIsFinite(m)) return nullptr;
    if (depth_ >= kMaxDepth) {
        gf_Warn("render: content nested more than %d levels deep is not drawn", kMaxDepth);
        return nullptr;
    }
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& v) : d(v) { ++d; }
        ~DepthGuard() { --d; }
    } guard(depth_);

    const Gf_IRect b = gf_IntersectIRect(deviceBounds(node, m), clipBox);

    if (node->kind == Gf_Node::Path && static_cast<Gf_PathNode*>(node)->clip)
        return clipPath(static_cast<Gf_PathNode*>(node), m);

    if (node->kind == Gf_Node::SMask) {
        auto* egs = node->extGState.cast<Pdf_ExtGState>();
        auto* mask = static_cast<Gf_SMaskNode*>(node);
        if (egs && egs->softMaskType == 1) return renderSMaskGroup(mask, m);
        return renderSMask(mask, m);
    }

    if (isEmpty(b)) {
        // Clipping text outside the clip box still leaves nothing visible after it.
        if (gf_TextClips(node)) return narrowClipByText(static_cast<Gf_TextNode*>(node), m);
        return nullptr;
    }
    const Gf_IRect savedBox = clipBox;
    const double savedFill = fillAlpha, savedStroke = strokeAlpha;
    const int savedBlend = blendMode;
    if (auto* egs = node->extGState.cast<Pdf_ExtGState>()) {
        // The node's own state decides, over the ones set before it that give what it does not.
        const Pdf_ExtGState* fill = egs->has[Pdf_ExtGState::HasFillAlpha] ? egs : nullptr;
        const Pdf_ExtGState* stroke = egs->has[Pdf_ExtGState::HasStrokeAlpha] ? egs : nullptr;
        const Pdf_ExtGState* blend = egs;
        if (node->earlierExtGStates) {
            static const uint32_t bm = Pdf_ExtGState::keyBit("BM");
            for (auto it = node->earlierExtGStates->rbegin(); it != node->earlierExtGStates->rend(); ++it) {
                auto* earlier = it->state.cast<Pdf_ExtGState>();
                if (!earlier) continue;
                if (!fill && earlier->has[Pdf_ExtGState::HasFillAlpha]) fill = earlier;
                if (!stroke && earlier->has[Pdf_ExtGState::HasStrokeAlpha]) stroke = earlier;
                if (blend == egs && !(egs->keys & bm) && (earlier->keys & bm)) blend = earlier;
            }
        }
        // An inner state replaces an outer alpha only when it lowers it from 1: a value of 1.0
        // leaves the outer one in force.
        if (fill && fill->fillAlpha < 1.0) fillAlpha = fill->fillAlpha;
        if (stroke && stroke->strokeAlpha < 1.0) strokeAlpha = stroke->strokeAlpha;
        blendMode = blend->blendMode;
    }
    clipBox = b;
    Gf_Error* e = renderByKind(node, m);
    clipBox = savedBox;
    fillAlpha = savedFill;
    strokeAlpha = savedStroke;
    blendMode = savedBlend;
    return e;
}

Gf_Error* Gf_Renderer::renderByKind(Gf_Node* node, Gf_Matrix m) {
    switch (node->kind) {
    case Gf_Node::XObject: {
        gf_LogDebug("XObject (%d %d %d %d){\n", clipBox.x0, clipBox.y0, clipBox.x1 - clipBox.x0,
                    clipBox.y1 - clipBox.y0);
        Gf_Error* e = renderXObject(static_cast<Gf_XObjectNode*>(node), m);
        gf_LogDebug("} /XObject\n");
        return e;
    }
    case Gf_Node::Group: return renderGroup(static_cast<Gf_GroupNode*>(node), m);
    case Gf_Node::Transform: return nullptr;
    case Gf_Node::Path: {
        auto* path = static_cast<Gf_PathNode*>(node);
        gf_LogDebug("Path {\n");
        if (path->fillFlag) fillPath(path, m);
        if (path->strokeFlag) strokePath(path, m);
        gf_LogDebug("} \n");
        return nullptr;
    }
    case Gf_Node::TextString: {
        MaskedTarget saved;
        if (openMaskedTarget(saved, node, m), saved.opened || !clipMask) {
            paintText(static_cast<Gf_TextString*>(node), m);
        }
        closeMaskedTarget(saved);
        return nullptr;
    }
    case Gf_Node::Image: {
        gf_LogDebug("Image\n");
        MaskedTarget saved;
        openMaskedTarget(saved, node, m);
        if (saved.opened || !clipMask) {
            // An image that cannot be decoded is left out, and said so.
            if (Gf_Error* e = renderImage(static_cast<Gf_ImageNode*>(node), m)) leaveOut(e->message);
        }
        closeMaskedTarget(saved);
        return nullptr;
    }
    case Gf_Node::Shade: {
        if (!clipMask) {
            // The shading's clipped box stays the clip for the rest of the group.
            Gf_Pixmap* full = nullptr;
            if (isEmpty(clipBox) || gf_NewPixmapBox(&full, clipBox.x0, clipBox.y0, clipBox.x1, clipBox.y1, 1))
                return nullptr;
            full->clear(255);
            clipMask = full;
        }
        MaskedTarget saved;
        openMaskedTarget(saved, node, m);
        auto* shade = static_cast<Gf_ShadeNode*>(node)->shade.cast<Pdf_Shade>();
        if (saved.opened && shade) {
            if (Gf_Error* e = shade->drawMesh(m, outputSpace, target)) leaveOut(e->message);
            // The mesh is drawn opaque; a shading painted with sh is as transparent as any
            // other fill in the same state.
            scaleByAlpha(target, unitToByte(fillAlpha));
        }
        closeMaskedTarget(saved);
        return nullptr;
    }
    case 7: return renderNode(node->firstChild, m);
    case Gf_Node::Text: return renderTextNode(static_cast<Gf_TextNode*>(node), m);
    case 9:
        for (Gf_Node* child = node->firstChild; child; child = child->nextSibling) renderNode(child, m);
        return nullptr;
    default: return nullptr;
    }
}

Gf_Error* Gf_Renderer::renderGroup(Gf_GroupNode* group, Gf_Matrix m) {
    gf_LogDebug("Group { \n");
    if (hiddenLayer(group->optionalContent)) {
        gf_LogDebug("}\n");
        return nullptr;
    }
    Gf_Pixmap* keptMask = gf_KeepPixmap(clipMask);
    const Gf_IRect keptBox = clipBox;
    Gf_Matrix running = m;
    for (Gf_Node* child = group->firstChild; child; child = child->nextSibling) {
        if (child->kind == Gf_Node::Transform) {
            static_cast<Gf_TransformNode*>(child)->matrix.concat(running, running);
            continue;
        }
        renderNode(child, running);
    }
    // Every clip made inside the group ends with it.
    gf_DropPixmap(clipMask);
    clipMask = keptMask;
    clipBox = keptBox;
    gf_LogDebug("}\n");
    return nullptr;
}

Gf_Error* Gf_Renderer::renderXObject(Gf_XObjectNode* node, Gf_Matrix m) {
    if (hiddenLayer(node->optionalContent)) return nullptr;
    // A form drawn with a blend mode other than normal is drawn on its own first, so that the
    // blend applies to the form as a whole.
    const bool isolated = blendMode != GF_BLEND_NORMAL;
    Gf_Pixmap* savedTarget = target;
    Gf_Pixmap* savedMask = clipMask;
    if (isolated) {
        Gf_IRect box = gf_IntersectIRect(deviceBounds(node, m), clipBox);
        if (isEmpty(box)) return nullptr;
        Gf_Pixmap* layer = newLayer(box, target->n);
        if (!layer) return nullptr;
        target = layer;
        clipMask = nullptr;
    }
    // The form's pattern space is its own space as drawn here: the form matrix on top of
    // everything in force at Do, the cm before it included.
    Gf_Matrix running, savedBase = baseMatrix;
    node->matrix.concat(running, m);
    baseMatrix = running;
    renderNode(node->firstChild, running);
    baseMatrix = savedBase;
    if (isolated) {
        Gf_Pixmap* layer = target;
        target = savedTarget;
        target->composite(layer, savedMask, blendMode);
        gf_DropPixmap(layer);
        gf_DropPixmap(clipMask);
        clipMask = savedMask;
    }
    return nullptr;
}

void Gf_Renderer::openMaskedTarget(MaskedTarget& saved, Gf_Node* node, Gf_Matrix m) {
    saved = MaskedTarget();
    saved.savedTarget = target;
    if (!clipMask) return;
    Gf_IRect box = gf_IntersectIRect(deviceBounds(node, m), clipBox);
    Gf_Pixmap* layer = newLayer(box, target->n);
    // Without a layer nothing is drawn: drawing into the real target would ignore the mask.
    if (!layer) return;
    target = layer;
    saved.savedMask = clipMask;
    clipMask = nullptr;
    saved.opened = true;
}

void Gf_Renderer::closeMaskedTarget(MaskedTarget& saved) {
    if (!saved.opened) return;
    Gf_Pixmap* layer = target;
    target = saved.savedTarget;
    target->composite(layer, saved.savedMask, blendMode);
    gf_DropPixmap(layer);
    gf_DropPixmap(clipMask);
    clipMask = saved.savedMask;
    saved = MaskedTarget();
}

// ---- soft masks ---------------------------------------------------------------------------------

Gf_Pixmap* gf_SplitChannel(const Gf_Pixmap* pixmap, bool first) {
    Gf_Pixmap* out = nullptr;
    if (!pixmap || gf_NewPixmap(&out, pixmap->x, pixmap->y, pixmap->width, pixmap->height, 1)) return nullptr;
    const int n = pixmap->n;
    const int k = first || n < 2 ? 0 : 1;
    const size_t count = static_cast<size_t>(pixmap->width) * static_cast<size_t>(pixmap->height);
    const unsigned char* s = pixmap->samples + k;
    for (size_t i = 0; i < count; ++i, s += n) out->samples[i] = *s;
    return out;
}

Gf_Error* Gf_Renderer::renderSMaskGroup(Gf_SMaskNode* node, Gf_Matrix m) {
    Gf_Matrix running, savedBase = baseMatrix;
    node->matrix.concat(running, m);
    baseMatrix = running;
    const Gf_IRect b = gf_IntersectIRect(deviceBounds(node, m), clipBox);
    gf_LogDebug("pclip %d %d %d %d\n", b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    if (isEmpty(b)) {
        gf_DropPixmap(clipMask);
        clipMask = nullptr;
        baseMatrix = savedBase;
        return nullptr;
    }
    clipBox = b;
    Gf_PixmapRef colour(newLayer(b, 4));
    Gf_PixmapRef gray;
    RendererPtr sub(nestedRenderer(gDeviceRGB, 0, 524288));
    auto* rgb = gDeviceRGB.cast<Pdf_ColorSpace>();
    Gf_Pixmap* mask = nullptr;
    if (colour && sub && rgb && !gf_NewPixmapBox(gray.out(), b.x0, b.y0, b.x1, b.y1, 2)) {
        sub->renderNodeInto(colour.get(), node->firstChild, running);
        rgb->convertPixmap(gDeviceGray, colour.get(), gray.get());
        mask = gf_SplitChannel(gray.get(), false);
    }
    if (!mask) {
        // A mask that could not be made hides what it would have masked.
        if (!gf_NewPixmapBox(&mask, b.x0, b.y0, b.x1, b.y1, 1)) mask->clear(0);
    }
    if (mask && clipMask) gf_ApplyMaskPixmap(clipMask, mask);
    gf_DropPixmap(clipMask);
    clipMask = mask;
    baseMatrix = savedBase;
    return nullptr;
}

Gf_Error* Gf_Renderer::renderSMask(Gf_SMaskNode* node, Gf_Matrix m) {
    Gf_Matrix running, savedBase = baseMatrix;
    node->matrix.concat(running, m);
    baseMatrix = running;
    const Gf_IRect b = gf_IntersectIRect(deviceBounds(node, m), clipBox);
    gf_LogDebug("pclip %d %d %d %d\n", b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    clipBox = b;
    Gf_Pixmap* mask = nullptr;
    if (isEmpty(b)) {
        gf_NewPixmap(&mask, b.x0, b.y0, 0, 0, 1);
    } else if (!gf_NewPixmapBox(&mask, b.x0, b.y0, b.x1, b.y1, 1)) {
        // The mask starts empty and takes the group's coverage: outside what the group draws
        // nothing shows through.
        mask->clear(0);
        RendererPtr sub(nestedRenderer(gDeviceGray, 1, 524288));
        if (sub) sub->renderNodeInto(mask, node->firstChild, running);
        if (clipMask) gf_ApplyMaskPixmap(clipMask, mask);
    }
    gf_DropPixmap(clipMask);
    clipMask = mask;
    baseMatrix = savedBase;
    return nullptr;
}

// ---- paint sources ------------------------------------------------------------------------------

Gf_Error* Gf_Renderer::paintMaterial(const Pdf_Material& material, Gf_Pixmap* coverage, Gf_Matrix m) {
    if (material.kind == Pdf_Material::Pattern) return paintPattern(material, coverage, m);
    if (material.kind == Pdf_Material::Shade) return paintShading(material.shade, coverage, m);
    unsigned char colour[1 + Pdf_ColorSpace::kMaxComponents] = {};
    if (target->n == 1) {
        colour[0] = unitToByte(material.values[0]);
    } else {
        colour[0] = unitToByte(fillAlpha);
        if (auto* cs = material.colorSpace.cast<Pdf_ColorSpace>()) cs->convertColorToBytes(outputSpace, material.values, colour + 1);
    }
    target->fillMasked(colour, coverage, clipBox.x0, clipBox.y0, clipBox.x1, clipBox.y1, blendMode);
    return nullptr;
}

Gf_Error* Gf_Renderer::paintShading(const Pdf_ResourceR& shadeRes, Gf_Pixmap* coverage, Gf_Matrix) {
    auto* shade = shadeRes.cast<Pdf_Shade>();
    if (!shade || !coverage) return nullptr;
    const Gf_IRect area = gf_IntersectIRect(clipBox, coverage->extent());
    Gf_PixmapRef layer(newLayer(area, target->n));
    if (!layer) return nullptr;
    // A shading used as paint lies in pattern space (as tiling cells do): the space the tree was
    // started in, or that of the form being drawn, not the matrix of the shape it fills.
    if (Gf_Error* e = shade->drawMesh(baseMatrix, outputSpace, layer.get())) leaveOut(e->message);
    target->composite(layer.get(), coverage, GF_BLEND_NORMAL);
    return nullptr;
}

Gf_Error* Gf_Renderer::composite(Gf_Pixmap* source, Gf_Pixmap* mask) {
    if (target && source) target->composite(source, mask, GF_BLEND_NORMAL);
    return nullptr;
}
