/*
 * Walks two display trees in step and stops at the first place where they differ, writing where
 * and what into the caller's string. corranSameChildren makes a Comparer that holds the write
 * context and that string. children pairs the kept children of two nodes by position, and node
 * checks the kind and the fields of that kind before descending through children again. Each check
 * helper (number, integer, text, matrix) returns true on a match or calls fail, which sets the
 * string and returns false, so every caller returns at the first false. Positions are dotted
 * 1-based paths, such as "2.1" for the first child of the second top-level node.
 */
#include "tree_compare.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "content/nodekind.h"
#include "resources/colorspace.h"
#include "resources/image.h"
#include "resources/pattern.h"

namespace {

// Ten significant digits in general notation, enough to show two values apart by more than the
// 1e-5 tolerance; the 32-byte buffer holds the longest such text, sign and exponent included.
std::string numText(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return std::string(buf, r.ptr);
}

// 0 when the resource is not a colour space, so the colour loops that use this count compare no
// values.
int componentsOf(const Pdf_ResourceR& space) {
    auto* cs = space.cast<Pdf_ColorSpace>();
    return cs ? cs->components() : 0;
}

// The children of a node that the writer writes something for.
std::vector<Gf_Node*> childrenOf(Gf_Node* node) {
    // A null node yields an empty list; soft-mask children are dropped on both sides before
    // pairing, so they shift no positions.
    std::vector<Gf_Node*> out;
    for (Gf_Node* c = node ? node->firstChild : nullptr; c; c = c->nextSibling)
        if (c->kind != Gf_Node::SMask) out.push_back(c);
    return out;
}

class Comparer {
public:
    // difference must point to a string; it is written only when a check fails, and context may be
    // null.
    Comparer(Pdf_WriteContext* context, std::string* difference) : context_(context), difference_(difference) {}

    // Pairs are checked before the counts, so a difference inside an earlier child is named ahead
    // of a child-count mismatch. With where "" the first child is "1"; with where "2" it is "2.1".
    bool children(Gf_Node* a, Gf_Node* b, const std::string& where) {
        const std::vector<Gf_Node*> ca = childrenOf(a), cb = childrenOf(b);
        for (size_t i = 0; i < ca.size() && i < cb.size(); ++i) {
            const std::string at = where.empty() ? std::to_string(i + 1) : where + "." + std::to_string(i + 1);
            if (!node(ca[i], cb[i], at)) return false;
        }
        // Reached only when every common pair matched; the top level is named "root".
        if (ca.size() != cb.size())
            return fail(where.empty() ? "root" : "node " + where, "children " + std::to_string(ca.size()) + " vs " +
                                                                     std::to_string(cb.size()));
        return true;
    }

private:
    // Overwrites the message; callers return at once, so the first failure found is the one left.
    bool fail(const std::string& where, const std::string& what) {
        *difference_ = where + ": " + what;
        return false;
    }

    // Absolute tolerance up to magnitude 1, relative beyond. Example: 1000 vs 1000.005 allows 0.01
    // and matches; 0.5 vs 0.500011 allows 1e-5 and differs.
    bool same(double x, double y) const {
        const double scale = std::fmax(1.0, std::fmax(std::fabs(x), std::fabs(y)));
        return std::fabs(x - y) <= 1e-5 * scale;
    }

    bool number(const std::string& where, const char* what, double x, double y) {
        if (same(x, y)) return true;
        return fail(where, std::string(what) + " " + numText(x) + " vs " + numText(y));
    }

    bool integer(const std::string& where, const char* what, int64_t x, int64_t y) {
        if (x == y) return true;
        return fail(where, std::string(what) + " " + std::to_string(x) + " vs " + std::to_string(y));
    }

    bool text(const std::string& where, const char* what, const std::string& x, const std::string& y) {
        if (x == y) return true;
        return fail(where, std::string(what) + " '" + x + "' vs '" + y + "'");
    }

    // Entries are checked in a, b, c, d, e, f order, and only the first one outside tolerance is
    // reported, with both values, through number.
    bool matrix(const std::string& where, const char* what, const Gf_Matrix& x, const Gf_Matrix& y) {
        const double vx[6] = {x.a, x.b, x.c, x.d, x.e, x.f};
        const double vy[6] = {y.a, y.b, y.c, y.d, y.e, y.f};
        for (int i = 0; i < 6; ++i)
            if (!same(vx[i], vy[i])) return number(where, what, vx[i], vy[i]);
        return true;
    }

    // Each side's name is its own given name when set, else the state's name, and empty without a
    // state; the chain of earlier states is then compared as space-joined names.
    bool extGState(const std::string& where, const Gf_Node* a, const Gf_Node* b) {
        const std::string na = a->extGState ? (a->extGStateName.empty() ? a->extGState->name : a->extGStateName) : "";
        const std::string nb = b->extGState ? (b->extGStateName.empty() ? b->extGState->name : b->extGStateName) : "";
        if (!text(where, "ExtGState", na, nb)) return false;
        return text(where, "ExtGStates before it", earlierNames(a), earlierNames(b));
    }

    static std::string earlierNames(const Gf_Node* n) {
        std::string names;
        if (n->earlierExtGStates)
            for (const Pdf_ExtGStateUse& use : *n->earlierExtGStates)
                names += (names.empty() ? "" : " ") + (use.name.empty() ? std::string(use.state->name) : use.name);
        return names;
    }

    // A dash array with no values counts as 0 entries, so a stale count on a null array matches no
    // dash; entries are compared only after the counts agree.
    bool stroke(const std::string& where, const Pdf_StrokeState& a, const Pdf_StrokeState& b) {
        if (!number(where, "line width", a.lineWidth, b.lineWidth)) return false;
        if (!integer(where, "line cap", a.lineCap, b.lineCap)) return false;
        if (!integer(where, "line join", a.lineJoin, b.lineJoin)) return false;
        if (!number(where, "miter limit", a.miterLimit, b.miterLimit)) return false;
        const int na = a.dash.values ? a.dash.count : 0, nb = b.dash.values ? b.dash.count : 0;
        if (!integer(where, "dash count", na, nb)) return false;
        for (int i = 0; i < na; ++i)
            if (!number(where, "dash", a.dash.values[i], b.dash.values[i])) return false;
        return number(where, "dash phase", a.dash.phase, b.dash.phase);
    }

    // Whether the writer writes anything for the colour state (else the second tree holds
    // whatever colour came before).
    static bool written(const Pdf_Material& m) {
        // Device Gray, RGB and CMYK count as written even without a name; other spaces only when
        // named.
        switch (m.kind) {
        case Pdf_Material::None: return false;
        case Pdf_Material::Pattern:
        case Pdf_Material::Shade: return true;
        case Pdf_Material::Indexed:
        case Pdf_Material::Lab: return !m.colorSpaceName.empty();
        default:
            return !m.colorSpaceName.empty() || m.colorSpace == gDeviceGray || m.colorSpace == gDeviceRGB ||
                   m.colorSpace == gDeviceCMYK;
        }
    }

    // Only the first tree's colour decides: when it is not written, the second side is not checked
    // at all.
    bool material(const std::string& where, const char* which, const Pdf_Material& a, const Pdf_Material& b) {
        if (!written(a)) return true;
        const std::string w = std::string(which) + " ";
        if (!integer(where, (w + "colour kind").c_str(), a.kind, b.kind)) return false;
        // A Pattern space written by its name alone is read back under that name.
        const std::string csa = a.kind >= Pdf_Material::Pattern && a.colorSpaceName.empty() ? "Pattern" : a.colorSpaceName;
        if (!text(where, (w + "colour space name").c_str(), csa, b.colorSpaceName)) return false;
        // Pattern and Shade skip the identity check of the space; their pattern or shading is
        // checked below instead.
        if (a.colorSpace != b.colorSpace && a.kind != Pdf_Material::Pattern && a.kind != Pdf_Material::Shade)
            return fail(where, w + "colour space differs");
        switch (a.kind) {
        case Pdf_Material::Indexed:
            if (a.indexedSpace != b.indexedSpace) return fail(where, w + "indexed space differs");
            return integer(where, (w + "colour index").c_str(), a.index, b.index);
        case Pdf_Material::Pattern: {
            if (!text(where, (w + "pattern").c_str(), a.patternName, b.patternName)) return false;
            if (a.pattern != b.pattern) return fail(where, w + "pattern differs");
            auto* p = a.pattern.cast<Pdf_Pattern>();
            if (!p || !p->uncoloured) return true;
            if (a.indexedSpace) return integer(where, (w + "colour index").c_str(), a.index, b.index);
            // An uncoloured pattern's component count comes from the writer's context by space
            // name, and falls back to the space's own count when there is no context or it answers
            // negative; at most kMaxValues are compared.
            int n = context_ ? context_->patternComponents(a.colorSpaceName) : -1;
            if (n < 0) n = componentsOf(a.colorSpace);
            for (int i = 0; i < n && i < Pdf_Material::kMaxValues; ++i)
                if (!number(where, (w + "colour").c_str(), a.values[i], b.values[i])) return false;
            return true;
        }
        case Pdf_Material::Shade:
            if (!text(where, (w + "pattern").c_str(), a.patternName, b.patternName)) return false;
            if (a.shade != b.shade) return fail(where, w + "shading differs");
            return true;
        default: {
            // Compares as many values as the colour space has components; a non-space compares
            // none.
            const int n = componentsOf(a.colorSpace);
            for (int i = 0; i < n; ++i)
                if (!number(where, (w + "colour").c_str(), a.values[i], b.values[i])) return false;
            return true;
        }
        }
    }

    // Fill is checked before stroke, so a stroke difference is reported only when fill matched.
    bool colors(const std::string& where, const Pdf_Material& fa, const Pdf_Material& sa, const Pdf_Material& fb,
                const Pdf_Material& sb) {
        return material(where, "fill", fa, fb) && material(where, "stroke", sa, sb);
    }

    // The font is compared by identity first, then by name.
    bool textState(const std::string& where, const Pdf_TextState& a, const Pdf_TextState& b) {
        if (!number(where, "Tc", a.charSpacing, b.charSpacing)) return false;
        if (!number(where, "Tz", a.horizontalScale, b.horizontalScale)) return false;
        if (!number(where, "TL", a.leading, b.leading)) return false;
        if (!integer(where, "Tr", a.renderMode, b.renderMode)) return false;
        if (!number(where, "Ts", a.rise, b.rise)) return false;
        if (!number(where, "font size", a.fontSize, b.fontSize)) return false;
        if (a.font != b.font) return fail(where, "font differs");
        // Without a context or font the first side's Tf name is compared; otherwise fontName may
        // replace it, and a true result from fontName ends the comparison as a font with no name.
        std::string name = a.fontName;
        if (context_ && a.font && context_->fontName(a, &name)) return fail(where, "font has no name");
        return text(where, "font name", name, b.fontName);
    }

    // The even-odd flag counts only when the first path clips; path values are compared one by one
    // after their counts agree.
    bool path(const std::string& where, Gf_PathNode* a, Gf_PathNode* b) {
        if (!integer(where, "paint mode", a->paintMode, b->paintMode)) return false;
        if (!integer(where, "clip", a->clip, b->clip)) return false;
        if (a->clip && !integer(where, "even-odd clip", a->clipEvenOdd, b->clipEvenOdd)) return false;
        // Only a path made by re alone has its rectangles drawn at their least size.
        if (!integer(where, "rectangles only", a->rectangleOnly, b->rectangleOnly)) return false;
        if (!integer(where, "path length", static_cast<int64_t>(a->path.size()), static_cast<int64_t>(b->path.size())))
            return false;
        for (size_t i = 0; i < a->path.size(); ++i)
            if (!number(where, ("path value " + std::to_string(i)).c_str(), a->path[i], b->path[i])) return false;
        return stroke(where, a->stroke, b->stroke) &&
               colors(where, a->fillMaterial, a->strokeMaterial, b->fillMaterial, b->strokeMaterial);
    }

    // Text state, matrix, stroke and colours come before the glyph entries, so the first of these
    // to differ is named.
    bool string(const std::string& where, Gf_TextString* a, Gf_TextString* b) {
        if (!integer(where, "clip", a->clip, b->clip)) return false;
        if (!integer(where, "invisible", a->invisible, b->invisible)) return false;
        if (!textState(where, a->text, b->text)) return false;
        if (!matrix(where, "Tm", a->textMatrix, b->textMatrix)) return false;
        if (!stroke(where, a->stroke, b->stroke)) return false;
        if (!colors(where, a->fillMaterial, a->strokeMaterial, b->fillMaterial, b->strokeMaterial)) return false;
        if (!integer(where, "entries", a->glyphCount, b->glyphCount)) return false;
        // Adjustments compare only their value; glyphs compare the CID and, when the first side
        // has a code length, the code and its length. The position then reads like "node 1.2
        // (KIND) entry 3".
        for (int i = 0; i < a->glyphCount; ++i) {
            const Gf_GlyphEntry& ga = a->glyphs[i];
            const Gf_GlyphEntry& gb = b->glyphs[i];
            const std::string at = where + " entry " + std::to_string(i);
            if (!integer(at, "adjustment", ga.isAdjustment, gb.isAdjustment)) return false;
            if (ga.isAdjustment) {
                if (!number(at, "value", ga.value, gb.value)) return false;
                continue;
            }
            if (!integer(at, "cid", ga.cid, gb.cid)) return false;
            if (ga.codeLength > 0) {
                if (!integer(at, "code", ga.code, gb.code)) return false;
                if (!integer(at, "code length", ga.codeLength, gb.codeLength)) return false;
            }
        }
        return true;
    }

    // Two missing images match; only one missing is a difference.
    bool image(const std::string& where, Gf_ImageNode* a, Gf_ImageNode* b) {
        auto* ia = a->image.cast<Pdf_Image>();
        auto* ib = b->image.cast<Pdf_Image>();
        if (!ia || !ib) return ia == ib ? true : fail(where, "image missing");
        if (!integer(where, "width", ia->width, ib->width)) return false;
        if (!integer(where, "height", ia->height, ib->height)) return false;
        if (!integer(where, "depth", ia->bitsPerComponent, ib->bitsPerComponent)) return false;
        if (!integer(where, "mask", ia->imageMask, ib->imageMask)) return false;
        if (!integer(where, "components", ia->components, ib->components)) return false;
        // An inline image's spaces given as arrays load afresh with every reading: they are
        // compared by what they are, not by identity.
        if (ia->colorSpace != ib->colorSpace) {
            auto* ca = ia->colorSpace.cast<Pdf_ColorSpace>();
            auto* cb = ib->colorSpace.cast<Pdf_ColorSpace>();
            if (!ia->isInline || !ca || !cb || std::strcmp(ca->familyName, cb->familyName) != 0)
                return fail(where, "image colour space differs");
        }
        // Both sides must agree on having an indexed space; a non-inline image must also have the
        // same one, while an inline one loads it afresh.
        if (static_cast<bool>(ia->indexedSpace) != static_cast<bool>(ib->indexedSpace) ||
            (!ia->isInline && ia->indexedSpace != ib->indexedSpace))
            return fail(where, "image indexed space differs");
        // Indexed images have 2 Decode values, others 2 per component plus 2 for an alpha-only
        // channel. Example: 3 components and no alpha give 6, capped at kDecodeSize.
        const int n = ia->indexedSpace ? 2 : 2 * (ia->components + ia->alphaOnly);
        for (int i = 0; i < n && i < Pdf_Image::kDecodeSize; ++i)
            if (!number(where, "Decode", ia->decode[i], ib->decode[i])) return false;
        // Samples are compared only when both sides hold them; the byte length is the write
        // pointer's distance from the base.
        if (ia->samples && ib->samples) {
            const size_t la = static_cast<size_t>(ia->samples->wp - ia->samples->base);
            const size_t lb = static_cast<size_t>(ib->samples->wp - ib->samples->base);
            if (!integer(where, "sample bytes", static_cast<int64_t>(la), static_cast<int64_t>(lb))) return false;
            if (la && std::memcmp(ia->samples->base, ib->samples->base, la) != 0)
                return fail(where, "samples differ");
        }
        // A 1-bit stencil mask is painted in the fill colour, so that colour is checked too.
        if (ia->imageMask && ia->bitsPerComponent == 1) return material(where, "fill", a->fillMaterial, b->fillMaterial);
        return true;
    }

    // The label uses the first node's kind name; a kind mismatch stops before any cast, so each
    // case below may cast both sides to the same type.
    bool node(Gf_Node* a, Gf_Node* b, const std::string& at) {
        const std::string where = "node " + at + " (" + gf_NodeKindName(a->kind) + ")";
        if (a->kind != b->kind) return fail(where, std::string("kind ") + gf_NodeKindName(a->kind) + " vs " + gf_NodeKindName(b->kind));
        switch (a->kind) {
        case Gf_Node::Group: {
            auto* ga = static_cast<Gf_GroupNode*>(a);
            auto* gb = static_cast<Gf_GroupNode*>(b);
            // A name counts only when optional content is set, so a leftover name without it
            // compares as empty.
            const std::string oa = ga->optionalContent ? ga->optionalContentName : "";
            const std::string ob = gb->optionalContent ? gb->optionalContentName : "";
            if (!text(where, "optional content", oa, ob)) return false;
            if (!integer(where, "marked content only", ga->marked, gb->marked)) return false;
            break;
        }
        case Gf_Node::Transform:
            if (!matrix(where, "matrix", static_cast<Gf_TransformNode*>(a)->matrix,
                        static_cast<Gf_TransformNode*>(b)->matrix))
                return false;
            break;
        case Gf_Node::Path:
            if (!extGState(where, a, b) || !path(where, static_cast<Gf_PathNode*>(a), static_cast<Gf_PathNode*>(b)))
                return false;
            break;
        case Gf_Node::TextString:
            if (!extGState(where, a, b) ||
                !string(where, static_cast<Gf_TextString*>(a), static_cast<Gf_TextString*>(b)))
                return false;
            break;
        case Gf_Node::Image:
            if (!extGState(where, a, b) || !image(where, static_cast<Gf_ImageNode*>(a), static_cast<Gf_ImageNode*>(b)))
                return false;
            break;
        case Gf_Node::Shade:
            if (!extGState(where, a, b) ||
                !text(where, "name", static_cast<Gf_ShadeNode*>(a)->name, static_cast<Gf_ShadeNode*>(b)->name))
                return false;
            break;
        case Gf_Node::XObject: {
            auto* xa = static_cast<Gf_XObjectNode*>(a);
            auto* xb = static_cast<Gf_XObjectNode*>(b);
            const std::string oa = xa->optionalContent ? xa->optionalContentName : "";
            const std::string ob = xb->optionalContent ? xb->optionalContentName : "";
            if (!extGState(where, a, b) || !text(where, "name", xa->name, xb->name) ||
                !text(where, "optional content", oa, ob) ||
                !matrix(where, "matrix", xa->matrix, xb->matrix) || !stroke(where, xa->stroke, xb->stroke) ||
                !colors(where, xa->fillMaterial, xa->strokeMaterial, xb->fillMaterial, xb->strokeMaterial))
                return false;
            break;
        }
        // Other kinds carry no fields checked here and are compared only through their children.
        default: break;
        }
        // The position passed on is the bare dotted path, not the label with the kind.
        return children(a, b, at);
    }

    Pdf_WriteContext* context_;
    std::string* difference_;
};

}  // namespace

// Starts from the empty position, so top-level children are numbered 1, 2, and so on, and a count
// mismatch here is reported as "root".
bool corranSameChildren(Gf_Node* first, Gf_Node* second, Pdf_WriteContext* context, std::string* difference) {
    Comparer c(context, difference);
    return c.children(first, second, "");
}
