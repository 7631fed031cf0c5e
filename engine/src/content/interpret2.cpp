// Operations of the content interpreter for paths, text, colours, shadings and images.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "content/interpret.h"
#include "file/file.h"
#include "resources/cmap.h"
#include "resources/colorspace.h"
#include "resources/shade.h"
#include "resources/font.h"
#include "resources/pattern.h"
#include "resources/type3.h"

namespace {

// The most entries a string reserves before its codes are read.
constexpr ptrdiff_t kReservedGlyphs = 4096;

const char kRunKeyword[] = "Pdf_CSInterpreter::runKeyword";

Gf_ObjectR resolveIn(Pdf_File* file, const Gf_ObjectR& o) { return file ? file->resolve(o) : o; }

double lenient(const Gf_ObjectR& o) { return o.isType(GF_NUMERIC) ? o.toReal() : 0; }

void copyState(Gf_Node* node, const Pdf_GState& gs) {
    node->extGState = gs.extGState;
    node->extGStateName = gs.extGStateName;
    node->earlierExtGStates = gs.earlierExtGStates;
}

}  // namespace

// ---- paths ---------------------------------------------------------------------------------------------

Gf_Error* Pdf_CSInterpreter::paintPath(int mode) {
    Gf_PathNode* node = path;
    node->setPaintMode(mode);
    if (mode == Gf_PathNode::CloseStroke || mode == Gf_PathNode::CloseFillStroke ||
        mode == Gf_PathNode::CloseEvenOddFillStroke)
        node->closePath();
    // The scratch path becomes the tree's node; a new empty one takes its place first, so that
    // path always holds an unpainted path.
    auto* fresh = new Gf_PathNode();
    path = fresh;
    // Known before the node is placed: a clip acts on what follows, shown layer or not.
    if (pendingClip) {
        node->clip = 1;
        node->clipEvenOdd = pendingClip == 2 ? 1 : 0;
        pendingClip = 0;
    }
    return setPathState(node);
}

Gf_Error* Pdf_CSInterpreter::setPathState(Gf_PathNode* node) {
    const Pdf_GState& gs = state();
    node->stroke = gs.stroke;
    copyState(node, gs);
    node->fillMaterial = gs.fillMaterial;
    node->strokeMaterial = gs.strokeMaterial;
    if (node->clip)
        appendNode(node);
    else
        appendDrawing(node);
    return nullptr;
}

// ---- text ---------------------------------------------------------------------------------------------

Gf_Error* Pdf_CSInterpreter::beginText() {
    textMatrix = Gf_Matrix();
    lineMatrix = Gf_Matrix();
    // A text object left open by a missing ET is replaced without reaching the tree.
    delete textNode;
    textNode = new Gf_TextNode();
    textRuns_.clear();
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::endText() {
    if (!textNode) return nullptr;
    Gf_TextNode* node = textNode;
    textNode = nullptr;
    bool clips = false;
    for (Gf_Node* c = node->firstChild; c && !clips; c = c->nextSibling)
        clips = c->kind == Gf_Node::TextString && static_cast<Gf_TextString*>(c)->clip;
    // The object is marked in the layers its strings were shown in; its clip acts on what
    // follows, so clipping text stays outside.
    if (clips) {
        appendNode(node);
    } else if (textRuns_.size() <= 1) {
        appendDrawing(node, textRuns_.empty() ? nullptr : &textRuns_[0].layers);
    } else {
        // Strings shown in other layers become text objects of their own, each in its layers,
        // so that a hidden layer hides its strings only. Every string carries its own matrix.
        Gf_Node* next = node->firstChild;
        node->firstChild = node->lastChild = nullptr;
        for (const TextRun& run : textRuns_) {
            auto* part = new Gf_TextNode();
            for (size_t i = 0; i < run.strings && next; ++i) {
                Gf_Node* s = next;
                next = s->nextSibling;
                s->nextSibling = nullptr;
                s->parent = nullptr;
                Gf_Node::appendChild(part, s);
            }
            appendDrawing(part, &run.layers);
        }
        delete node;
    }
    textRuns_.clear();
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::showText(const Gf_ObjectR& operand) {
    // Without a font the codes cannot be decoded: the show adds nothing.
    if (!state().text.font) {
        gf_Warn("Syntax Error: text shown without a font");
        return nullptr;
    }
    if (Gf_Error* e = showTextObject(operand)) return e;
    return flushText();
}

Gf_Error* Pdf_CSInterpreter::showTextObject(const Gf_ObjectR& operand) {
    if (operand.isType(GF_ARRAY)) {
        const Gf_Array& items = operand.array();
        for (const Gf_ObjectR& item : items.items) {
            if (item.isType(GF_STRING)) {
                if (Gf_Error* e = showTextObject(item)) return e;
            } else {
                if (Gf_Error* e = textString->addGlyph(1, 0, lenient(item))) return e;
            }
        }
        return nullptr;
    }
    if (!operand.isType(GF_STRING)) return nullptr;
    const Pdf_TextState& t = state().text;
    const Pdf_CMap* cmap = nullptr;
    if (auto* font = t.font.cast<Pdf_Font>()) cmap = font->encodingCMap();
    if (!cmap) {
        gf_Warn("Syntax Error: text shown with a font that has no encoding");
        return nullptr;
    }
    // A glyph shown whose procedure was read only in part leaves the page incomplete; named
    // once for each font.
    auto* type3 = t.font.cast<Pdf_Type3Font>();
    if (type3 && (type3->cutGlyphs.empty() ||
                  std::find(cutFontsNamed_.begin(), cutFontsNamed_.end(), type3) != cutFontsNamed_.end()))
        type3 = nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(operand.toStrBuf());
    const unsigned char* end = p + operand.toStrLen();
    // Room for one entry per byte at once (a code is at least one byte), rather than a few
    // reallocations per string as the entries come; a long string grows on from there.
    if (Gf_Error* e = textString->growGlyphs(static_cast<int>(std::min<ptrdiff_t>(end - p, kReservedGlyphs))))
        return e;
    bool warnedSize = false;
    while (p < end) {
        int32_t code = 0;
        const unsigned char* next = cmap->decode(p, end, &code);
        if (next <= p) next = p + 1;
        int32_t cid = cmap->lookup(code);
        if (cid < 0) cid = 0;
        if (type3) {
            if (const Pdf_Type3Font::CutGlyph* cut = type3->cutGlyph(cid)) {
                leaveOut(kCutContent, cut->num, cut->gen, cut->why.c_str());
                cutFontsNamed_.push_back(type3);
                type3 = nullptr;
            }
        }
        if (Gf_Error* e = textString->addGlyph(0, cid, 0, static_cast<uint32_t>(code), static_cast<int>(next - p)))
            return e;
        // Word spacing advances like a TJ number after every code 32, whatever its length.
        if (code == 32 && t.wordSpacing != 0) {
            if (t.fontSize == 0) {
                if (!warnedSize) gf_Warn("Syntax Error: word spacing with a font size of 0");
                warnedSize = true;
            } else if (Gf_Error* e = textString->addGlyph(1, 0, t.wordSpacing * -1000 / t.fontSize)) {
                return e;
            }
        }
        p = next;
    }
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::flushText() {
    if (!textString) return nullptr;
    const Pdf_GState& gs = state();
    Gf_TextString* s = textString;
    auto* fresh = new Gf_TextString();
    textString = fresh;
    const int startMode = stringRenderMode;
    stringRenderMode = gs.text.renderMode;

    s->clip = 0;
    s->text = gs.text;
    s->stroke = gs.stroke;
    copyState(s, gs);
    s->fillMaterial = gs.fillMaterial;
    s->strokeMaterial = gs.strokeMaterial;
    s->textMatrix = textMatrix;
    const int mode = s->text.renderMode;
    if (mode == 3) s->invisible = 1;
    if (mode >= 4 && mode <= 7) s->clip = 1;
    textMatrix = s->computeEndMatrix();
    if (textNode && startMode >= 0 && startMode <= 7) {
        Gf_Node::appendChild(textNode, s);
        if (nestedDepth_ > 0) ++nestedNodes_;
        Layers layers;
        layersInForce(layers);
        if (!textRuns_.empty() && sameLayers(textRuns_.back().layers, layers))
            ++textRuns_.back().strings;
        else
            textRuns_.push_back(TextRun{1, std::move(layers)});
    } else {
        delete s;
    }
    return nullptr;
}

// ---- colours --------------------------------------------------------------------------------------------

namespace {

Pdf_Material& materialOf(Pdf_GState& gs, bool isStroke) { return isStroke ? gs.strokeMaterial : gs.fillMaterial; }

// The index into an Indexed space's table: truncated towards zero, within 0..hival.
int32_t indexOf(double v, int32_t hival) {
    if (!(v >= 0)) return 0;
    if (v >= static_cast<double>(hival)) return hival;
    return static_cast<int32_t>(v);
}

void setIndexed(Pdf_Material& m, const Pdf_IndexedColorSpace* ix, double value) {
    const int32_t index = indexOf(value, ix->hival);
    m.index = index;
    auto* base = ix->getBase().cast<Pdf_ColorSpace>();
    const int bn = base ? base->components() : 0;
    if (!ix->lookup) return;
    for (int i = 0; i < bn; ++i)
        m.values[i] = ix->lookup[static_cast<size_t>(index) * static_cast<size_t>(bn) + static_cast<size_t>(i)] / 255.0;
}

void copyComponents(Pdf_Material& m, const double* c, int count) {
    auto* cs = m.colorSpace.cast<Pdf_ColorSpace>();
    int n = cs ? cs->components() : 0;
    if (n > count) n = count;
    for (int i = 0; i < n; ++i) m.values[i] = c[i];
}

}  // namespace

Gf_Error* Pdf_CSInterpreter::setColorSpace(bool isStroke, const Pdf_ResourceR& space, const char* name) {
    Pdf_Material& m = materialOf(state(), isStroke);
    m.kind = Pdf_Material::Color;
    m.colorSpace = space;
    m.indexedSpace.release();
    m.index = 0;
    m.values[0] = m.values[1] = m.values[2] = 0;
    m.values[3] = 1.0;
    if (auto* ix = space.cast<Pdf_IndexedColorSpace>()) {
        m.kind = Pdf_Material::Indexed;
        m.indexedSpace = space;
        m.colorSpace = ix->getBase();
    } else if (space.cast<Pdf_LabColorSpace>()) {
        // A Lab space converts components normalised over its ranges: its colours are kept so.
        m.kind = Pdf_Material::Lab;
    }
    m.setColorSpaceName(name);
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::setPatternSpace(bool isStroke, const Pdf_ResourceR& under, const char* name) {
    if (Gf_Error* e = setColorSpace(isStroke, under, name)) return e;
    // The colour space's own defaults stay as the colour an uncoloured pattern paints in
    // until scn gives one; no pattern is chosen yet, so nothing is painted.
    Pdf_Material& m = materialOf(state(), isStroke);
    m.kind = Pdf_Material::Pattern;
    m.pattern.release();
    m.shade.release();
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::setColor(bool isStroke, const double* c, int count) {
    Pdf_Material& m = materialOf(state(), isStroke);
    switch (m.kind) {
    case Pdf_Material::Color:
        copyComponents(m, c, count);
        break;
    case Pdf_Material::Lab:
        if (auto* lab = m.colorSpace.cast<Pdf_LabColorSpace>(); lab && count >= 3)
            for (int k = 0; k < 3; ++k) m.values[k] = lab->toComponent(k, c[k]);
        break;
    case Pdf_Material::Indexed:
        if (auto* ix = m.indexedSpace.cast<Pdf_IndexedColorSpace>())
            if (count >= 1) setIndexed(m, ix, c[0]);
        break;
    case Pdf_Material::Pattern:
        // An uncoloured pattern's colour, in the space it was set with.
        if (auto* ix = m.indexedSpace.cast<Pdf_IndexedColorSpace>()) {
            if (count >= 1) setIndexed(m, ix, c[0]);
        } else {
            copyComponents(m, c, count);
        }
        break;
    default:
        break;
    }
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::setPatternPaint(bool isStroke, const Pdf_ResourceR& pattern, const double* c,
                                             int count) {
    Pdf_Material& m = materialOf(state(), isStroke);
    m.kind = Pdf_Material::Pattern;
    m.pattern = pattern;
    if (c && count > 0) return setColor(isStroke, c, count);
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::setShadingPaint(bool isStroke, const Pdf_ResourceR& shading) {
    Pdf_Material& m = materialOf(state(), isStroke);
    m.kind = Pdf_Material::Shade;
    m.shade = shading;
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::opColorSpace(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources,
                                          bool isStroke) {
    const char* name = operands[0].toName();
    if (!std::strcmp(name, "Pattern")) {
        if (Gf_Error* e = setPatternPaint(isStroke, Pdf_ResourceR(), nullptr, 0)) return e;
        // The name is recorded so that the colour can be written back as it was given. The
        // Pattern space alone has no space beneath it: the colour state says so by holding the
        // Pattern space itself, not the space that was in force before.
        Pdf_Material& m = materialOf(state(), isStroke);
        m.setColorSpaceName(name);
        m.colorSpace = gLab;
        m.indexedSpace.release();
        return nullptr;
    }
    Pdf_ResourceR space;
    if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) {
        space = gDeviceGray;
    } else if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) {
        space = gDeviceRGB;
    } else if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) {
        space = gDeviceCMYK;
    } else {
        Gf_ObjectR dict = resolveIn(file, resources.getItem("ColorSpace"));
        Gf_ObjectR entry = dict.isType(GF_DICT) ? dict.getItem(name) : Gf_ObjectR();
        if (!entry) return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: Missing colorspace resource");
        space = rm ? rm->takeColorSpace(file, entry) : Pdf_ResourceR();
        if (!space)
            return gf_ChainError(gf_GetError(), kRunKeyword, __FILE__, __LINE__,
                                 "Fatal Error: Failed to get ColorSpace resource from store.");
        if (space == gLab) {
            // [/Pattern base]: the space beneath gives the colour of uncoloured patterns.
            Gf_ObjectR array = resolveIn(file, entry);
            if (array.isType(GF_ARRAY) && array.arraySize() > 1) {
                Pdf_ResourceR under = rm->takeColorSpace(file, array.getAt(1));
                if (under && !(under == gLab)) return setPatternSpace(isStroke, under, name);
            }
        }
    }
    return setColorSpace(isStroke, space, name);
}

namespace {

// Whether count components are the colour an uncoloured pattern takes in the space beneath the
// Pattern space of m; a Pattern space with nothing beneath takes none and draws the cells as
// they are.
bool uncolouredComponentsMatch(const Pdf_Material& m, int count) {
    if (m.colorSpace == gLab || !m.colorSpace) return true;
    if (m.indexedSpace) return count == 1;
    auto* cs = m.colorSpace.cast<Pdf_ColorSpace>();
    return !cs || count == cs->n;
}

}  // namespace

Gf_Error* Pdf_CSInterpreter::opSetColor(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources,
                                        bool isStroke, const char* op) {
    Pdf_Material& m = materialOf(state(), isStroke);
    const int n = operandCount;
    const bool patternSpace = m.kind == Pdf_Material::Pattern;
    if (n > 0 && operands[n - 1].isType(GF_NAME)) m.kind = Pdf_Material::Pattern;
    double c[kMaxOperands];
    switch (m.kind) {
    case Pdf_Material::None:
        return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: cannot set color in mask objects");
    case Pdf_Material::Color:
    case Pdf_Material::Lab: {
        auto* cs = m.colorSpace.cast<Pdf_ColorSpace>();
        if (!cs || n != cs->n) return skipOperator(op);
        for (int i = 0; i < n; ++i) c[i] = lenient(operands[i]);
        return setColor(isStroke, c, n);
    }
    case Pdf_Material::Indexed:
        if (n != 1) return skipOperator(op);
        c[0] = operands[0].toReal();
        return setColor(isStroke, c, 1);
    case Pdf_Material::Pattern: {
        if (n < 1) return skipOperator(op);
        for (int i = 0; i < n - 1; ++i) c[i] = lenient(operands[i]);
        const char* name = operands[n - 1].toName();
        Gf_ObjectR dict = resolveIn(file, resources.getItem("Pattern"));
        Gf_ObjectR entry = dict.isType(GF_DICT) ? dict.getItem(name) : Gf_ObjectR();
        if (!entry) return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: Missing pattern resource");
        Gf_ObjectR pdict = resolveIn(file, entry);
        const bool shading = pdict.isType(GF_DICT) && pdict.getItem("Shading");
        Pdf_ResourceR pattern = !shading && rm ? rm->takePattern(file, entry, name) : Pdf_ResourceR();
        // An uncoloured pattern paints in the colour given with it in the space beneath the
        // Pattern space; without all of that colour there is nothing to paint it in.
        auto* p = pattern.cast<Pdf_Pattern>();
        if (p && p->uncoloured && patternSpace && !uncolouredComponentsMatch(m, n - 1)) return skipOperator(op);
        m.setPatternName(name);
        if (shading) {
            Pdf_ResourceR shade = rm ? rm->takeShade(file, entry, name) : Pdf_ResourceR();
            if (shade) return setShadingPaint(isStroke, shade);
        } else if (pattern) {
            // Painted as far as the cell's content goes, and named: the page lacks the rest.
            if (!p->cut.empty()) leaveOut(kCutContent, p->num, p->gen, p->cut.c_str());
            return setPatternPaint(isStroke, pattern, n > 1 ? c : nullptr, n - 1);
        }
        return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: Missing pattern resource");
    }
    case Pdf_Material::Shade:
        return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: cannot set color in shade objects");
    default:
        return nullptr;
    }
}

// ---- shadings and images ------------------------------------------------------------------------------------

Gf_Error* Pdf_CSInterpreter::opShade(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources) {
    const char* name = operands[0].toName();
    Gf_ObjectR dict = resolveIn(file, resources.getItem("Shading"));
    Gf_ObjectR entry = dict.isType(GF_DICT) ? dict.getItem(name) : Gf_ObjectR();
    static const char kMissing[] = "Syntax Error: Missing shading resource";
    // A shading that cannot be found or loaded is left out, and the run goes on.
    if (!entry || !rm) {
        leaveOut(kMissing);
        return nullptr;
    }
    const unsigned long long errors = gf_ErrorCount();
    Pdf_ResourceR shade = rm->takeShade(file, entry, nullptr);
    if (!shade) {
        leaveOutTake(errors, kMissing, name);
        return nullptr;
    }
    return addShadeNode(shade, name);
}

Gf_Error* Pdf_CSInterpreter::addShadeNode(const Pdf_ResourceR& shading, const char* name) {
    auto* node = new Gf_ShadeNode(shading);
    node->name = name ? name : "";
    copyState(node, state());
    appendDrawing(node);
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::addImageNode(const Pdf_ResourceR& image) {
    auto* node = new Gf_ImageNode(image);
    node->fillMaterial = state().fillMaterial;
    // Do takes the ExtGState off again: its wrapper carries it.
    copyState(node, state());
    appendDrawing(node);
    return nullptr;
}
