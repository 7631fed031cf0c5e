#include "render/content_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "objects/serialize.h"
#include "resources/cmap.h"
#include "resources/colorspace.h"
#include "resources/font.h"
#include "resources/image.h"
#include "resources/pattern.h"

// ---- text helpers ----------------------------------------------------------------------------------

void pdf_AppendFixed(std::string& out, double v, int decimals) {
    if (!std::isfinite(v)) v = 0;
    // The largest double has 309 integer digits: this holds any of them with its decimals.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out += '0';
        return;
    }
    // A value that rounds to zero is written without its sign: "-0.000000" reads back as 0
    // and would then be written differently.
    const char* start = buf;
    if (*start == '-') {
        const char* p = start + 1;
        while (p < r.ptr && (*p == '0' || *p == '.')) ++p;
        if (p == r.ptr) ++start;
    }
    out.append(start, static_cast<size_t>(r.ptr - start));
}

namespace {

void appendInt(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// "%f " and friends.
void fixedSp(std::string& out, double v) {
    pdf_AppendFixed(out, v);
    out += ' ';
}

void intSp(std::string& out, int64_t v) {
    appendInt(out, v);
    out += ' ';
}

// Upper-case hexadecimal of the low `digits` nibbles of v.
void appendHex(std::string& out, uint32_t v, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) out += kHex[(i < 8 ? v >> (4 * i) : 0) & 15];
}

int componentsOf(const Pdf_ResourceR& space) {
    auto* cs = space.cast<Pdf_ColorSpace>();
    return cs ? cs->components() : 0;
}

// A DeviceRGB value: an exact integer such as 0 or 1 is written as one.
void rgbValue(std::string& out, double v) {
    if (v > -2147483647.0 && v < 2147483647.0 && static_cast<double>(static_cast<int64_t>(v + 0.5)) == v)
        intSp(out, static_cast<int64_t>(v));
    else
        fixedSp(out, v);
}

// One colour state, by the first rule that fits; a state no rule fits writes nothing.
void writeColor(std::string& out, Pdf_WriterState& state, const Pdf_Material& m, bool stroke) {
    const char* csOp = stroke ? "CS " : "cs ";
    const char* scOp = stroke ? "SC " : "sc ";
    const char* scnOp = stroke ? "SCN " : "scn ";
    const std::string& csName = m.colorSpaceName;
    switch (m.kind) {
    case Pdf_Material::None:
        return;
    case Pdf_Material::Pattern:
    case Pdf_Material::Shade: {
        pdf_AppendName(out, csName.empty() ? std::string("Pattern") : csName);
        out += ' ';
        out += csOp;
        // "/Pattern cs" alone leaves the state as it was read: a pattern that paints nothing.
        // A name without a pattern would re-read as a missing resource.
        if (m.patternName.empty()) return;
        auto* pattern = m.pattern.cast<Pdf_Pattern>();
        if (m.kind == Pdf_Material::Pattern && pattern && pattern->uncoloured) {
            if (m.indexedSpace) {
                intSp(out, m.index);
            } else {
                int n = state.context ? state.context->patternComponents(csName) : -1;
                if (n < 0) n = componentsOf(m.colorSpace);
                if (n > Pdf_Material::kMaxValues) n = Pdf_Material::kMaxValues;
                for (int i = 0; i < n; ++i) fixedSp(out, m.values[i]);
            }
        }
        pdf_AppendName(out, m.patternName);
        out += ' ';
        out += scnOp;
        return;
    }
    case Pdf_Material::Indexed:
        // The index that chose the colour, not the base values it looked up.
        if (csName.empty()) return;
        pdf_AppendName(out, csName);
        out += ' ';
        out += csOp;
        intSp(out, m.index);
        out += scOp;
        return;
    case Pdf_Material::Lab: {
        // Kept normalised; written as L*, a*, b* again.
        auto* lab = m.colorSpace.cast<Pdf_LabColorSpace>();
        if (csName.empty() || !lab) return;
        pdf_AppendName(out, csName);
        out += ' ';
        out += csOp;
        for (int k = 0; k < 3; ++k) fixedSp(out, lab->fromComponent(k, m.values[k]));
        out += scOp;
        return;
    }
    default:
        break;
    }
    if (!csName.empty()) {
        pdf_AppendName(out, csName);
        out += ' ';
        out += csOp;
        const int n = componentsOf(m.colorSpace);
        for (int i = 0; i < n; ++i) fixedSp(out, m.values[i]);
        out += scOp;
    } else if (m.colorSpace == gDeviceGray) {
        fixedSp(out, m.values[0]);
        out += stroke ? "G " : "g ";
    } else if (m.colorSpace == gDeviceRGB) {
        for (int i = 0; i < 3; ++i) rgbValue(out, m.values[i]);
        out += stroke ? " RG " : " rg ";
    } else if (m.colorSpace == gDeviceCMYK) {
        for (int i = 0; i < 4; ++i) fixedSp(out, m.values[i]);
        out += stroke ? "K " : "k ";
    }
}

const char* const kPaintOps[] = {"S \n", "s \n", "f \n", "f* \n", "B \n", "B* \n", "b \n", "b* \n", "n \n"};

bool closesItself(int mode) {
    return mode == Gf_PathNode::CloseStroke || mode == Gf_PathNode::CloseFillStroke ||
           mode == Gf_PathNode::CloseEvenOddFillStroke;
}

Gf_Error* writeChildren(std::string& out, Pdf_WriterState& state, Gf_Node* parent) {
    for (Gf_Node* child = parent->firstChild; child; child = child->nextSibling)
        if (Gf_Error* e = pdf_WriteNode(out, state, child)) return e;
    return nullptr;
}

}  // namespace

void pdf_AppendName(std::string& out, const std::string& name) {
    out += '/';
    for (unsigned char c : name) {
        const bool plain = c > 0x20 && c < 0x7F && !std::strchr("()<>[]{}/%#", c);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '#';
            appendHex(out, c, 2);
        }
    }
}

// ---- state writers -------------------------------------------------------------------------------------

void pdf_WriteExtGState(std::string& out, Pdf_WriterState& state, Pdf_ResourceR extGState, const std::string& name) {
    if (!extGState || extGState == state.gs.extGState) return;
    pdf_AppendName(out, name.empty() ? std::string(extGState->name) : name);
    out += " gs\n";
}

void pdf_WriteExtGStates(std::string& out, Pdf_WriterState& state, const Gf_Node* node) {
    if (!node->extGState) return;
    // The states set before the node's own whose entries it does not replace, so that a gs
    // inside a group that adds to an outer one keeps the outer one's entries when read back.
    Pdf_ExtGStateChain wanted;
    if (node->earlierExtGStates) wanted = *node->earlierExtGStates;
    wanted.push_back(Pdf_ExtGStateUse{node->extGState, node->extGStateName});
    // Gs only adds to what is in force: when the group has set a beginning of these already,
    // the rest is enough; otherwise every one is set.
    const Pdf_ExtGStateChain& set = state.extGStatesInForce;
    size_t from = 0;
    if (set.size() <= wanted.size()) {
        while (from < set.size() && set[from].state == wanted[from].state && set[from].name == wanted[from].name) ++from;
        if (from < set.size()) from = 0;
    }
    for (size_t i = from; i < wanted.size(); ++i) pdf_WriteExtGState(out, state, wanted[i].state, wanted[i].name);
    state.extGStatesInForce = std::move(wanted);
}

void pdf_WriteStrokeState(std::string& out, Pdf_WriterState&, Pdf_StrokeState stroke) {
    fixedSp(out, stroke.lineWidth);
    out += "w ";
    intSp(out, stroke.lineCap);
    out += "J ";
    intSp(out, stroke.lineJoin);
    out += "j ";
    fixedSp(out, stroke.miterLimit);
    out += "M ";
    // Always written: the writer keeps no state across q and Q, so a solid line after a dashed
    // one must say so.
    out += '[';
    if (stroke.dash.values)
        for (int i = 0; i < stroke.dash.count; ++i) fixedSp(out, stroke.dash.values[i]);
    out += "] ";
    fixedSp(out, stroke.dash.phase);
    out += "d ";
}

void pdf_WriteColors(std::string& out, Pdf_WriterState& state, Pdf_Material stroke, Pdf_Material fill) {
    writeColor(out, state, fill, false);
    writeColor(out, state, stroke, true);
    state.gs.strokeMaterial = stroke;
    state.gs.fillMaterial = fill;
}

Gf_Error* pdf_WriteTextState(std::string& out, Pdf_WriterState& state, Pdf_TextState text) {
    fixedSp(out, text.charSpacing);
    out += "Tc ";
    fixedSp(out, text.wordSpacing);
    out += "Tw ";
    fixedSp(out, text.horizontalScale * 100);
    out += "Tz ";
    fixedSp(out, text.leading);
    out += "TL ";
    intSp(out, static_cast<int8_t>(text.renderMode));
    out += "Tr ";
    fixedSp(out, text.rise);
    out += "Ts ";
    std::string name = text.fontName;
    if (state.context) {
        if (Gf_Error* e = state.context->fontName(text, &name)) return e;
    } else if (name.empty() && text.font) {
        name = text.font->name;
    }
    pdf_AppendName(out, name);
    out += ' ';
    pdf_AppendFixed(out, text.fontSize);
    out += " Tf\n";
    return nullptr;
}

// ---- node writers --------------------------------------------------------------------------------------

Gf_Error* pdf_WriteContents(std::string& out, Gf_DisplayTree* tree, Pdf_WriteContext* context) {
    out += "/DeviceRGB cs\n";
    Pdf_WriterState state;
    state.context = context;
    return pdf_WriteNode(out, state, tree ? tree->root : nullptr);
}

Gf_Error* pdf_WriteNode(std::string& out, Pdf_WriterState& state, Gf_Node* node) {
    if (!node) return nullptr;
    switch (node->kind) {
    case Gf_Node::XObject: return pdf_WriteXObject(out, state, static_cast<Gf_XObjectNode*>(node));
    case Gf_Node::Group: return pdf_WriteGroup(out, state, static_cast<Gf_GroupNode*>(node));
    case Gf_Node::Transform: return pdf_WriteTransform(out, state, static_cast<Gf_TransformNode*>(node));
    case Gf_Node::Path: return pdf_WritePath(out, state, static_cast<Gf_PathNode*>(node));
    case Gf_Node::TextString: return pdf_WriteTextString(out, state, static_cast<Gf_TextString*>(node));
    case Gf_Node::Image: return pdf_WriteInlineImage(out, state, static_cast<Gf_ImageNode*>(node));
    case Gf_Node::Shade: return pdf_WriteShade(out, state, static_cast<Gf_ShadeNode*>(node));
    case Gf_Node::Text: return pdf_WriteTextNode(out, state, static_cast<Gf_TextNode*>(node));
    default:
        // Soft masks are dropped with their content: the gs that names the mask's ExtGState
        // brings it back when the content is read again.
        return nullptr;
    }
}

Gf_Error* pdf_WriteGroup(std::string& out, Pdf_WriterState& state, Gf_GroupNode* node) {
    // Without the marked content a hidden layer would turn visible once saved.
    const bool marked = static_cast<bool>(node->optionalContent);
    if (marked) {
        out += "/OC ";
        pdf_AppendName(out, node->optionalContentName.empty() ? std::string(node->optionalContent->name)
                                                              : node->optionalContentName);
        out += " BDC\n";
    }
    // A group opened only for marked content holds drawing alone: q and Q would add nothing
    // but depth.
    const bool scoped = !node->marked;
    if (!scoped) {
        if (Gf_Error* e = writeChildren(out, state, node)) return e;
    } else {
        out += "q \n";
        // Q takes back what the group set.
        const Pdf_ExtGStateChain outside = state.extGStatesInForce;
        if (Gf_Error* e = writeChildren(out, state, node)) return e;
        state.extGStatesInForce = outside;
        out += "Q \n";
    }
    if (marked) out += "EMC\n";
    return nullptr;
}

Gf_Error* pdf_WriteTransform(std::string& out, Pdf_WriterState&, Gf_TransformNode* node) {
    const Gf_Matrix& m = node->matrix;
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) fixedSp(out, v);
    out += "cm \n";
    return nullptr;
}

Gf_Error* pdf_WritePath(std::string& out, Pdf_WriterState& state, Gf_PathNode* node) {
    pdf_WriteExtGStates(out, state, node);
    pdf_WriteStrokeState(out, state, node->stroke);
    pdf_WriteColors(out, state, node->strokeMaterial, node->fillMaterial);
    const std::vector<double>& p = node->path;
    size_t end = p.size();
    // s, b and b* close the path themselves: the close the interpreter appended for them is
    // not written again, or every save would add one.
    if (closesItself(node->paintMode) && end > 0 && static_cast<int>(p[end - 1]) == Gf_PathNode::ClosePath) --end;
    for (size_t i = 0; i < end;) {
        // A rectangle re made is written as re: read back, it is drawn as it was (a hairline
        // stays one), and the size written is the one the content gave.
        double rect[4];
        if (node->rectangleOnly && end - i >= 13 && gf_RectangleAt(p, i, rect)) {
            for (double v : rect) fixedSp(out, v);
            out += "re \n";
            i += 13;
            continue;
        }
        const int op = static_cast<int>(p[i]);
        size_t coords = 0;
        const char* text = nullptr;
        switch (op) {
        case Gf_PathNode::MoveTo: coords = 2; text = "m \n"; break;
        case Gf_PathNode::LineTo: coords = 2; text = "l \n"; break;
        case Gf_PathNode::CurveTo: coords = 6; text = "c \n"; break;
        case Gf_PathNode::ClosePath: text = "h \n"; break;
        default: break;
        }
        if (!text) {
            ++i;  // not an opcode: skipped alone
            continue;
        }
        if (end - i - 1 < coords) break;  // a segment cut short at the end
        for (size_t k = 1; k <= coords; ++k) fixedSp(out, p[i + k]);
        out += text;
        i += 1 + coords;
    }
    if (node->clip) out += node->clipEvenOdd ? "W* \n" : "W \n";
    if (node->paintMode >= 0 && node->paintMode <= 8) out += kPaintOps[node->paintMode];
    return nullptr;
}

Gf_Error* pdf_WriteTextNode(std::string& out, Pdf_WriterState& state, Gf_TextNode* node) {
    out += "BT\n";
    if (Gf_Error* e = writeChildren(out, state, node)) return e;
    out += "ET\n";
    return nullptr;
}

Gf_Error* pdf_WriteTextString(std::string& out, Pdf_WriterState& state, Gf_TextString* node) {
    pdf_WriteExtGStates(out, state, node);
    pdf_WriteStrokeState(out, state, node->stroke);
    pdf_WriteColors(out, state, node->strokeMaterial, node->fillMaterial);
    Pdf_TextState text = node->text;
    // The entries after each space already carry the word spacing.
    text.wordSpacing = 0;
    if (Gf_Error* e = pdf_WriteTextState(out, state, text)) return e;
    const Gf_Matrix& m = node->textMatrix;
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) fixedSp(out, v);
    out += "Tm ";

    const Pdf_CMap* cmap = nullptr;
    if (auto* font = node->text.font.cast<Pdf_Font>()) cmap = font->encodingCMap();
    const int fallbackDigits = cmap && cmap->codespaceCount > 0 && cmap->codespaces[0].bytes > 1 ? 4 : 2;
    out += '[';
    for (int i = 0; i < node->glyphCount; ++i) {
        const Gf_GlyphEntry& g = node->glyphs[i];
        if (g.isAdjustment) {
            pdf_AppendFixed(out, g.value, 5);
            out += ' ';
            continue;
        }
        out += '<';
        if (g.codeLength >= 1 && g.codeLength <= 4) {
            // The code the glyph was shown with: codes that share a glyph keep their own text.
            appendHex(out, g.code, 2 * g.codeLength);
        } else {
            int32_t code = cmap ? cmap->reverseLookup(g.cid) : g.cid;
            if (code < 0) code = 0;
            appendHex(out, static_cast<uint32_t>(code), fallbackDigits);
        }
        out += '>';
    }
    out += "] TJ\n";
    return nullptr;
}

Gf_Error* pdf_WriteInlineImage(std::string& out, Pdf_WriterState& state, Gf_ImageNode* node) {
    auto* img = node->image.cast<Pdf_Image>();
    if (!img) return nullptr;
    if (!img->samples)
        if (Gf_Error* e = img->loadSamples()) return e;
    const bool mask = img->imageMask && img->bitsPerComponent == 1;
    // An inline image that says both ImageMask and ColorSpace is read as a colour image whose
    // bytes were turned round as a mask's are: both keys go back, so that it reads the same.
    bool turned = mask;
    if (img->isInline && img->source.isType(GF_DICT)) {
        Gf_ObjectR im = img->source.getItemAlt("ImageMask", "IM");
        turned = turned || (im.isType(GF_BOOL) && im.toBool());
    }
    pdf_WriteExtGStates(out, state, node);
    // Other readers paint such an image as a mask, with the fill colour.
    if (turned) pdf_WriteColors(out, state, state.gs.strokeMaterial, node->fillMaterial);
    out += "BI\n/W ";
    appendInt(out, img->width);
    out += "\n/H ";
    appendInt(out, img->height);
    out += "\n/BPC ";
    appendInt(out, img->bitsPerComponent);
    out += '\n';
    if (!img->imageMask) {
        // The space as the image gave it: without it the samples would be read with none.
        std::string cs;
        if (img->inlineColorSpace) {
            const int len = gf_SprintObject(nullptr, 0, img->inlineColorSpace, true);
            if (len > 0) {
                std::vector<char> buf(static_cast<size_t>(len) + 1);
                gf_SprintObject(buf.data(), len + 1, img->inlineColorSpace, true);
                cs.assign(buf.data(), static_cast<size_t>(len));
            }
        } else if (img->colorSpace == gDeviceGray && !img->indexedSpace) {
            cs = "/DeviceGray";
        } else if (img->colorSpace == gDeviceRGB && !img->indexedSpace) {
            cs = "/DeviceRGB";
        } else if (img->colorSpace == gDeviceCMYK && !img->indexedSpace) {
            cs = "/DeviceCMYK";
        }
        if (!cs.empty()) {
            out += "/CS ";
            out += cs;
            out += '\n';
        }
    }
    if (img->indexedSpace) {
        out += "/D [";
        fixedSp(out, img->decode[0]);
        pdf_AppendFixed(out, img->decode[1]);
        out += "]\n";
    } else {
        out += "/D [ ";
        int n = 2 * (img->components + img->alphaOnly);
        if (n > Pdf_Image::kDecodeSize) n = Pdf_Image::kDecodeSize;
        for (int i = 0; i < n; ++i) fixedSp(out, img->decode[i]);
        out += "]\n";
    }
    if (img->hasColorKey && !turned) {
        // The ranges as the dictionary gave them: they were scaled to bytes when read, except
        // an Indexed image's, which match its samples as they are.
        const int bits = img->bitsPerComponent;
        const int scale = img->indexedSpace ? 1 : bits == 1 ? 255 : bits == 2 ? 85 : bits == 4 ? 17 : 1;
        int pairs = img->indexedSpace ? 1 : img->components;
        if (pairs > Pdf_Image::kColorKeyPairs) pairs = Pdf_Image::kColorKeyPairs;
        out += "/Mask [";
        for (int i = 0; i < 2 * pairs; ++i) {
            out += ' ';
            appendInt(out, img->colorKey[i] / scale);
        }
        out += " ]\n";
    }
    if (turned) out += "/IM true\n";
    out += "ID\n";
    const unsigned char* p = img->samples->base;
    const size_t n = static_cast<size_t>(img->samples->wp - img->samples->base);
    const size_t at = out.size();
    out.append(reinterpret_cast<const char*>(p), n);
    // A mask's samples are kept complemented ("0 paints" turned round at load): written as
    // they came.
    if (turned)
        for (size_t i = 0; i < n; ++i) out[at + i] = static_cast<char>(~p[i]);
    out += "\nEI\n";
    return nullptr;
}

Gf_Error* pdf_WriteShade(std::string& out, Pdf_WriterState& state, Gf_ShadeNode* node) {
    pdf_WriteExtGStates(out, state, node);
    pdf_AppendName(out, node->name);
    out += " sh\n";
    return nullptr;
}

Gf_Error* pdf_WriteXObject(std::string& out, Pdf_WriterState& state, Gf_XObjectNode* node) {
    pdf_WriteExtGStates(out, state, node);
    // A form draws with the state it is called in: its strokes and text inherit these.
    pdf_WriteStrokeState(out, state, node->stroke);
    // Text state only matters to a form that shows text without setting its own: a font that
    // cannot be named is left out rather than failing the page.
    if (node->text.font) {
        std::string text;
        if (!pdf_WriteTextState(text, state, node->text)) out += text;
    }
    pdf_WriteColors(out, state, node->strokeMaterial, node->fillMaterial);
    pdf_AppendName(out, node->name);
    out += " Do \n";
    return nullptr;
}
