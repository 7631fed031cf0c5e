// corran content FILE PAGE [--password PW]: runs the page's content as page loading does (with
// the inline-image cache lent) and prints the display tree, one node per line, children
// indented two spaces. An interpretation error prints the partial tree, then the message on
// stderr, and exits 3.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "content/interpret.h"
#include "document/document.h"
#include "document/page.h"
#include "file/file.h"
#include "pdf_open.h"
#include "resources/colorspace.h"
#include "resources/extgstate.h"
#include "resources/image.h"
#include "resources/properties.h"
#include "resources/pattern.h"

namespace {

// "%g" in the C locale.
void num(std::string& out, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

void matrixText(std::string& out, const Gf_Matrix& m, char sep) {
    const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i) {
        if (i) out += sep;
        num(out, v[i]);
    }
}

const char* familyOf(const Pdf_ResourceR& space) {
    if (space == gDeviceGray) return "DeviceGray";
    if (space == gDeviceRGB) return "DeviceRGB";
    if (space == gDeviceCMYK) return "DeviceCMYK";
    if (space == gLab) return "Lab";
    auto* cs = space.cast<Pdf_ColorSpace>();
    return cs && cs->familyName[0] ? cs->familyName : "unknown";
}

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

void material(std::string& out, const Pdf_Material& m) {
    switch (m.kind) {
    case Pdf_Material::None:
        out += "none";
        return;
    case Pdf_Material::Indexed:
        out += "Indexed(";
        out += std::to_string(m.index);
        out += ')';
        return;
    case Pdf_Material::Pattern: {
        out += "pattern(" + m.patternName;
        bool uncoloured = false;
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
    for (size_t i = 0; i < v.size();) {
        const int op = static_cast<int>(v[i]);
        const size_t coords = op == 0 || op == 1 ? 2 : op == 2 ? 6 : 0;
        if (i + coords >= v.size()) break;
        out += op == 0 ? " m" : op == 1 ? " l" : op == 2 ? " c" : op == 3 ? " h" : " ?";
        for (size_t k = 1; k <= coords; ++k) {
            out += ' ';
            num(out, v[i + k]);
        }
        i += 1 + coords;
    }
}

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

void nodeLine(std::string& out, Gf_Node* node) {
    switch (node->kind) {
    case Gf_Node::Group: {
        auto* g = static_cast<Gf_GroupNode*>(node);
        out += "group";
        if (g->optionalContent) {
            out += " oc=" + g->optionalContentName;
            auto* p = g->optionalContent.cast<Pdf_Properties>();
            if (p && !p->view) out += " hidden";
        }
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
        break;
    }
    case Gf_Node::SMask: {
        auto* egs = node->extGState.cast<Pdf_ExtGState>();
        out += egs && egs->softMaskType == 0 ? "smask alpha " : "smask luminosity ";
        matrixText(out, static_cast<Gf_SMaskNode*>(node)->matrix, ',');
        break;
    }
    default: out += "node " + std::to_string(node->kind); break;
    }
}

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

int runContent(const std::vector<std::string>& args) {
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 1) return corranFail("usage: corran content FILE PAGE [--password PW]");
    int pageNumber = 0;
    const std::string& p = a.positional[0];
    auto r = std::from_chars(p.data(), p.data() + p.size(), pageNumber);
    if (r.ec != std::errc() || r.ptr != p.data() + p.size() || pageNumber < 1)
        return corranFail("bad page number '" + p + "'");

    Pdf_Document doc;
    if (Gf_Error* e = doc.load(a.path.c_str(), -1, a.password.c_str())) return corranFail(e->message);
    const int count = doc.getPageCount();
    if (count < 0) return corranFail(gf_GetError()->message);
    if (pageNumber > count)
        return corranFail("page " + std::to_string(pageNumber) + " out of range (" + std::to_string(count) + " pages)");
    Pdf_Page* page = doc.getPage(pageNumber - 1);
    if (!page) {
        const Gf_Error* e = gf_GetError();
        return corranFail(e && e->message[0] ? e->message : "page " + std::to_string(pageNumber) + " cannot be found");
    }

    Gf_DisplayTree* tree = nullptr;
    std::string message;
    Gf_Error* e = page->runContents(&tree);
    if (e) message = e->message;
    if (tree && tree->root) printTree(stdout, tree->root, 0);
    if (tree) gf_DropDisplayTree(tree);
    if (std::fflush(stdout) != 0) return corranFail("cannot write standard output");
    if (e) {
        std::fprintf(stderr, "corran: page %d: %s\n", pageNumber, message.c_str());
        return 3;
    }
    return 0;
}

}  // namespace

CORRAN_COMMAND(content, "content", "content FILE PAGE [--password PW]", runContent);
