// Resource subcommands: one object of a file taken through its resource manager, as the content
// interpreter would take it, and its loaded values printed one per line.
//   corran form FILE NUM [--password PW]
//   corran pattern FILE NUM [--password PW]
//   corran shade FILE NUM [--password PW] [--vertices]
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/buffer.h"
#include "base/geometry.h"
#include "command.h"
#include "pdf_open.h"
#include "resources/colorspace.h"
#include "resources/pattern.h"
#include "resources/resource.h"
#include "resources/shade.h"
#include "resources/xobject.h"

namespace {

// Shortest text that reads back as the same double, whatever the locale.
std::string num(double v) {
    // The comparison is true for both 0 and -0, so assigning 0 replaces a negative zero with a
    // positive one before formatting.
    if (v == 0) v = 0;  // no "-0"
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Corners go out as x0 y0 x1 y1 separated by single spaces, so a US Letter box prints as "0 0 612
// 792".
std::string rectText(const Gf_Rect& r) {
    return num(r.x0) + " " + num(r.y0) + " " + num(r.x1) + " " + num(r.y1);
}

// The six entries go out in a b c d e f order, so the identity matrix prints as "1 0 0 1 0 0".
std::string matrixText(const Gf_Matrix& m) {
    return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
}

// The text is written exactly as given, so the caller supplies every newline; the returned status
// comes from the flush alone.
int printLines(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : corranFail("cannot write standard output");
}

// Opens FILE and names object NUM by its reference. False with a message on failure.
bool openResource(const std::vector<std::string>& args, const char* usage, CorranPdf& pdf, Gf_ObjectR& ref,
                  std::string& err) {
    CorranPdfArgs a;
    if (!corranParsePdfArgs(args, false, a, err)) return false;
    // FILE is taken into the path by corranParsePdfArgs, so NUM must be the one positional
    // argument left.
    if (a.positional.size() != 1) {
        err = std::string("usage: corran ") + usage;
        return false;
    }
    int n = 0;
    if (!corranObjectNumber(a.positional[0], &n)) {
        err = "bad object number '" + a.positional[0] + "'";
        return false;
    }
    if (!pdf.open(a.path, a.password, false)) {
        err = pdf.error();
        return false;
    }
    Gf_ObjectR obj;
    // The object is loaded here, so a missing or unreadable number fails with the loader's own
    // message before any resource manager is involved.
    if (!corranLoadObject(pdf, n, obj, err)) return false;
    // The generation comes from the file's table entry, so the take receives an indirect reference
    // just as a resource dictionary would give it.
    ref = Gf_ObjectR::newIndirect(n, pdf.file()->entry(n).gen);
    // A take that refuses without loading leaves no record of its own: start from an empty one.
    gf_GetError()->message[0] = 0;
    return true;
}

// This relies on openResource having emptied the error record: a message found here was left by
// the failed take, otherwise the generic "the object is not a ..." text is used.
int takeFailure(const char* what) {
    const char* message = gf_GetError()->message;
    return corranFail(*message ? message : std::string("the object is not a ") + what);
}

const char kFormUsage[] = "form FILE NUM [--password PW]";
const char kPatternUsage[] = "pattern FILE NUM [--password PW]";
const char kShadeUsage[] = "shade FILE NUM [--password PW] [--vertices]";

int runForm(const std::vector<std::string>& args) {
    CorranPdf pdf;
    Gf_ObjectR ref;
    std::string err;
    if (!openResource(args, kFormUsage, pdf, ref, err)) return corranFail(err);
    Pdf_ResourceR res = pdf.file()->resources->takeXObject(pdf.file(), ref, "");
    auto* form = res.cast<Pdf_XObject>();
    if (!form) return takeFailure("form XObject");
    // The length is the count of bytes between the buffer's base and its write pointer; a form
    // without content reports 0.
    size_t length = form->content ? static_cast<size_t>(form->content->wp - form->content->base) : 0;
    return printLines("bbox " + rectText(form->bbox) + "\nmatrix " + matrixText(form->matrix) + "\nresources " +
                      (form->resources ? "yes" : "no") + "\noc " + (form->oc ? "yes" : "no") + "\ncontent " +
                      std::to_string(length) + "\n");
}

int runPattern(const std::vector<std::string>& args) {
    CorranPdf pdf;
    Gf_ObjectR ref;
    std::string err;
    if (!openResource(args, kPatternUsage, pdf, ref, err)) return corranFail(err);
    Pdf_ResourceR res = pdf.file()->resources->takePattern(pdf.file(), ref, "");
    auto* pat = res.cast<Pdf_Pattern>();
    if (!pat) return takeFailure("tiling pattern");
    return printLines("uncoloured " + std::to_string(pat->uncoloured) + "\nxstep " + num(pat->xStep) + "\nystep " +
                      num(pat->yStep) + "\nbbox " + rectText(pat->bbox) + "\nmatrix " + matrixText(pat->matrix) +
                      "\n");
}

// The ShadingType of a shading, or of a shading pattern's shading.
int shadingType(Pdf_File* file, const Gf_ObjectR& ref) {
    // A dictionary carrying PatternType is treated as a shading pattern and its Shading entry is
    // followed. Anything without a numeric ShadingType gives 0.
    Gf_ObjectR dict = file->resolve(ref);
    if (dict.isType(GF_DICT) && dict.getItem("PatternType")) dict = file->resolve(dict.getItem("Shading"));
    Gf_ObjectR type = dict.isType(GF_DICT) ? file->resolve(dict.getItem("ShadingType")) : Gf_ObjectR();
    return type.isType(GF_NUMERIC) ? type.toInt() : 0;
}

// Fixed with four decimals, whatever the locale.
void appendFixed(std::string& out, double v) {
    // A fixed rendering of a double near 1e308 needs over 300 digits plus the four decimals, so
    // 400 bytes fit any finite value; on failure nothing is appended.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

int runShade(const std::vector<std::string>& args) {
    // The flag is removed here, so only the common arguments reach openResource and its positional
    // count.
    std::vector<std::string> rest;
    bool vertices = false;
    for (const std::string& a : args) {
        if (a == "--vertices") vertices = true;
        else rest.push_back(a);
    }
    CorranPdf pdf;
    Gf_ObjectR ref;
    std::string err;
    if (!openResource(rest, kShadeUsage, pdf, ref, err)) return corranFail(err);
    pdf_InitColorSpaces();
    Pdf_ResourceR res = pdf.file()->resources->takeShade(pdf.file(), ref, "");
    auto* shade = res.cast<Pdf_Shade>();
    if (!shade) return takeFailure("shading");

    // Each mesh vertex is x, y, then its values: one function input, or one per colour component.
    // With an RGB shading and no function the stride is 5.
    const int values = shade->useFunction ? 1 : shade->components();
    const size_t stride = static_cast<size_t>(values) + 2;
    // The count takes only whole vertices and at most three per triangle: a 50-value mesh with
    // stride 5 and 2 triangles gives min(10, 6) = 6.
    const size_t count = std::min(shade->mesh.size() / stride, static_cast<size_t>(shade->triangleCount) * 3);
    std::string out = "type " + std::to_string(shadingType(pdf.file(), ref)) + "\ncomponents " +
                      std::to_string(values) + "\nfunction " + (shade->useFunction ? "yes" : "no") +
                      "\ntriangles " + std::to_string(shade->triangleCount) + "\n";
    if (count == 0) {
        out += "bbox none\n";
    } else {
        // The box is seeded with the first vertex, so a mesh away from the origin does not pull
        // the box out to 0,0.
        Gf_Rect box(shade->mesh[0], shade->mesh[1], shade->mesh[0], shade->mesh[1]);
        for (size_t v = 0; v < count; ++v) {
            const double* p = &shade->mesh[v * stride];
            box.x0 = std::min(box.x0, p[0]);
            box.y0 = std::min(box.y0, p[1]);
            box.x1 = std::max(box.x1, p[0]);
            box.y1 = std::max(box.y1, p[1]);
        }
        out += "bbox " + rectText(box) + "\n";
    }
    // If the summary cannot be written, the vertex lines are never attempted.
    if (printLines(out) != 0) return 1;
    if (!vertices) return 0;
    // Written in pieces: a large mesh has millions of lines.
    out.clear();
    for (size_t v = 0; v < count; ++v) {
        const double* p = &shade->mesh[v * stride];
        for (size_t k = 0; k < stride; ++k) {
            if (k) out += ' ';
            appendFixed(out, p[k]);
        }
        out += '\n';
        // Pieces go out once they pass 1 MiB; the last piece and the flush go through printLines,
        // whose status is returned.
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    return printLines(out);
}

}  // namespace

// Each registration binds a command name to its usage text and its handler.
CORRAN_COMMAND(form, "form", kFormUsage, runForm);
CORRAN_COMMAND(pattern, "pattern", kPatternUsage, runPattern);
CORRAN_COMMAND(shade, "shade", kShadeUsage, runShade);
