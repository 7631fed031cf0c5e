/*
 * Loads tiling patterns through the resource manager's take sequence. Load reads the cell's
 * PaintType, steps, BBox and Matrix, reads the content stream whole, and interprets it into a
 * display tree that the pattern then owns. getBBox joins the stored matrix with the caller's.
 */
#include "resources/pattern.h"

#include <cmath>
#include <exception>
#include <memory>

#include "base/buffer.h"
#include "base/cutdata.h"
#include "base/stream.h"
#include "content/interpret.h"
#include "file/file.h"
#include "resources/entries.h"

namespace {

const char kLoad[] = "Pdf_Pattern::Load";

// This is the take filter: a resource of another kind cached under the same key is loaded anew and
// replaced.
bool isPattern(const Pdf_Resource* r) { return dynamic_cast<const Pdf_Pattern*>(r) != nullptr; }

// XStep and YStep as read; the renderer bounds the cells a fill paints.
double step(Pdf_File* file, const Gf_ObjectR& dict, const char* key) {
    // A missing or non-numeric entry, or one that is not finite, gives 0.
    Gf_ObjectR v = file->resolve(dict.getItem(key));
    if (!v.isType(GF_NUMERIC)) return 0;
    double d = v.toReal();
    return std::isfinite(d) ? d : 0;
}

}  // namespace

Pdf_ResourceR Pdf_ResourceR::asPattern() const { return as<Pdf_Pattern>(); }

Pdf_ResourceR Pdf_ResourceManager::takePattern(Pdf_File* file, const Gf_ObjectR& obj, const char* name) {
    return take(
        obj, isPattern,
        [&](Pdf_ResourceR& out) -> Gf_Error* {
            // The pattern is wrapped in a handle at once, so its count is 1 and it goes with out
            // when the load fails.
            auto* p = new Pdf_Pattern();
            out = Pdf_ResourceR(p);
            Gf_Error* e = p->Load(file, this, obj, name);
            if (e && e != gf_GetError()) gf_CopyError(0, "", e);
            return e;
        },
        "Pdf_ResourceManager::takePattern");
}

Pdf_Pattern::~Pdf_Pattern() {
    if (tree) gf_DropDisplayTree(tree);
}

void Pdf_Pattern::getBBox(Gf_Rect& out, Gf_Matrix m) const {
    Gf_Matrix full;
    matrix.concat(full, m);
    out = full.transformRect(bbox);
}

Gf_Error* Pdf_Pattern::Load(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR obj, const char* /*name*/) {
    Gf_ObjectR dict = file->resolve(obj);
    if (!dict.isType(GF_DICT)) return gf_SetError(kLoad, __FILE__, __LINE__, "Cannot resolve PDF Object.");
    // Only an indirect reference is accepted, because the content is loaded below by its object
    // and generation numbers.
    if (!obj.isType(GF_INDIRECT))
        return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: pattern is not a stream");
    const int num = obj.toObjNum(), gen = obj.toGenNum();
    gf_LogRes("load pattern %d %d {\n", num, gen);

    Gf_ObjectR paint = file->resolve(dict.getItem("PaintType"));
    uncoloured = paint.isType(GF_NUMERIC) && paint.toInt() == 2 ? 1 : 0;
    xStep = step(file, dict, "XStep");
    yStep = step(file, dict, "YStep");
    gf_LogRes("mask %d\n", uncoloured);
    gf_LogRes("xstep %g\n", xStep);
    gf_LogRes("ystep %g\n", yStep);
    bbox = pdf_ReadRectEntry(file, dict.getItem("BBox"));
    gf_LogRes("bbox [%g %g %g %g]\n", bbox.x0, bbox.y0, bbox.x1, bbox.y1);
    matrix = pdf_ReadMatrixEntry(file, dict.getItem("Matrix"));
    gf_LogRes("matrix [%g %g %g %g %g %g]\n", matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f);

    Gf_ObjectR resEntry = dict.getItem("Resources");
    if (!resEntry) return gf_SetError(kLoad, __FILE__, __LINE__, "Syntax Error: Pattern missing Resources");
    Gf_ObjectR resources = file->resolve(resEntry);
    if (!resources.isType(GF_DICT)) return gf_SetError(kLoad, __FILE__, __LINE__, "Cannot resolve PDF Object.");

    // The cell is read whole before it runs: the file has one input stream, and the cell's
    // fonts and images need it while the content is interpreted.
    gf_LogRes("content stream\n");
    Gf_BufferRef cell;
    // These are stored before the read, so the pattern names its stream even when the read stops
    // at a fault and leaves a note in cut.
    this->num = num;
    this->gen = gen;
    if (Gf_Error* e = gf_ReadNotingCut(&cut, [&] { return file->loadStream(cell.out(), num, gen); })) return e;

    // The interpreter (with its stack of graphics states) lives only for the run.
    auto interp = std::make_unique<Pdf_CSInterpreter>(uncoloured);
    Gf_Error* err = nullptr;
    try {
        Gf_StreamRef<Gf_Stream> in(new Gf_BufferInputStream(cell.get()));
        err = interp->runContentStreamInterpreter(file, rm, resources, in.get());
    } catch (const std::exception& ex) {
        err = gf_SetError(kLoad, __FILE__, __LINE__, "%s", ex.what());
    }
    if (err) {
        // On failure the partial tree is dropped, and a tree from an earlier load, if there is
        // one, is kept.
        if (interp->tree) gf_DropDisplayTree(interp->tree);
        interp->tree = nullptr;
        return err;
    }
    if (tree) gf_DropDisplayTree(tree);
    // Ownership moves to the pattern, and the interpreter's pointer is cleared so the tree has a
    // single owner.
    tree = interp->tree;
    interp->tree = nullptr;
    gf_LogRes("optimize tree\n");
    gf_LogRes("}\n");
    return nullptr;
}
