// corran content FILE PAGE [--password PW] [--write | --roundtrip]: runs the page's content as
// page loading does (with the inline-image cache lent) and prints the display tree, one node per
// line, children indented two spaces. A content that is incomplete (it stopped with an error, or
// an operator, image or shading was left out) prints the tree as far as it goes and exits 3,
// its first cause on stderr as "corran: page N: MESSAGE" ahead of the warnings (render's rule).
//   --write     prints the content writer's output for the tree instead (inline-image bytes
//               included), the partial tree's for an incomplete content (exit 3).
//   --roundtrip writes the tree, reads the text back with the page's Resources, writes that
//               tree again and compares: "roundtrip: same" (exit 0), "roundtrip: differs: WHAT"
//               (exit 2) or "roundtrip: error: MESSAGE" (exit 1).
#include <charconv>
#include <exception>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "base/stream.h"
#include "content/interpret.h"
#include "document/document.h"
#include "document/page.h"
#include "document/page_write.h"
#include "file/file.h"
#include "page_report.h"
#include "pdf_open.h"
#include "resources/colorspace.h"
#include "resources/extgstate.h"
#include "resources/image.h"
#include "resources/properties.h"
#include "resources/pattern.h"
#include "tree_compare.h"

namespace {

// "%g" in the C locale.
void num(std::string& out, double v) {
    // std::to_chars with chars_format::general and precision 6 gives "%g"-style text that does not
    // depend on the locale, for example 0.1 as "0.1" and 1234567 as "1.23457e+06"; 32 bytes hold
    // any such result, and r.ptr marks where the text ends.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

// Prints the six entries a, b, c, d, e, f in that order; transform lines separate them with
// spaces, and Tm, xobject and smask lines with commas.
void matrixText(std::string& out, const Gf_Matrix& m, char sep) {
    const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i) {
        if (i) out += sep;
        num(out, v[i]);
    }
}

// The device spaces and Lab are matched by identity with the shared globals before any cast. Any
// other space reports its own familyName, or "unknown" when it is not a Pdf_ColorSpace or its name
// is empty.
const char* familyOf(const Pdf_ResourceR& space) {
    if (space == gDeviceGray) return "DeviceGray";
    if (space == gDeviceRGB) return "DeviceRGB";
    if (space == gDeviceCMYK) return "DeviceCMYK";
    if (space == gLab) return "Lab";
    auto* cs = space.cast<Pdf_ColorSpace>();
    return cs && cs->familyName[0] ? cs->familyName : "unknown";
}

// Returns 0 when the resource is not a Pdf_ColorSpace, so values() then prints nothing between the
// brackets.
int componentsOf(const Pdf_ResourceR& space) {
    auto* cs = space.cast<Pdf_ColorSpace>();
    return cs ? cs->components() : 0;
}

void values(std::string& out, const double* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        num(out, v[i]);
    }
}

// Special kinds print and return early. Every other kind falls through to the colour-space form
// below.
void material(std::string& out, const Pdf_Material& m) {
    switch (m.kind) {
    case Pdf_Material::None:
        out += "none";
        return;
    // An indexed material prints only its index, for example "Indexed(3)", and never its base
    // colour values.
    case Pdf_Material::Indexed:
        out += "Indexed(";
        out += std::to_string(m.index);
        out += ')';
        return;
    case Pdf_Material::Pattern: {
        out += "pattern(" + m.patternName;
        bool uncoloured = false;
        // Only an uncoloured pattern carries colour values, for example "pattern(P0;1,0,0)". A
        // coloured pattern, or a resource that is not a Pdf_Pattern, prints as "pattern(P0)".
        if (auto* p = m.pattern.cast<Pdf_Pattern>()) uncoloured = p->uncoloured != 0;
        if (uncoloured) {
            out += ';';
            values(out, m.values, componentsOf(m.colorSpace));
        }
        out += ')';
        return;
    }
    case Pdf_Material::Shade:
        out += "shading(" + m.patternName + ")";
        return;
    default:
        break;
    }
    // Device spaces get short lower-case names, so a red RGB fill prints "rgb(1,0,0)". Other
    // spaces keep their family name, for example "Lab(50,0,0)".
    const char* name = familyOf(m.colorSpace);
    if (m.colorSpace == gDeviceGray) name = "gray";
    else if (m.colorSpace == gDeviceRGB) name = "rgb";
    else if (m.colorSpace == gDeviceCMYK) name = "cmyk";
    out += name;
    out += '(';
    values(out, m.values, componentsOf(m.colorSpace));
    out += ')';
}

void paints(std::string& out, const Pdf_Material& fill, const Pdf_Material& stroke) {
    out += " fill=";
    material(out, fill);
    out += " stroke=";
    material(out, stroke);
}

// Indexed by paintMode, so 0 is stroke "S" and 8 is "n". Values outside 0..8 print "?" (see
// pathLine).
const char* const kPaintOps[] = {"S", "s", "f", "f*", "B", "B*", "b", "b*", "n"};

void pathLine(std::string& out, const Gf_PathNode* p) {
    out += "path ";
    out += p->paintMode >= 0 && p->paintMode <= 8 ? kPaintOps[p->paintMode] : "?";
    if (p->clip) out += p->clipEvenOdd ? " clip*" : " clip";
    const Pdf_StrokeState& s = p->stroke;
    out += " w=";
    num(out, s.lineWidth);
    out += " J=" + std::to_string(s.lineCap) + " j=" + std::to_string(s.lineJoin) + " M=";
    num(out, s.miterLimit);
    if (s.dash.count > 0 && s.dash.values) {
        out += " d=[";
        for (int i = 0; i < s.dash.count; ++i) {
            if (i) out += ' ';
            num(out, s.dash.values[i]);
        }
        out += "] ";
        num(out, s.dash.phase);
    }
    paints(out, p->fillMaterial, p->strokeMaterial);
    out += " :";
    const std::vector<double>& v = p->path;
    // The path is a flat list in which each op code is followed by its coordinates. Move (0) and
    // line (1) take 2, curve (2) takes 6, and close (3) or an unknown op takes none. For {0,10,20}
    // the loop prints " m 10 20" and then stops at i=3.
    for (size_t i = 0; i < v.size();) {
        const int op = static_cast<int>(v[i]);
        const size_t coords = op == 0 || op == 1 ? 2 : op == 2 ? 6 : 0;
        // Stops before an entry whose last coordinate would lie past the end of the vector, so a
        // truncated final entry is dropped rather than read out of bounds.
        if (i + coords >= v.size()) break;
        out += op == 0 ? " m" : op == 1 ? " l" : op == 2 ? " c" : op == 3 ? " h" : " ?";
        for (size_t k = 1; k <= coords; ++k) {
            out += ' ';
            num(out, v[i + k]);
        }
        i += 1 + coords;
    }
}

// Glyph entries print in order. Adjustments appear in brackets, for example "[-120]", and other
// entries print their CID.
void stringLine(std::string& out, const Gf_TextString* s) {
    out += "string Tr=" + std::to_string(s->text.renderMode) + " font=" + s->text.fontName + " size=";
    num(out, s->text.fontSize);
    out += " Tm=";
    matrixText(out, s->textMatrix, ',');
    if (s->clip) out += " clip";
    if (s->invisible) out += " invisible";
    paints(out, s->fillMaterial, s->strokeMaterial);
    out += " :";
    for (int i = 0; i < s->glyphCount; ++i) {
        const Gf_GlyphEntry& g = s->glyphs[i];
        out += ' ';
        if (g.isAdjustment) {
            out += '[';
            num(out, g.value);
            out += ']';
        } else {
            out += std::to_string(g.cid);
        }
    }
}

// A node whose image is not a Pdf_Image prints "image ?". The checks run in order: a mask wins
// over an indexed space, which wins over the colour space's family.
void imageLine(std::string& out, const Gf_ImageNode* n) {
    auto* img = n->image.cast<Pdf_Image>();
    if (!img) {
        out += "image ?";
        return;
    }
    out += "image " + std::to_string(img->width) + " " + std::to_string(img->height) +
           " bpc=" + std::to_string(img->bitsPerComponent) + " cs=";
    if (img->isMask()) out += "mask";
    else if (img->indexedSpace) out += "Indexed";
    else out += familyOf(img->colorSpace);
    if (img->isInline) out += " inline";
}

// " oc=NAME", and " hidden" when the layer is off, for a node in a layer.
void layerText(std::string& out, const Pdf_ResourceR& layer, const std::string& name) {
    // A node without a layer gets no text.
    if (!layer) return;
    out += " oc=" + name;
    auto* p = layer.cast<Pdf_Properties>();
    // " hidden" is added only when the layer resource is a Pdf_Properties whose view flag is off.
    if (p && !p->view) out += " hidden";
}

// Writes one node's line without indentation or newline. A kind not listed prints as "node" and
// its number.
void nodeLine(std::string& out, Gf_Node* node) {
    switch (node->kind) {
    case Gf_Node::Group: {
        auto* g = static_cast<Gf_GroupNode*>(node);
        out += "group";
        layerText(out, g->optionalContent, g->optionalContentName);
        break;
    }
    case Gf_Node::Transform:
        out += "transform ";
        matrixText(out, static_cast<Gf_TransformNode*>(node)->matrix, ' ');
        break;
    case Gf_Node::Path: pathLine(out, static_cast<Gf_PathNode*>(node)); break;
    case Gf_Node::Text: out += "text"; break;
    case Gf_Node::TextString: stringLine(out, static_cast<Gf_TextString*>(node)); break;
    case Gf_Node::Image: imageLine(out, static_cast<Gf_ImageNode*>(node)); break;
    case Gf_Node::Shade: out += "shade " + static_cast<Gf_ShadeNode*>(node)->name; break;
    case Gf_Node::XObject: {
        auto* x = static_cast<Gf_XObjectNode*>(node);
        out += "xobject " + x->name + " ";
        matrixText(out, x->matrix, ',');
        layerText(out, x->optionalContent, x->optionalContentName);
        break;
    }
    case Gf_Node::SMask: {
        auto* egs = node->extGState.cast<Pdf_ExtGState>();
        // Alpha only when the node's ExtGState exists and has softMaskType 0. A missing ExtGState
        // or any other type prints as luminosity.
        out += egs && egs->softMaskType == 0 ? "smask alpha " : "smask luminosity ";
        matrixText(out, static_cast<Gf_SMaskNode*>(node)->matrix, ',');
        break;
    }
    default: out += "node " + std::to_string(node->kind); break;
    }
}

// Siblings are walked in a loop and children by recursion, two spaces per depth. The buffer is
// reassigned for each line so its storage is reused.
void printTree(std::FILE* f, Gf_Node* node, int depth) {
    std::string line;
    for (; node; node = node->nextSibling) {
        line.assign(static_cast<size_t>(depth) * 2, ' ');
        nodeLine(line, node);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
        if (node->firstChild) printTree(f, node->firstChild, depth + 1);
    }
}

// The tree of content text run with the page's Resources, as the page's own content runs.
Gf_Error* runText(Pdf_Page* page, const std::string& text, Gf_DisplayTree** out) {
    *out = nullptr;
    // Ownership of interp.tree is taken below; the rest of the interpreter is discarded when the
    // function returns.
    Pdf_CSInterpreter interp(0);
    Gf_Error* e = nullptr;
    Pdf_File* file = page->file;
    bool lent = false;
    // The cache is lent only when the file has none. It is dropped and the pointer cleared
    // afterwards, so the file is left as it was found even when the run fails.
    if (file && !file->inlineImageCache) {
        if (Gf_Error* le = pdf_NewInlineImageCache(&file->inlineImageCache)) return le;
        lent = true;
    }
    try {
        // The text length is cast to int here, which is why roundtrip rejects texts over
        // 0x7FFFFFFF bytes before calling this.
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(text.data(), static_cast<int>(text.size())));
        e = interp.runContentStreamInterpreter(file, file ? file->resources : nullptr, page->resources, in.get());
    } catch (const std::exception& ex) {
        // Exceptions are turned into a Gf_Error so that the lent cache is still released below.
        e = gf_SetError("corran content", __FILE__, __LINE__, "%s", ex.what());
    }
    if (lent) {
        pdf_DropInlineImageCache(file->inlineImageCache);
        file->inlineImageCache = nullptr;
    }
    *out = interp.tree;
    interp.tree = nullptr;
    return e;
}

// Drops its tree on every return path out of roundtrip, including each early error return.
struct TreeHolder {
    Gf_DisplayTree* tree = nullptr;
    ~TreeHolder() {
        if (tree) gf_DropDisplayTree(tree);
    }
};

int roundtripError(const std::string& message) {
    std::printf("roundtrip: error: %s\n", message.c_str());
    std::fflush(stdout);
    return 1;
}

int roundtrip(Pdf_Page* page) {
    TreeHolder t1, t2;
    // Any failure in the steps before the comparison prints "roundtrip: error" and returns 1.
    if (Gf_Error* e = page->runContents(&t1.tree)) return roundtripError(e->message);
    Pdf_PageWriteContext context(page);
    std::string s1, s2;
    if (Gf_Error* e = pdf_WriteContents(s1, t1.tree, &context)) return roundtripError(e->message);
    // Guards the int cast of the text length in runText.
    if (s1.size() > 0x7FFFFFFF) return roundtripError("RangeCheck: content too large");
    if (Gf_Error* e = runText(page, s1, &t2.tree)) return roundtripError(e->message);
    if (Gf_Error* e = pdf_WriteContents(s2, t2.tree, &context)) return roundtripError(e->message);

    std::string difference;
    // Running the text through runText gives a tree whose root holds one group containing what was
    // read. That group's children are compared with the first tree's root children.
    Gf_Node* root2 = t2.tree ? t2.tree->root : nullptr;
    Gf_Node* group2 = root2 ? root2->firstChild : nullptr;
    if (!group2 || group2->kind != Gf_Node::Group || group2->nextSibling)
        difference = "the tree read back does not hold one group at its root";
    else
        corranSameChildren(t1.tree ? t1.tree->root : nullptr, group2, &context, &difference);
    if (difference.empty()) {
        // The second text is the first one inside one more group.
        const size_t firstLine = s1.find('\n') + 1;
        std::string expected = s1.substr(0, firstLine) + "q \n" + s1.substr(firstLine) + "Q \n";
        if (s2 != expected) {
            // at is the first byte where the two texts disagree, or the length of the shorter text
            // when one is a prefix of the other.
            size_t at = 0;
            while (at < s2.size() && at < expected.size() && s2[at] == expected[at]) ++at;
            difference = "second write differs at byte " + std::to_string(at);
        }
    }
    if (!difference.empty()) {
        std::printf("roundtrip: differs: %s\n", difference.c_str());
        std::fflush(stdout);
        return 2;
    }
    std::printf("roundtrip: same\n");
    // Only the success path checks the flush, and reports a failed write through corranFail.
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    return 0;
}

int runContent(const std::vector<std::string>& argsIn) {
    bool write = false, trip = false;
    std::vector<std::string> args;
    // The flags are taken out wherever they appear. Everything else goes to corranParsePdfArgs.
    for (const std::string& s : argsIn) {
        if (s == "--write") write = true;
        else if (s == "--roundtrip") trip = true;
        else args.push_back(s);
    }
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1 || (write && trip))
        return corranFail("usage: corran content FILE PAGE [--password PW] [--write | --roundtrip]");
    int pageNumber = 0;
    const std::string& p = a.positional[0];
    // The whole argument must be a decimal number of at least 1. "3x" fails because ptr stops
    // early, and "0" fails the range test.
    auto r = std::from_chars(p.data(), p.data() + p.size(), pageNumber);
    if (r.ec != std::errc() || r.ptr != p.data() + p.size() || pageNumber < 1)
        return corranFail("bad page number '" + p + "'");

    CorranPageReport report;
    Pdf_Document doc;
    if (Gf_Error* e = doc.load(a.path.c_str(), -1, a.password.c_str())) return corranFail(e->message);
    // The pages the file holds, an XFA document's included: its form has no content of its own.
    const int count = doc.getTreePageCount();
    // A negative count signals failure, with the cause read from gf_GetError.
    if (count < 0) return corranFail(gf_GetError()->message);
    if (pageNumber > count)
        return corranFail("page " + std::to_string(pageNumber) + " out of range (" + std::to_string(count) + " pages)");
    Pdf_Page* page = doc.getTreePage(pageNumber - 1);
    if (!page) {
        const Gf_Error* e = gf_GetError();
        // Falls back to a plain message when there is no error or its message is empty.
        return corranFail(e && e->message[0] ? e->message : "page " + std::to_string(pageNumber) + " cannot be found");
    }

    if (trip) return roundtrip(page);
    Gf_DisplayTree* tree = nullptr;
    std::string message;
    Gf_Error* e = page->runContents(&tree);
    if (e) message = e->message;
    // A left-out operator, image or shading is recorded before the interpreter error, and both are
    // recorded whenever both occur.
    if (tree && tree->leftOut > 0) report.cause(tree->firstLeftOut, true);
    if (e) report.cause(message, false);
    // The tree may be null here and is still passed to the writer. On a write failure the tree is
    // dropped before returning.
    if (write) {
        std::string text;
        Pdf_PageWriteContext context(page);
        if (Gf_Error* we = pdf_WriteContents(text, tree, &context)) {
            if (tree) gf_DropDisplayTree(tree);
            return corranFail(we->message);
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (tree && tree->root) {
        printTree(stdout, tree->root, 0);
    }
    if (tree) gf_DropDisplayTree(tree);
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    // The exit status comes from the report, after the output has been flushed.
    return report.finish(pageNumber);
}

}  // namespace

// Registers runContent under the name "content" with its usage text.
CORRAN_COMMAND(content, "content", "content FILE PAGE [--password PW] [--write | --roundtrip]", runContent);
